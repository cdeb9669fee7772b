#pragma once

#include <chrono>

namespace lenslink {

// The session's waits and pauses, given in the camera's real times. The shipping helper runs them
// as they are (scale 1); the simulated camera may ask for them shortened by a factor so that tests
// of multi-second waits run quickly.
class Timing {
  public:
    using Clock = std::chrono::steady_clock;

    explicit Timing(double scale = 1.0) : scale_(scale) {}

    Clock::duration scaled(std::chrono::milliseconds shipping) const;
    Clock::time_point deadline(std::chrono::milliseconds shipping) const {
        return Clock::now() + scaled(shipping);
    }
    void sleep(std::chrono::milliseconds shipping) const;

  private:
    double scale_;
};

} // namespace lenslink
