#include "app/devices/timer_factory.h"

#include <QTimer>

namespace mivo::devices {

namespace {

class QtRepeatingTimer final : public RepeatingTimer {
  public:
    QtRepeatingTimer(std::chrono::milliseconds interval, std::function<void()> tick) {
        timer_.setInterval(interval);
        QObject::connect(&timer_, &QTimer::timeout, [tick = std::move(tick)] { tick(); });
        timer_.start();
    }

  private:
    QTimer timer_;
};

} // namespace

std::unique_ptr<RepeatingTimer> QtTimerFactory::startRepeating(std::chrono::milliseconds interval,
                                                               std::function<void()> tick) {
    return std::make_unique<QtRepeatingTimer>(interval, std::move(tick));
}

class ManualTimerFactory::Timer final : public RepeatingTimer {
  public:
    explicit Timer(std::shared_ptr<Entry> entry) : entry_(std::move(entry)) {}
    ~Timer() override { entry_->running = false; }

  private:
    std::shared_ptr<Entry> entry_;
};

std::unique_ptr<RepeatingTimer>
ManualTimerFactory::startRepeating(std::chrono::milliseconds interval, std::function<void()> tick) {
    auto entry = std::make_shared<Entry>(Entry{interval, std::move(tick)});
    entries_.push_back(entry);
    return std::make_unique<Timer>(entry);
}

void ManualTimerFactory::fireAll() {
    // A tick may start or stop timers; work on a copy of the list.
    const auto entries = entries_;
    for (const auto& entry : entries) {
        if (entry->running) {
            entry->tick();
        }
    }
}

void ManualTimerFactory::fire(std::chrono::milliseconds interval) {
    const auto entries = entries_;
    for (const auto& entry : entries) {
        if (entry->running && entry->interval == interval) {
            entry->tick();
        }
    }
}

std::vector<std::chrono::milliseconds> ManualTimerFactory::runningIntervals() const {
    std::vector<std::chrono::milliseconds> intervals;
    for (const auto& entry : entries_) {
        if (entry->running) {
            intervals.push_back(entry->interval);
        }
    }
    return intervals;
}

std::vector<std::chrono::milliseconds> ManualTimerFactory::startedIntervals() const {
    std::vector<std::chrono::milliseconds> intervals;
    for (const auto& entry : entries_) {
        intervals.push_back(entry->interval);
    }
    return intervals;
}

} // namespace mivo::devices
