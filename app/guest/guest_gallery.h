#pragma once

#include "app/storage/gallery_records.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <chrono>
#include <memory>
#include <vector>

namespace mivo::devices {
class MonitoredHardwareClient;
}
namespace mivo::shell {
class SnackBar;
}
namespace mivo::storage {
class EventStore;
class GalleryStore;
} // namespace mivo::storage
namespace mivo::support {
class RepeatingTimer;
class TimerFactory;
} // namespace mivo::support

namespace mivo::guest {

class GuestBoothScreenState;

// The guest gallery: from the start view's gallery button a full-screen grid of the event's
// photos, with a preview and a print of the photo the guest picks. It closes by itself after
// 60 s without a touch anywhere on the screen, but never while a print runs. Owned by the
// screen's state; the gallery phase is the state's.
//
// The idle watch is an application-wide event filter that consumes nothing: every press, move
// and touch of the whole window restarts the timer, whichever widget or dialog gets it. It is
// installed exactly while the phase is the gallery and removed on every way out.
class GuestGallery : public QObject {
    Q_OBJECT

  public:
    static constexpr std::chrono::seconds kIdleTimeout{60};

    // What the gallery works with: the event's settings and photos, and the printer.
    struct Services {
        storage::EventStore& events;
        storage::GalleryStore& galleries;
        devices::MonitoredHardwareClient& hardware;
        std::shared_ptr<support::TimerFactory> timers;
    };

    GuestGallery(GuestBoothScreenState& state, Services services);
    ~GuestGallery() override;

    const std::vector<storage::GalleryPhotoRecord>& photos() const { return photos_; }
    bool loading() const { return loading_; }
    bool idleWatchActive() const { return pointerRouteActive_; }
    // The event lets guests print from the gallery (always without an event).
    bool printingAllowed() const;

    // The gallery button: only when the start view offers the gallery.
    void open();
    // Reloads the snapshot and the event's photos.
    void refresh();
    // Back to the start phase.
    void close();
    // The idle watch stops (every way out of the gallery, and when the screen closes).
    void cancelInactivity();

    // A tile: the photo's preview, with its print where printing is allowed.
    QCoro::Task<> openPhoto(storage::GalleryPhotoRecord record);
    // The grid's or the preview's print: the copies dialog, then the sheets to the printer.
    QCoro::Task<> printPhoto(storage::GalleryPhotoRecord record);
    // A short message at the bottom of the gallery, in place of the one shown.
    void showMessage(const QString& text);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void startInactivity();
    void restartIdleTimer();
    void onIdle();
    void clearMessages();
    // The status and the same text as a gallery message.
    void tell(const QString& text, bool error);

    GuestBoothScreenState& state_;
    Services services_;
    std::vector<storage::GalleryPhotoRecord> photos_;
    bool loading_ = false;
    std::unique_ptr<support::RepeatingTimer> idleTimer_;
    bool pointerRouteActive_ = false;
    QPointer<shell::SnackBar> message_;
};

} // namespace mivo::guest
