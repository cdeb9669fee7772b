/*
 * Focuses the camera by holding the release half-way and waiting for a locked focus state, and
 * sets the studio flash properties. The autofocus command wraps the focusing step and lets the
 * release go again, while capture uses the same step and keeps the half-press until its picture is
 * released. Poll results and notifications meet in focusIndication_, under stateMutex_.
 */
#include "lenslink/camera_codes.h"
#include "lenslink/camera_session.h"
#include "lenslink/messages.h"

namespace lenslink {

namespace {

bool isFocusLocked(std::uint64_t value) {
    return value == codes::focusLocked || value == codes::focusLockedAlso;
}

} // namespace

bool CameraSession::autofocus(std::string& error) {
    std::lock_guard command(commandMutex_);
    if (!isConnected()) {
        error = messages::notConnected;
        return false;
    }
    {
        // Both are leftovers of earlier commands: an old lock value would pass for success after
        // the first sleep, and an old error would end the focusing at once.
        std::lock_guard state(stateMutex_);
        focusIndication_ = 0;
        captureError_.clear();
    }
    const bool locked = autofocusLock();
    // Let go even when focusing failed, since the half-press may already have been set.
    setPropertyLogged(codes::halfPress, 1);
    if (!locked) {
        error = messages::focusNotLocked;
        return false;
    }
    return true;
}

// The focus state comes from this poll and from the property notifications, which wake the
// sleep between polls.
bool CameraSession::autofocusLock() {
    std::string ignored;
    if (!setPropertyIfChanged(codes::halfPress, 2, ignored)) {
        return false;
    }
    const auto start = Timing::Clock::now();
    const auto limit = timing_.scaled(waits::focusLimit);
    for (;;) {
        if (Timing::Clock::now() - start >= limit) {
            return false;
        }
        std::vector<sdk::DeviceProperty> list;
        const std::uint32_t wanted[] = {codes::focusState};
        if (sdk_.getSelectDeviceProperties(deviceHandle_, wanted, list) == sdk::resultOk &&
            !list.empty()) {
            const auto value = list.front().getCurrentValue();
            std::lock_guard state(stateMutex_);
            focusIndication_ = value;
            if (!connected_ || !captureError_.empty()) {
                return false;
            }
            if (isFocusLocked(value)) {
                return true;
            }
        }
        // A notification that comes between the poll and this wait wakes nobody, but its value is
        // stored, so the check after the sleep still finds it.
        std::unique_lock state(stateMutex_);
        stateChanged_.wait_for(state, timing_.scaled(waits::focusPoll));
        if (!connected_ || !captureError_.empty()) {
            return false;
        }
        if (isFocusLocked(focusIndication_)) {
            return true;
        }
    }
}

bool CameraSession::studioFlash(bool on, std::string& error) {
    std::lock_guard command(commandMutex_);
    if (!isConnected()) {
        error = messages::notConnected;
        return false;
    }
    // A property the camera refuses costs a diagnostic line and does not stop the others.
    if (on) {
        setPropertyLogged(codes::studioFlashFirst, 1);
        setPropertyLogged(codes::studioFlashSecond, 3);
        setPropertyLogged(codes::studioFlashThird, 2);
    } else {
        // The first two properties keep their values, so the next switch-on normally writes only
        // the third.
        setPropertyLogged(codes::studioFlashThird, 1);
    }
    return true;
}

} // namespace lenslink
