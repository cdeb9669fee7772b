#pragma once

#include <array>
#include <chrono>
#include <mutex>
#include <string>

// Keys of the children pushed into the realtime tree (POST), in the hosted database's form:
// 20 characters whose text order is the order of the pushes. The first 8 carry the time in
// milliseconds, the other 12 are random, and within one millisecond (or when the clock steps
// back) they count up from the last key instead, so a later push never sorts first.
namespace devcloud {

class PushKeys {
  public:
    std::string next(std::chrono::system_clock::time_point now);

  private:
    std::mutex mutex_;
    long long lastMillis_ = -1;
    std::array<int, 12> lastRandom_{};
};

} // namespace devcloud
