/*
 * Checks the line parser and the event reader with two tables of named cases, each run through one
 * parameterised test body. A row with an error text expects a FormatError with exactly that text;
 * the other rows expect a result. The line cases compare kind and data, while the run cases also
 * compare the events read before an error, which shows that a bad event does not take the good
 * ones before it along.
 */
#include "app/design/errors.h"
#include "app/payments/wafer_line.h"

#include <gtest/gtest.h>

namespace mivo::payments {
namespace {

using Kind = WaferLine::Kind;

// One row of the line table. When error is set, kind and data are not compared, so the values
// given for them in such rows carry no meaning.
struct LineCase {
    const char* name;
    std::string line;
    std::optional<int> knownLevel;
    Kind kind = Kind::ack;
    MdbBytes data;
    const char* error = ""; // the FormatError's text when the line is refused
};

// GoogleTest finds this overload through the namespace of its argument and prints the case name
// instead of the raw bytes of the struct.
void PrintTo(const LineCase& c, std::ostream* out) {
    *out << c.name;
}

// Joins count copies of piece with single blanks and none at the ends: three times "00" gives "00
// 00 00".
std::string bytesLine(std::size_t count, const char* piece) {
    std::string line;
    for (std::size_t index = 0; index < count; ++index) {
        line += (index ? " " : "") + std::string(piece);
    }
    return line;
}

class WaferLineTest : public testing::TestWithParam<LineCase> {};

TEST_P(WaferLineTest, Classifies) {
    const LineCase& c = GetParam();
    if (*c.error) {
        try {
            WaferLine::parse(c.line, c.knownLevel);
            // Reached only when parse did not throw, so a line that is wrongly accepted fails the
            // test instead of passing unnoticed.
            ADD_FAILURE() << "accepted";
        } catch (const design::FormatError& error) {
            // Comparing the text also catches a line that is refused for another reason than the
            // expected one.
            EXPECT_STREQ(error.what(), c.error);
        }
        return;
    }
    const WaferLine parsed = WaferLine::parse(c.line, c.knownLevel);
    EXPECT_EQ(parsed.kind, c.kind);
    EXPECT_EQ(parsed.data, c.data);
}

// A PERIPHERAL ID reply of `length` bytes and its checksum, all bytes 09 after the first.
std::string peripheralId(std::size_t length) {
    // For 34 bytes the sum is 9 * 34 = 306 = 0x132, and the low byte gives the checksum "32". The
    // mask also keeps the text at two digits, which with the terminator just fill the buffer of
    // three.
    const unsigned sum = 0x09 * length;
    char checksum[3];
    std::snprintf(checksum, sizeof checksum, "%02X", sum & 0xFF);
    return bytesLine(length, "09") + " " + checksum;
}

INSTANTIATE_TEST_SUITE_P(
    Lines, WaferLineTest,
    testing::Values(
        LineCase{"Ack", "00", std::nullopt, Kind::ack, {}},
        LineCase{"AckWithBlanks", "  00 \t", std::nullopt, Kind::ack, {}},
        LineCase{"Nak", "ff", std::nullopt, Kind::nak, {}},
        LineCase{"CoinChanger", "08 01 02", std::nullopt, Kind::otherDevice, {}},
        LineCase{"BillValidator",
                 "30 zz",
                 std::nullopt,
                 Kind::otherDevice,
                 {},
                 "Invalid Wafer hex framing."},
        LineCase{"SecondCashless", "60", std::nullopt, Kind::otherDevice, {}},
        LineCase{"ConfigData",
                 "01 03 12 03 01 02 1E 0D 47",
                 std::nullopt,
                 Kind::reply,
                 {0x01, 0x03, 0x12, 0x03, 0x01, 0x02, 0x1E, 0x0D}},
        LineCase{"ConfigDataBadChecksum",
                 "01 03 12 03 01 02 1E 0D 48",
                 std::nullopt,
                 Kind::reply,
                 {},
                 "MDB checksum mismatch."},
        LineCase{"LowerCaseAndRunsOfBlanks",
                 "05   13 88  a0",
                 std::nullopt,
                 Kind::reply,
                 {0x05, 0x13, 0x88}},
        LineCase{"ApprovedWithoutChecksum", "10 05 13 88", 3, Kind::activity, {0x05, 0x13, 0x88}},
        LineCase{"ApprovedWithChecksum", "10 05 13 88 A0", 3, Kind::activity, {0x05, 0x13, 0x88}},
        LineCase{"ApprovedWrongChecksum",
                 "10 05 13 88 A1",
                 3,
                 Kind::activity,
                 {},
                 "MDB checksum mismatch."},
        LineCase{"ApprovedTooLong",
                 "10 05 13 88 A0 00",
                 3,
                 Kind::activity,
                 {},
                 "Unexpected MDB activity length."},
        LineCase{
            "ApprovedCutOff", "10 05 13", 3, Kind::activity, {}, "Unexpected MDB activity length."},
        LineCase{"JustReset", "10 00", std::nullopt, Kind::activity, {0x00}},
        LineCase{"ShortBeginSessionWithoutSetup",
                 "10 03 00 64",
                 std::nullopt,
                 Kind::activity,
                 {0x03, 0x00, 0x64}},
        LineCase{
            "ShortBeginSessionAtLevelOne", "10 03 00 64", 1, Kind::activity, {0x03, 0x00, 0x64}},
        LineCase{"ShortBeginSessionAtLevelThree",
                 "10 03 00 64",
                 3,
                 Kind::activity,
                 {},
                 "Unexpected MDB activity length."},
        LineCase{"LongBeginSession",
                 "10 03 00 64 00 00 00 01 01 00 00",
                 2,
                 Kind::activity,
                 {0x03, 0x00, 0x64, 0x00, 0x00, 0x00, 0x01, 0x01, 0x00, 0x00}},
        LineCase{"EmptyActivity", "10", std::nullopt, Kind::activity, {}, "Empty MDB activity."},
        LineCase{"UnknownActivity", "10 08 00", 3, Kind::activity, {}, "Unsupported MDB activity."},
        LineCase{"LoneUnknownByte", "0F", std::nullopt, Kind::reply, {}, "MDB checksum mismatch."},
        LineCase{
            "PieceNotHex", "01 0G", std::nullopt, Kind::reply, {}, "Invalid Wafer hex framing."},
        LineCase{"PieceOfThreeDigits",
                 "001",
                 std::nullopt,
                 Kind::reply,
                 {},
                 "Invalid Wafer hex framing."},
        LineCase{"OnlyBlanks", "   ", std::nullopt, Kind::reply, {}, "Invalid Wafer hex framing."},
        LineCase{"EightyBytes", bytesLine(80, "00"), std::nullopt, Kind::reply, MdbBytes(79, 0)},
        LineCase{"EightyOneBytes",
                 bytesLine(81, "00"),
                 std::nullopt,
                 Kind::reply,
                 {},
                 "Invalid Wafer hex framing."},
        LineCase{"PeripheralIdAtLevelThree", peripheralId(34), 3, Kind::reply, MdbBytes(34, 0x09)},
        LineCase{"PeripheralIdAtLevelTwo", "10 " + bytesLine(30, "09"), 2, Kind::activity,
                 MdbBytes(30, 0x09)},
        LineCase{"PeripheralIdLongAtLevelTwo",
                 "10 " + bytesLine(34, "09"),
                 2,
                 Kind::activity,
                 {},
                 "Unexpected MDB activity length."}),
    [](const testing::TestParamInfo<LineCase>& info) { return std::string(info.param.name); });

// One row of the run table. Unlike in LineCase, events is compared even when error is set.
struct RunCase {
    const char* name;
    MdbBytes data;
    std::optional<int> knownLevel;
    std::vector<MdbBytes> events; // the events read before the end or the error
    const char* error = "";
};

void PrintTo(const RunCase& c, std::ostream* out) {
    *out << c.name;
}

class MdbEventRunTest : public testing::TestWithParam<RunCase> {};

TEST_P(MdbEventRunTest, ReadsEventsInOrder) {
    const RunCase& c = GetParam();
    // The run keeps a reference to the bytes, which is fine here because the parameter outlives
    // the test body.
    MdbEventRun run(c.data, c.knownLevel);
    // Declared outside the try block, so the events collected before a throw are still there to
    // compare.
    std::vector<MdbBytes> events;
    std::string error;
    try {
        // An empty optional ends the loop at the end of the data; a bad event leaves it through
        // the exception.
        while (const auto event = run.next()) {
            events.push_back(*event);
        }
    } catch (const design::FormatError& failure) {
        error = failure.what();
    }
    EXPECT_EQ(events, c.events);
    EXPECT_EQ(error, c.error);
}

// In the last row 07 is a whole event, then 05 needs three bytes and finds two, so one event and
// the truncation error are expected. In the row before it, 01 has a known length but is still
// refused, because configuration data is no event.
INSTANTIATE_TEST_SUITE_P(
    Runs, MdbEventRunTest,
    testing::Values(
        RunCase{"ApprovalThenEnd", {0x05, 0x13, 0x88, 0x07}, 3, {{0x05, 0x13, 0x88}, {0x07}}},
        RunCase{"ShortSessionWithoutSetup",
                {0x03, 0x00, 0x64, 0x06},
                std::nullopt,
                {{0x03, 0x00, 0x64}, {0x06}}},
        RunCase{"ConfigDataIsNoEvent", {0x00, 0x01}, 3, {{0x00}}, "Unsupported MDB event."},
        RunCase{"CutOffApproval", {0x07, 0x05, 0x13}, 3, {{0x07}}, "Truncated MDB event."}),
    [](const testing::TestParamInfo<RunCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace mivo::payments
