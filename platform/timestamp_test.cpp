#include "platform/timestamp.h"

#include <ctime>
#include <gtest/gtest.h>

namespace platform {
namespace {

using namespace std::chrono;

struct TimestampCase {
    sys_time<nanoseconds> time;
    const char* text;
};

void PrintTo(const TimestampCase& c, std::ostream* out) {
    *out << c.text;
}

constexpr sys_days day(int y, unsigned m, unsigned d) {
    return sys_days{year{y} / m / d};
}

const TimestampCase timestampCases[] = {
    {sys_days{}, "1970-01-01T00:00:00.000Z"},
    {day(2024, 2, 29) + 13h + 5min + 9s + 123ms, "2024-02-29T13:05:09.123Z"},
    {day(2024, 2, 29) + 13h + 5min + 9s + 123456us, "2024-02-29T13:05:09.123456Z"},
    // Microseconds without milliseconds still show all six digits.
    {day(2024, 3, 1) + 7us, "2024-03-01T00:00:00.000007Z"},
    {day(2024, 3, 1) + 1ms + 1us, "2024-03-01T00:00:00.001001Z"},
    // A whole number of milliseconds keeps three digits, even when the nanoseconds are not zero.
    {day(2023, 12, 31) + 23h + 59min + 59s + 999ms + 999ns, "2023-12-31T23:59:59.999Z"},
    {day(2023, 12, 31) + 23h + 59min + 59s + 999999us, "2023-12-31T23:59:59.999999Z"},
    {day(2000, 2, 29) + 12h, "2000-02-29T12:00:00.000Z"},
    {day(2100, 3, 1), "2100-03-01T00:00:00.000Z"},
    // Before 1970 the fraction still counts forwards from the start of its second.
    {sys_days{} - 1us, "1969-12-31T23:59:59.999999Z"},
    {sys_days{} - 1ms, "1969-12-31T23:59:59.999Z"},
    {day(1900, 1, 1) + 1h + 250ms, "1900-01-01T01:00:00.250Z"},
};

class TimestampTest : public testing::TestWithParam<TimestampCase> {};

TEST_P(TimestampTest, WritesTheOneForm) {
    EXPECT_EQ(isoTimestampUtc(GetParam().time), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Times, TimestampTest, testing::ValuesIn(timestampCases));

// Every written form reads back to the same time, without its nanoseconds.
TEST_P(TimestampTest, ReadsBackWhatItWrites) {
    const auto parsed = parseIsoTimestamp(GetParam().text);
    ASSERT_TRUE(parsed) << GetParam().text;
    EXPECT_EQ(isoTimestampUtc(*parsed), GetParam().text);
}

struct ParseCase {
    const char* text;
    std::optional<sys_time<microseconds>> time;
};

void PrintTo(const ParseCase& c, std::ostream* out) {
    *out << c.text;
}

class TimestampParseTest : public testing::TestWithParam<ParseCase> {};

TEST_P(TimestampParseTest, ReadsZonesAndRefusesOtherText) {
    const auto parsed = parseIsoTimestamp(GetParam().text);
    if (!GetParam().time) {
        EXPECT_FALSE(parsed);
        return;
    }
    ASSERT_TRUE(parsed);
    EXPECT_EQ(time_point_cast<microseconds>(*parsed), *GetParam().time);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, TimestampParseTest,
    testing::Values(
        ParseCase{"2024-02-29T13:05:09+01:00", day(2024, 2, 29) + 12h + 5min + 9s},
        ParseCase{"2024-02-29T13:05:09.5-0230", day(2024, 2, 29) + 15h + 35min + 9s + 500ms},
        ParseCase{"2024-02-29 13:05Z", day(2024, 2, 29) + 13h + 5min},
        ParseCase{"2024-02-29T13:05:09.1234567891Z", day(2024, 2, 29) + 13h + 5min + 9s + 123456us},
        ParseCase{"2023-02-29T13:05:09Z", std::nullopt},
        ParseCase{"2024-02-29T24:00:00Z", std::nullopt},
        ParseCase{"2024-02-29T13:05:09.Z", std::nullopt},
        ParseCase{"2024-02-29T13:05:09Z ", std::nullopt},
        ParseCase{"2024-2-29T13:05:09Z", std::nullopt}, ParseCase{"", std::nullopt},
        // The clock holds the times from 1677 to 2262 only; a later or earlier one is refused
        // rather than run past the clock's range into another time.
        ParseCase{"2262-04-11T23:47:16Z", day(2262, 4, 11) + 23h + 47min + 16s},
        ParseCase{"2262-04-11T23:47:17Z", std::nullopt},
        ParseCase{"2675-12-19T10:00:00Z", std::nullopt},
        ParseCase{"2675-12-19T10:00:00", std::nullopt},
        ParseCase{"1600-01-01T00:00:00+01:00", std::nullopt},
        ParseCase{"yesterday", std::nullopt}));

TEST(TimestampParseLocalTest, ATextWithoutZoneIsLocalTime) {
    const auto now = floor<seconds>(system_clock::now());
    const std::time_t seconds = system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    EXPECT_EQ(parseIsoTimestamp(text), now);
}

TEST(TimestampNowTest, HasThreeOrSixFractionDigits) {
    const std::string now = isoTimestampUtcNow();
    // "YYYY-MM-DDTHH:MM:SS." is 20 characters, then 3 or 6 digits and "Z".
    ASSERT_TRUE(now.size() == 24 || now.size() == 27) << now;
    EXPECT_EQ(now[19], '.') << now;
    EXPECT_EQ(now.back(), 'Z') << now;
    EXPECT_EQ(now.find_first_not_of("0123456789", 20), now.size() - 1) << now;
}

} // namespace
} // namespace platform
