#pragma once

#include "app/devices/hardware_records.h"
#include "app/guest/guest_booth_phase.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <chrono>
#include <memory>
#include <optional>

namespace mivo::devices {
class BackgroundProcessorClient;
class MonitoredHardwareClient;
} // namespace mivo::devices
namespace mivo::support {
class RepeatingTimer;
}
namespace mivo::tutorial {
class TutorialController;
}

namespace mivo::guest {

class GuestBoothScreenState;

// The camera side of the guest screen: brings the camera up when the screen opens (and when
// photography resumes), keeps the newest live-view frame in the state through a 50 ms pump,
// waits for fresh frames before a session, and brings a camera that delivers none back with a
// USB reset and a new connection. Owned by the state; every step that waited checks the state's
// lifetime before it touches anything, so a late camera answer changes nothing.
class GuestCamera {
  public:
    static constexpr std::chrono::milliseconds kPumpInterval{50};
    static constexpr std::chrono::milliseconds kReadyPoll{150};
    static constexpr std::chrono::milliseconds kPreviewWait{8000};
    static constexpr std::chrono::milliseconds kRecoveredPreviewWait{12000};
    static constexpr std::chrono::milliseconds kRecoveryGap{2000};
    static constexpr int kStartupRecoveryAttempts = 2;

    // One camera recovery: what failed, how often to try, and the status while it runs and
    // after it has worked.
    struct Recovery {
        QString detail;
        int attempts = 1;
        GuestStatusValue workingStatus;
        GuestStatusValue successStatus;
        bool keepCapturingPhase = false;
        std::optional<int> logAttempt;
    };

    // What the camera's steps work with: the native core, the background processor (none on a
    // booth without one) and the tour that hears of a missing camera. The capture sequence works
    // with the same.
    struct Services {
        devices::MonitoredHardwareClient& hardware;
        devices::BackgroundProcessorClient* backgroundProcessor = nullptr;
        tutorial::TutorialController& tour;
    };

    GuestCamera(GuestBoothScreenState& state, Services services);
    ~GuestCamera();
    GuestCamera(const GuestCamera&) = delete;
    GuestCamera& operator=(const GuestCamera&) = delete;

    QCoro::Task<> prepareHardware();
    // Starts the camera's live view and waits until a fresh frame has come, for at most the
    // timeout (counted once the start has answered).
    QCoro::Task<bool> ensurePreviewReady(std::chrono::milliseconds timeout = kPreviewWait);
    // (Re)starts the 50 ms pump and fetches once at once; leaves it stopped in the technical
    // pause.
    void startPreviewPump();
    void stopPreviewPump();
    // Stops the live view in the native core without waiting (the screen closes or the operator
    // leaves for the admin console): nothing waits for the camera's answer, and a failure has
    // been reported by the device client already.
    void stopPreviewInBackground();
    bool pumpRunning() const { return pump_ != nullptr; }
    bool loadingPreviewFrame() const { return loadingPreviewFrame_; }
    int previewFramePolls() const { return previewFramePolls_; }
    // One frame fetch; a fetch that meets a running one is dropped.
    QCoro::Task<> loadPreviewFrame();
    QCoro::Task<bool> recoverCameraConnection(Recovery recovery);
    // The one recovery a photo may use during a session.
    QCoro::Task<bool> recoverCameraForCurrentPhoto(QString detail);
    int photoRecoveryAttempts() const { return photoRecoveryAttempts_; }
    void resetPhotoRecoveryAttempts() { photoRecoveryAttempts_ = 0; }

    devices::HardwareSnapshot snapshotWithCamera(devices::CameraStatus camera) const;
    // Starts the background-replacement worker early when a layout of the event will need it.
    void warmBackgroundProcessorIfNeeded();
    // The guest touched the disabled start button.
    void onStartBlocked();
    bool cameraReady() const;
    // A USB reset whose outcome asks for a restart of the computer.
    static bool needsComputerRestart(const QString& message);

  private:
    bool mounted() const;
    bool paused() const;
    void storeCamera(const devices::CameraStatus& camera);
    void clearPreviewFrame();
    void setStatus(GuestStatusValue status);
    void setCameraProblem();
    QCoro::Task<> tick();

    GuestBoothScreenState& state_;
    Services services_;
    std::unique_ptr<support::RepeatingTimer> pump_;
    bool loadingPreviewFrame_ = false;
    // Fetches completed since the screen was made; only thins the frame log.
    int previewFramePolls_ = 0;
    int photoRecoveryAttempts_ = 0;
};

} // namespace mivo::guest
