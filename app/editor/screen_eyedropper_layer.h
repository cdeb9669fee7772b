#pragma once

#include <QPointF>
#include <QWidget>
#include <functional>

class QLabel;

namespace mivo::editor {

// What lies over the canvas while the eyedropper is active: a cross-hair pointer that takes
// every tap (handing its position within the layer on) and the keyboard focus, with the hint
// near the top that lets the pointer through. Escape cancels.
class ScreenEyedropperLayer : public QWidget {
    Q_OBJECT

  public:
    ScreenEyedropperLayer(const QString& hint, std::function<void(QPointF)> onTap,
                          std::function<void()> onCancel, QWidget* parent = nullptr);
    QLabel* hint() const { return hint_; }

  protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void placeHint();

    QLabel* hint_;
    std::function<void(QPointF)> onTap_;
    std::function<void()> onCancel_;
};

} // namespace mivo::editor
