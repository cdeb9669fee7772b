#pragma once

#include <QAbstractButton>
#include <QIcon>
#include <functional>

namespace mivo::admin {

// The round outlined button of the copies steppers (the copies dialog, the prepayment panel):
// 72 by 72 logical pixels, its icon 34. Without an action it is disabled, so a stepper at its
// limit reads as such instead of ignoring the touch.
class PrintCopiesStepperButton : public QAbstractButton {
    Q_OBJECT

  public:
    PrintCopiesStepperButton(QIcon icon, std::function<void()> onPressed,
                             QWidget* parent = nullptr);

    // A new action, or none to disable the button.
    void setOnPressed(std::function<void()> onPressed);

    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    std::function<void()> onPressed_;
};

inline constexpr int kStepperButtonSide = 72;
inline constexpr int kStepperIconPixels = 34;

} // namespace mivo::admin
