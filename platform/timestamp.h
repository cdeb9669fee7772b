#pragma once

#include <chrono>
#include <string>

namespace platform {

// The time as UTC ISO-8601 text, the one form every record of the local store carries:
// "2024-02-29T13:05:09.123Z", or "2024-02-29T13:05:09.123456Z" when the microseconds within the
// millisecond are not zero. The cloud sync compares these texts as texts, so nothing else may
// write a time in another form. Anything finer than a microsecond is dropped (rounded towards the
// past, so a time before 1970 stays in its own second).
std::string isoTimestampUtc(std::chrono::system_clock::time_point time);

// The current time in the same form.
std::string isoTimestampUtcNow();

} // namespace platform
