/*
 * Converts between clock time points and ISO-8601 text. Writing splits a time into a UTC day and a
 * time of day and prints both with three or six fraction digits. Reading moves one position
 * through the text from field to field, checks the values, and then works out UTC from the given
 * offset or, without one, from the machine's local time rules. Both reading paths end in the same
 * range check before a time point is returned.
 */
#include "platform/timestamp.h"

#include <cctype>
#include <cstdio>
#include <ctime>

namespace platform {

std::string isoTimestampUtc(std::chrono::system_clock::time_point time) {
    using namespace std::chrono;
    // Rounding down at both steps keeps the time of day from going negative. One microsecond
    // before 1970 becomes day 1969-12-31 plus 23:59:59.999999; truncation towards zero would give
    // day 0 and minus one microsecond.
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
    // A fraction of 123456 prints as "123" and then "456". The padding to three digits matters: 7
    // microseconds give "000" and then "007".
    if (microsLeft != 0) {
        length += std::snprintf(text + length, sizeof text - static_cast<std::size_t>(length),
                                "%03d", microsLeft);
    }
    return std::string(text, static_cast<std::size_t>(length)) + "Z";
}

std::string isoTimestampUtcNow() {
    return isoTimestampUtc(std::chrono::system_clock::now());
}

namespace {

// Reads exactly count digits at position; advances it.
std::optional<int> digits(std::string_view text, std::size_t& position, std::size_t count) {
    // The length is checked before any character is read, and position moves only after all digits
    // have matched, so a failed call leaves it where it was.
    if (position + count > text.size()) {
        return std::nullopt;
    }
    int value = 0;
    for (std::size_t index = 0; index < count; ++index) {
        const char c = text[position + index];
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + (c - '0');
    }
    position += count;
    return value;
}

// Steps over the expected character when it is next and otherwise leaves position alone, so calls
// can be chained with || to try alternatives.
bool take(std::string_view text, std::size_t& position, char expected) {
    if (position < text.size() && text[position] == expected) {
        ++position;
        return true;
    }
    return false;
}

// The clock's time point when the clock can hold the time: its ticks (nanoseconds) reach only
// from 1677 to 2262, and a year such as 2675 would run past them into another time.
std::optional<std::chrono::system_clock::time_point>
onTheClock(std::chrono::sys_time<std::chrono::microseconds> time) {
    using namespace std::chrono;
    using Clock = system_clock;
    // The comparison is made in microseconds because converting to the clock's finer ticks first
    // could already overflow. The cast cuts both limits towards zero, so they stay inside the
    // clock's range.
    if (time < time_point_cast<microseconds>(Clock::time_point::min()) ||
        time > time_point_cast<microseconds>(Clock::time_point::max())) {
        return std::nullopt;
    }
    return time_point_cast<Clock::duration>(time);
}

} // namespace

std::optional<std::chrono::system_clock::time_point> parseIsoTimestamp(std::string_view text) {
    using namespace std::chrono;
    std::size_t at = 0;
    // Field widths are exact, so a one-digit month such as "2024-2-29" is refused here rather than
    // read loosely.
    const auto yearValue = digits(text, at, 4);
    if (!yearValue || !take(text, at, '-')) {
        return std::nullopt;
    }
    const auto monthValue = digits(text, at, 2);
    if (!monthValue || !take(text, at, '-')) {
        return std::nullopt;
    }
    const auto dayValue = digits(text, at, 2);
    if (!dayValue || !(take(text, at, 'T') || take(text, at, 't') || take(text, at, ' '))) {
        return std::nullopt;
    }
    const auto hourValue = digits(text, at, 2);
    if (!hourValue || !take(text, at, ':')) {
        return std::nullopt;
    }
    const auto minuteValue = digits(text, at, 2);
    int secondValue = 0;
    if (!minuteValue) {
        return std::nullopt;
    }
    if (take(text, at, ':')) {
        const auto seconds = digits(text, at, 2);
        if (!seconds) {
            return std::nullopt;
        }
        secondValue = *seconds;
    }
    long long micros = 0;
    if (take(text, at, '.') || take(text, at, ',')) {
        int count = 0;
        // Digits after the sixth are stepped over without being added, so "1234567891" gives
        // 123456 and micros cannot overflow however long the fraction is.
        while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) {
            if (count < 6) {
                micros = micros * 10 + (text[at] - '0');
            }
            ++count;
            ++at;
        }
        if (count == 0) {
            return std::nullopt;
        }
        // Scales a short fraction up to microseconds: "5" is read as 5 and padded five times to
        // 500000.
        for (int pad = count; pad < 6; ++pad) {
            micros *= 10;
        }
    }
    // Stays empty when the text names no zone, which is different from an offset of zero and
    // selects the local time path below.
    std::optional<minutes> offset;
    if (take(text, at, 'Z') || take(text, at, 'z')) {
        offset = minutes(0);
    } else if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        const int sign = text[at] == '-' ? -1 : 1;
        ++at;
        const auto offsetHours = digits(text, at, 2);
        if (!offsetHours) {
            return std::nullopt;
        }
        int offsetMinutes = 0;
        // Minutes may be left out altogether, but once anything follows the hours, two minute
        // digits are required, with or without a colon.
        if (at < text.size()) {
            take(text, at, ':');
            const auto value = digits(text, at, 2);
            if (!value) {
                return std::nullopt;
            }
            offsetMinutes = *value;
        }
        if (*offsetHours > 23 || offsetMinutes > 59) {
            return std::nullopt;
        }
        offset = minutes(sign * (*offsetHours * 60 + offsetMinutes));
    }
    if (at != text.size()) {
        return std::nullopt;
    }
    const year_month_day date{year(*yearValue), month(static_cast<unsigned>(*monthValue)),
                              day(static_cast<unsigned>(*dayValue))};
    // Must come before mktime, which would turn 29 February 2023 into 1 March instead of refusing
    // it. Second 60 is refused too.
    if (!date.ok() || *hourValue > 23 || *minuteValue > 59 || secondValue > 59) {
        return std::nullopt;
    }
    const auto clock = hours(*hourValue) + minutes(*minuteValue) + seconds(secondValue);
    if (offset) {
        // The offset is how far local time is ahead of UTC, so it is subtracted: 13:05:09 at
        // +01:00 is 12:05:09, and at -0230 it is 15:35:09.
        const auto utc = sys_days(date) + clock - *offset;
        return onTheClock(utc + microseconds(micros));
    }
    // No zone: the local time of this machine, summer time as it applied then.
    std::tm local{};
    // std::tm counts years from 1900 and months from 0, so February 2024 is stored as 124 and 1.
    local.tm_year = *yearValue - 1900;
    local.tm_mon = *monthValue - 1;
    local.tm_mday = *dayValue;
    local.tm_hour = *hourValue;
    local.tm_min = *minuteValue;
    local.tm_sec = secondValue;
    // A negative value makes mktime decide from the zone's rules whether summer time applied on
    // that date.
    local.tm_isdst = -1;
    const std::time_t seconds = std::mktime(&local);
    if (seconds == static_cast<std::time_t>(-1) && (local.tm_year != 69 || local.tm_mday != 31)) {
        return std::nullopt;
    }
    return onTheClock(sys_seconds(std::chrono::seconds(seconds)) + microseconds(micros));
}

} // namespace platform
