#pragma once

#include <QLayout>
#include <QList>

namespace mivo::admin {

// Lays its items out left to right at their size hints and starts a new row where the next one
// would not fit, so that a row of fields stays whole on a narrow window.
class AdminWrapLayout : public QLayout {
  public:
    AdminWrapLayout(int horizontalGap, int verticalGap, QWidget* parent = nullptr);
    ~AdminWrapLayout() override;

    void addItem(QLayoutItem* item) override;
    int count() const override { return int(items_.size()); }
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect& rect) override;

  private:
    // Places the items in rect (only measures when apply is false); the height used.
    int arrange(const QRect& rect, bool apply) const;

    QList<QLayoutItem*> items_;
    int horizontalGap_;
    int verticalGap_;
};

} // namespace mivo::admin
