#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The time as UTC ISO-8601 text, the one form every record of the local store carries:
// "2024-02-29T13:05:09.123Z", or "2024-02-29T13:05:09.123456Z" when the microseconds within the
// millisecond are not zero. The cloud sync compares these texts as texts, so nothing else may
// write a time in another form. Anything finer than a microsecond is dropped (rounded towards the
// past, so a time before 1970 stays in its own second).
std::string isoTimestampUtc(std::chrono::system_clock::time_point time);

// The current time in the same form.
std::string isoTimestampUtcNow();

// Reads an ISO-8601 date and time: "YYYY-MM-DD", "T" (or a blank), "HH:MM:SS" or "HH:MM", an
// optional fraction of a second after "." or "," (digits beyond the microsecond are dropped), then
// "Z", an offset "+HH:MM", "+HHMM" or "+HH" (or with "-"), or nothing, which means local time.
// Absent for any other text or a date or time that does not exist.
std::optional<std::chrono::system_clock::time_point> parseIsoTimestamp(std::string_view text);

} // namespace platform
