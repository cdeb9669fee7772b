#pragma once

#include "app/shell/repeating_motion.h"

#include <QPushButton>

namespace mivo::root {

// The card's 68 px filled submit button. While busy it is disabled and shows a turning progress
// ring in place of its label; the ring turns on the timer factory's frame tick.
class LoginSubmitButton : public QPushButton {
    Q_OBJECT

  public:
    static constexpr int kHeight = 68;

    LoginSubmitButton(support::TimerFactory& timers, const support::Clock& clock,
                      QWidget* parent = nullptr);

    bool busy() const { return busy_; }
    void setBusy(bool busy);
    void setLabel(const QString& label);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QString label_;
    bool busy_ = false;
    shell::RepeatingMotion turning_;
};

} // namespace mivo::root
