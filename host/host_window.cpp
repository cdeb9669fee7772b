#include "host/host_window.h"

#include "host/watchdog_markers.h"

#include <QCloseEvent>
#include <QVBoxLayout>

namespace mivo::host {

HostWindow::HostWindow(HostFolders folders) : folders_(std::move(folders)), channel_(*this) {
    setWindowTitle(QStringLiteral("Mivobox"));
    move(kOrigin);
    resize(kSize);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

HostWindow::~HostWindow() = default;

void HostWindow::showRoot(std::unique_ptr<QWidget> root) {
    delete root_;
    root_ = root.release();
    layout()->addWidget(root_);
    // A full-screen state set while hidden is applied by show().
    show();
    raise();
    activateWindow();
    root_->setFocus();
}

void HostWindow::showStartupFailure(std::unique_ptr<QWidget> notice) {
    startupFailed_ = true;
    showRoot(std::move(notice));
}

bool HostWindow::enterFullscreen() {
    if (fullscreen_) {
        return true;
    }
    if (screen() == nullptr) {
        return false;
    }
    windowedGeometry_ = geometry();
    // The state alone is carried out by a window manager; a kiosk display without one (a bare X
    // server) needs the place itself, as the window is laid over its monitor on Windows. The
    // place first: placing a window takes it out of full screen.
    setGeometry(screen()->geometry());
    setWindowState(windowState() | Qt::WindowFullScreen);
    fullscreen_ = true;
    return true;
}

bool HostWindow::exitFullscreen() {
    if (!fullscreen_) {
        return true;
    }
    setWindowState(windowState() & ~Qt::WindowFullScreen);
    if (windowedGeometry_ && windowedGeometry_->isValid()) {
        setGeometry(*windowedGeometry_);
    }
    fullscreen_ = false;
    return true;
}

bool HostWindow::comeForward() {
    if (root_ == nullptr) {
        return false;
    }
    if (isMinimized()) {
        setWindowState(windowState() & ~Qt::WindowMinimized);
    }
    show();
    raise();
    activateWindow();
    emit cameForward();
    return true;
}

void HostWindow::closeEvent(QCloseEvent* event) {
    writeOperatorStopMarker(folders_);
    QWidget::closeEvent(event);
}

} // namespace mivo::host
