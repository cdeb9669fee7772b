#pragma once

#include "app/devices/hardware_records.h"
#include "app/guest/guest_camera.h"
#include "app/storage/layout_capture_plan.h"
#include "app/support/task_guard.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <chrono>
#include <memory>
#include <optional>

namespace mivo::support {
class RepeatingTimer;
}

namespace mivo::guest {

class GuestBoothScreenState;
class GuestStopwatch;

// The photos of a session, one slot of the capture plan per call, and what follows each shot:
// the next countdown, an automatic retry of the same slot, a camera recovery, the capture-failure
// card on which the guest decides, a return to start, or the finish after the last photo. Each
// photo gets its background replaced where the layout gives the slot one, and black and white
// where the event asks for it (not for a session that goes to the AI). While the camera works its
// capture stage is polled, so that the guest hears when the photo is being saved. Owned by the
// state; every step after a wait goes on only while the screen is shown, the session was not
// abandoned and the plan is the one the call started with.
class GuestCaptureSequence {
  public:
    static constexpr std::chrono::milliseconds kStagePoll{150};
    static constexpr std::chrono::seconds kRefusedRetryWait{2};
    static constexpr int kMissingDownloadRetries = 2;

    // The camera's services: the native core, the background processor and the tour.
    GuestCaptureSequence(GuestBoothScreenState& state, GuestCamera::Services services);
    ~GuestCaptureSequence();
    GuestCaptureSequence(const GuestCaptureSequence&) = delete;
    GuestCaptureSequence& operator=(const GuestCaptureSequence&) = delete;

    // The shutter: shoots the slot at the current photo index, running on by itself.
    void startCapture();
    QCoro::Task<> captureLayoutPhoto();
    // The photo with the slot's background, or unchanged (no background, or the worker failed:
    // then the guest is told the original is used).
    QCoro::Task<devices::CapturedPhoto>
    applyPhotoBackgroundIfNeeded(devices::CapturedPhoto photo,
                                 storage::LayoutPhotoCapturePlan slot);
    // The photo in black and white, written over its own file.
    QCoro::Task<devices::CapturedPhoto> blackAndWhiteCapturedPhoto(devices::CapturedPhoto photo);

    void startCaptureStagePolling();
    void stopCaptureStagePolling();
    bool captureStagePolling() const { return stageTimer_ != nullptr; }
    // A stage question is waiting for the camera's answer.
    bool captureStagePollRunning() const { return pollingStage_; }
    QCoro::Task<> pollCaptureStage();

    // The capture-failure card's answers; a tap counts only in that phase while nothing runs.
    void retryFailedCapture();
    void cancelFailedCaptureSession();
    // Ends the capture session (its plan and photos) and returns to the start phase.
    void abandonCaptureSession();
    // The screen closes.
    void stop();

    // The background-fallback text of the last capture that fell back; kept until a capture
    // succeeds, also into the next session.
    const std::optional<QString>& captureWarning() const { return captureWarning_; }

  private:
    class Closing;
    // One shot of a slot: the screen's ticket when it started, the plan it belongs to and the
    // slot's place in it.
    struct Shot {
        support::TaskTicket alive;
        storage::LayoutCapturePlan plan;
        storage::LayoutPhotoCapturePlan slot;
        int index = 0;
        int slotCount() const { return static_cast<int>(plan.photos.size()); }
    };

    // The screen is shown, the session goes on and its plan is the shot's.
    bool current(const Shot& shot) const;
    // The photo arrived: its background and black and white, then the next slot's countdown or
    // the finish.
    QCoro::Task<> keepPhoto(const Shot& shot, devices::CapturedPhoto photo,
                            devices::CameraStatus camera, const GuestStopwatch& watch);
    QCoro::Task<> finishShots(const Shot& shot, bool needsAi, const GuestStopwatch& watch);
    // No photo came: the refused shutter's retries, the missing download's retries, else the
    // camera's recovery.
    QCoro::Task<> handleMissingPhoto(const Shot& shot, devices::HardwareActionResult result,
                                     const GuestStopwatch& watch);
    // The slot's recovery after a failed shot: true when the shot is over (stale, or the camera
    // is back and the slot gets a new countdown), false when the session stops at the start.
    QCoro::Task<bool> recoverForRetry(const Shot& shot, QString detail, QString what,
                                      const GuestStopwatch& watch);

    // The slot's one camera recovery; false at once when it has been used.
    QCoro::Task<bool> recoverOnce(QString detail);
    // The camera is back: the same slot gets a new countdown.
    void retryRecovered(const QString& line);

    GuestBoothScreenState& state_;
    GuestCamera::Services services_;
    std::optional<QString> captureWarning_;
    std::unique_ptr<support::RepeatingTimer> stageTimer_;
    bool pollingStage_ = false;
};

} // namespace mivo::guest
