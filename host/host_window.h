#pragma once

#include "app/shell/booth_host.h"
#include "host/host_folders.h"
#include "host/host_window_channel.h"

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QWidget>
#include <memory>
#include <optional>

namespace mivo::host {

// The host's one top-level window. It is made hidden with its title, place and size, and shown
// when the application hands it its root; it switches full screen for start-up and for the
// window channel, and leaves the watchdog's "stopped" marker when the operator closes it.
class HostWindow : public QWidget, public shell::BoothHost {
    Q_OBJECT

  public:
    // In logical pixels: Qt's high-DPI scaling applies the screen's factor.
    static constexpr QPoint kOrigin{10, 10};
    static constexpr QSize kSize{1280, 720};

    explicit HostWindow(HostFolders folders);
    ~HostWindow() override;

    void showRoot(std::unique_ptr<QWidget> root) override;
    void showStartupFailure(std::unique_ptr<QWidget> notice) override;
    // The application's start-up failed: the window shows only its notice.
    bool startupFailed() const { return startupFailed_; }
    shell::WindowChannel& windowChannel() override { return channel_; }

    // Full screen on the window's screen, saving the windowed place first; true at once when
    // already full screen, false without a screen. Before the root is shown only the state is
    // set, and showing the root shows the window full screen.
    bool enterFullscreen();
    // Back to the saved windowed place; true at once when not full screen.
    bool exitFullscreen();
    bool isFullscreen() const { return fullscreen_; }

    // Brings the window to the front for another start: restored when minimised, raised and
    // activated. False (nothing shown) while the application has not shown its root.
    bool comeForward();

  signals:
    void cameForward();

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    HostFolders folders_;
    HostWindowChannel channel_;
    bool fullscreen_ = false;
    std::optional<QRect> windowedGeometry_;
    QWidget* root_ = nullptr;
    bool startupFailed_ = false;
};

} // namespace mivo::host
