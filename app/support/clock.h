#pragma once

#include <chrono>

namespace mivo::support {

// The wall clock that logs, reports and watchdog files read, injectable so that tests of the
// 300-second report window or the 900-second hand-off run without waiting.
class Clock {
  public:
    using TimePoint = std::chrono::system_clock::time_point;

    virtual ~Clock() = default;
    virtual TimePoint now() const = 0;
};

class SystemClock final : public Clock {
  public:
    TimePoint now() const override { return std::chrono::system_clock::now(); }
};

// A clock that moves only when told to.
class ManualClock final : public Clock {
  public:
    explicit ManualClock(TimePoint start = TimePoint{}) : now_(start) {}

    TimePoint now() const override { return now_; }
    void set(TimePoint time) { now_ = time; }
    void advance(std::chrono::system_clock::duration by) { now_ += by; }

  private:
    TimePoint now_;
};

} // namespace mivo::support
