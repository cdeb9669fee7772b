#pragma once

#include "app/support/task_guard.h"

#include <QAbstractButton>
#include <QCoro/QCoroTask>

namespace mivo::l10n {
class AppLocalizations;
}

namespace mivo::shell {

// The admin console's round button that switches the host window between full screen and a
// normal window. It shows what the host answers, never what it asked for: the state is read from
// the host when the button is made and again after each tap has been carried out, so a host
// that serves no window channel leaves it showing the windowed state. Named "fullscreenToggle".
class FullscreenToggleButton : public QAbstractButton {
    Q_OBJECT

  public:
    static constexpr int kDiameter = 48;
    static constexpr QRgb kBackground = 0xFFFFDDE2;
    static constexpr QRgb kIconColour = 0xFF1F1F23;

    explicit FullscreenToggleButton(const l10n::AppLocalizations& strings,
                                    QWidget* parent = nullptr);

    // The host's last answer; false until the first one.
    bool isFullscreen() const { return fullscreen_; }

    QSize sizeHint() const override { return {kDiameter, kDiameter}; }

  signals:
    // The shown state was read from the host (after creation and after each tap).
    void refreshed();

  protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& position) const override;

  private:
    QCoro::Task<> refresh();
    QCoro::Task<> toggle();
    void display(bool fullscreen);

    const l10n::AppLocalizations& strings_;
    bool fullscreen_ = false;
    support::TaskGuard reads_;
};

} // namespace mivo::shell
