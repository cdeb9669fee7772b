#pragma once

#include <QLayout>
#include <vector>

namespace mivo::editor {

// A row that wraps: its widgets at their size hints, left to right with the spacing between
// them, going on to a new line (the same spacing below) when the next one does not fit.
class EditorFlowLayout : public QLayout {
  public:
    explicit EditorFlowLayout(int spacing, QWidget* parent = nullptr);
    ~EditorFlowLayout() override;

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect& rect) override;

  private:
    // Lays the items out in the rectangle (or only measures) and gives the height used.
    int arrange(const QRect& rect, bool apply) const;

    std::vector<QLayoutItem*> items_;
};

} // namespace mivo::editor
