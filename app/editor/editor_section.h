#pragma once

#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace mivo::editor {

// A titled card of an inspector: rounded corners of radius 18, a hairline border in the theme's
// outline-variant colour, warm white at 74 % over a soft shadow, 20 px inside; the title in the
// large title style at the heaviest weight, 14 px of space, then the children at full width.
class EditorSection : public QWidget {
    Q_OBJECT

  public:
    explicit EditorSection(const QString& title, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    QLabel* titleLabel() const { return title_; }

    // Appends a child, stretched to the section's width.
    void addChild(QWidget* child);
    // Takes every child out; each is deleted once control returns to the event loop.
    void clearChildren();

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QLabel* title_;
    QVBoxLayout* children_;
};

} // namespace mivo::editor
