#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace mivo::devices {

// The local time as ISO-8601 text without a zone, the form of the diagnostic logs:
// "2024-02-29T13:05:09.123", or "2024-02-29T13:05:09.123456" when the microseconds within the
// millisecond are not zero.
std::string isoTimestampLocal(std::chrono::system_clock::time_point time);

// Milliseconds since 1970-01-01 UTC, rounded down.
std::int64_t epochMilliseconds(std::chrono::system_clock::time_point time);

} // namespace mivo::devices
