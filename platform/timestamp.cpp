#include "platform/timestamp.h"

#include <cstdio>

namespace platform {

std::string isoTimestampUtc(std::chrono::system_clock::time_point time) {
    using namespace std::chrono;
    const auto micros = floor<microseconds>(time);
    const auto day = floor<days>(micros);
    const year_month_day date{day};
    const hh_mm_ss clock{micros - day};
    const auto fraction = clock.subseconds().count(); // 0 .. 999999
    const int millis = static_cast<int>(fraction / 1000);
    const int microsLeft = static_cast<int>(fraction % 1000);

    char text[40];
    int length = std::snprintf(
        text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%03d", static_cast<int>(date.year()),
        static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
        static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
        static_cast<int>(clock.seconds().count()), millis);
    if (microsLeft != 0) {
        length += std::snprintf(text + length, sizeof text - static_cast<std::size_t>(length),
                                "%03d", microsLeft);
    }
    return std::string(text, static_cast<std::size_t>(length)) + "Z";
}

std::string isoTimestampUtcNow() {
    return isoTimestampUtc(std::chrono::system_clock::now());
}

} // namespace platform
