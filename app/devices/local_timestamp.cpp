/*
 * Formats a time point as local ISO-8601 text and gives its milliseconds since the epoch, rounding
 * toward the past in both.
 */
#include "app/devices/local_timestamp.h"

#include <ctime>
#include <fmt/format.h>

namespace mivo::devices {

std::string isoTimestampLocal(std::chrono::system_clock::time_point time) {
    using namespace std::chrono;
    // floor keeps a time before 1970 in its own second.
    const auto micros = floor<microseconds>(time);
    // One microsecond before 1970 becomes second -1 with a fraction of 999999, so the fraction is
    // never negative.
    const auto seconds = floor<std::chrono::seconds>(micros);
    const auto fraction = (micros - seconds).count();
    const std::time_t whole = system_clock::to_time_t(seconds);
    std::tm local{};
    localtime_r(&whole, &local);
    std::string text = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:03}",
                                   local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                                   local.tm_hour, local.tm_min, local.tm_sec, fraction / 1000);
    // 123456 gives .123 and then 456, while 123000 ends at .123.
    if (fraction % 1000 != 0) {
        text += fmt::format("{:03}", fraction % 1000);
    }
    return text;
}

std::int64_t epochMilliseconds(std::chrono::system_clock::time_point time) {
    using namespace std::chrono;
    return floor<milliseconds>(time).time_since_epoch().count();
}

} // namespace mivo::devices
