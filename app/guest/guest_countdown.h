#pragma once

#include <chrono>
#include <memory>
#include <optional>

namespace mivo::support {
class RepeatingTimer;
}

namespace mivo::guest {

class GuestBoothScreenState;

// The countdown before each photo: the number the guest sees runs from the session's length down
// to 1, one step a second, and the shutter opens half a second before the last second would end.
// It also holds the length the guest picked on the countdown choice. Owned by the state; both
// timers are cancelled before they are armed, so a countdown never runs twice.
class GuestCountdown {
  public:
    static constexpr std::chrono::seconds kTick{1};
    static constexpr std::chrono::milliseconds kShutterLead{500};
    // The length of a new screen (and of a session without an event).
    static constexpr int kDefaultSeconds = 3;

    explicit GuestCountdown(GuestBoothScreenState& state);
    ~GuestCountdown();
    GuestCountdown(const GuestCountdown&) = delete;
    GuestCountdown& operator=(const GuestCountdown&) = delete;

    // The session's length, the number shown, the guest's pick.
    int seconds() const { return seconds_; }
    int remaining() const { return remaining_; }
    const std::optional<int>& choice() const { return choice_; }

    // A session starts with this length (no rebuild; the session set-up rebuilds once).
    void reset(int seconds);
    void setSeconds(int seconds) { seconds_ = seconds; }
    // The guest picked a length on the choice view.
    void choose(int seconds);

    // Shows the countdown for the slot at the current photo index.
    void start();
    // The guest's cancel button: the capture session ends and the screen returns to start.
    void cancel();
    // Both timers stop (the session ends, the screen closes).
    void stopTimers();
    bool running() const { return tick_ != nullptr || shutter_ != nullptr; }

  private:
    void tick();
    void shutter();

    GuestBoothScreenState& state_;
    int seconds_ = kDefaultSeconds;
    int remaining_ = kDefaultSeconds;
    std::optional<int> choice_;
    std::unique_ptr<support::RepeatingTimer> tick_;
    std::unique_ptr<support::RepeatingTimer> shutter_;
};

} // namespace mivo::guest
