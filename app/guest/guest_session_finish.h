#pragma once

#include "app/cloud/cloud_upload_config.h"
#include "app/design/print_layout.h"
#include "app/design/print_layout_renderer.h"
#include "app/devices/hardware_records.h"
#include "app/guest/guest_booth_settings.h"
#include "app/storage/booth_event_config.h"
#include "app/storage/layout_capture_plan.h"
#include "app/support/task_guard.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace mivo::cloud {
struct CloudUploadAuth;
}
namespace mivo::storage {
class EventStore;
class SessionPhotoStore;
} // namespace mivo::storage
namespace mivo::tutorial {
class TutorialController;
}
namespace mivo::devices {
class MonitoredHardwareClient;
}

namespace mivo::guest {

class GuestBoothScreenState;
class GuestStopwatch;
struct FilterSession;
struct LayoutPackageJob;

// The end of a guest session once its last photo is in: the final print is
// composed once from the session's photos (with the download page's QR code
// when the booth uploads), written into the session folder, the session
// recorded in the store, and the result shown with that very print. The guest
// waits only for this; the package, the upload and the AI step come after the
// first result frame. Owned by the screen's state.
//
// A finish that the screen outlives no longer touches it: after each wait only
// the store and the session's own files are written, until the session is known
// to be still current.
class GuestSessionFinish {
  public:
    // What the finish works with: the event, the session records, the native core (the
    // composition and the files), the booth's sign-in (none: not signed in), the build's
    // addresses, and the tour that hears of the result.
    struct Services {
        storage::EventStore& events;
        storage::SessionPhotoStore& sessionPhotos;
        devices::MonitoredHardwareClient& hardware;
        std::shared_ptr<const cloud::CloudUploadAuth> cloudAuth;
        GuestBoothSettings settings;
        tutorial::TutorialController& tour;
    };

    GuestSessionFinish(GuestBoothScreenState& state, Services services);
    GuestSessionFinish(const GuestSessionFinish&) = delete;
    GuestSessionFinish& operator=(const GuestSessionFinish&) = delete;

    // The capture's hand-over after the last photo of the plan: composes the
    // print from the session's captured photos and its layout (the single-photo
    // page without one). Failures of the snapshot, the black-and-white copies,
    // the composition, the write and the record pass to the caller; no current
    // event returns to start with the booth problem instead.
    QCoro::Task<> finishLayoutSession(storage::LayoutCapturePlan plan);

    // The upload endpoint with the signed-in operator's current ID token, empty
    // without one.
    QCoro::Task<cloud::CloudUploadConfig> loadCloudConfig() const;

    // The session's photos in black and white, written to
    // "final-sources/photo-PP.jpg" in the session folder; the same photo numbers,
    // the new paths.
    static QCoro::Task<design::PhotoPaths>
    applyBlackAndWhite(devices::MonitoredHardwareClient& hardware, design::PhotoPaths photos,
                       storage::LayoutCapturePlan plan);

  private:
    struct Held;
    struct FinishedPrint;

    // The print composed from the session's photos, written and decoded, and the
    // filter choice's copies of the photos.
    QCoro::Task<FinishedPrint> composeFinishedPrint(const Held& held, design::PhotoPaths photos,
                                                    support::TaskTicket alive,
                                                    const GuestStopwatch& watch);
    // The recorded session on screen: its result, filters, package and automatic
    // print.
    void showResult(const Held& held, const FinishedPrint& print,
                    const storage::CapturedPhotoRecord& record);
    // The result's filter choice over the plain photos, the print rendered again
    // per filter.
    std::shared_ptr<FilterSession>
    newFilterSession(const storage::LayoutCapturePlan& plan, const storage::BoothEventConfig& event,
                     const QString& layoutId, const design::PhotoPaths& plainPhotos,
                     const devices::CapturedPhoto& print, const design::PrintLayout& layout,
                     std::optional<QString> qrText) const;
    // The package step again, from the rewritten files.
    std::function<QCoro::Task<>()> republishFor(const LayoutPackageJob& job,
                                                bool uploadsWanted) const;

    GuestBoothScreenState& state_;
    Services services_;
};

} // namespace mivo::guest
