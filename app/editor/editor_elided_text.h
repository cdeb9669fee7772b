#pragma once

#include <QWidget>

namespace mivo::editor {

// A text wrapped at any character (file paths have few spaces) onto at most maxLines lines, the
// last cut with an ellipsis when the text goes on.
class EditorElidedText : public QWidget {
    Q_OBJECT

  public:
    EditorElidedText(const QString& text, int maxLines, QWidget* parent = nullptr);

    void setText(const QString& text);
    const QString& text() const { return text_; }
    // The lines as shown at the width.
    QStringList lines(int width) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QString text_;
    int maxLines_;
};

} // namespace mivo::editor
