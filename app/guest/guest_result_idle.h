#pragma once

#include <QObject>
#include <QPointer>
#include <chrono>
#include <memory>

namespace mivo::support {
class RepeatingTimer;
class TimerFactory;
} // namespace mivo::support
namespace mivo::tutorial {
class TutorialController;
}

namespace mivo::guest {

class GuestBoothScreenState;
class StillHereOverlay;

// The result's idle time: when nobody has touched the result for the event's idle period, a
// 15-second still-here countdown asks whether the guest is still there, and its end returns the
// screen to the start. Nothing runs while the result is busy (an upload, a print, the AI step, a
// payment), and never while a guided tour runs: the period then starts again. Owned by the
// screen's state; the overlay lies on the outermost navigator over the whole window.
class GuestResultIdle : public QObject {
    Q_OBJECT

  public:
    static constexpr int kStillHereSeconds = 15;
    static constexpr std::chrono::seconds kDefaultIdle{45};
    static constexpr std::chrono::seconds kMaxIdle{86400};
    static constexpr std::chrono::seconds kTick{1};

    // tour: the running tour keeps the result from timing out.
    GuestResultIdle(GuestBoothScreenState& state, std::shared_ptr<support::TimerFactory> timers,
                    const tutorial::TutorialController& tour);
    ~GuestResultIdle() override;

    // The current event's idle period (45 s without an event), clamped to 1 s .. 1 day.
    std::chrono::seconds idlePeriod() const;

    // (Re)arms the idle timer, unless the result is busy or not shown.
    void scheduleResultInactivity();
    // Stops the idle and countdown timers and takes the overlay off.
    void cancelResultTimers();
    // The guest did something on the result: the period starts again.
    void noteResultActivity();
    // The idle period ran out.
    void showStillHere();
    void showStillHereDialog();
    void dismissStillHereDialog();
    // The overlay's "I need more time".
    void stayOnResult();
    // A print of the result ended: a period that ran out during it starts again, so that the
    // result does not stay for ever.
    void printEnded();
    // The screen closes: nothing runs any more.
    void dispose();

    bool idleTimerArmed() const { return idleTimer_ != nullptr; }
    bool stillHereVisible() const { return stillHereVisible_; }
    bool stillHereDialogOpen() const { return stillHereDialogOpen_; }
    int stillHereSeconds() const { return stillHereSeconds_; }
    StillHereOverlay* overlay() const;
    // The overlay's route has ended.
    void overlayClosed(StillHereOverlay* overlay);

  signals:
    // The number the overlay shows.
    void stillHereSecondsChanged(int seconds);

  private:
    bool mounted() const;
    void stopStillHereTimer();
    bool inResult() const;
    void tick();
    void setSeconds(int seconds);

    GuestBoothScreenState& state_;
    std::shared_ptr<support::TimerFactory> timers_;
    const tutorial::TutorialController& tour_;
    std::unique_ptr<support::RepeatingTimer> idleTimer_;
    std::unique_ptr<support::RepeatingTimer> stillHereTimer_;
    bool stillHereVisible_ = false;
    bool stillHereDialogOpen_ = false;
    int stillHereSeconds_ = kStillHereSeconds;
    int stillHereGeneration_ = 0;
    QPointer<StillHereOverlay> overlay_;
};

} // namespace mivo::guest
