/*
 * Feeds the parser streams cut into pieces and compares the events that come out. A table covers
 * line ends, split positions, ignored lines and unfinished input, each row with a fresh parser;
 * two separate tests cover broken UTF-8 and reset.
 */
#include "app/cloud/server_sent_event_parser.h"
#include "app/design/errors.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace mivo::cloud {
namespace {

struct ParserCase {
    const char* name;
    std::vector<std::string> pieces; // fed one after another
    std::vector<ServerSentEvent> expected;
};

// GoogleTest finds this by argument type and prints the row's name in place of its raw bytes.
void PrintTo(const ParserCase& c, std::ostream* out) {
    *out << c.name;
}

ServerSentEvent event(const char* name, const char* data) {
    return {QString::fromUtf8(name), QString::fromUtf8(data)};
}

class ServerSentEventParserTest : public ::testing::TestWithParam<ParserCase> {};

TEST_P(ServerSentEventParserTest, CutsThePiecesIntoEvents) {
    ServerSentEventParser parser;
    std::vector<ServerSentEvent> events;
    for (const std::string& piece : GetParam().pieces) {
        // Events are gathered over all the pieces, so a row fixes what comes out but not which
        // piece released it.
        for (auto& got : parser.feed(QByteArray::fromStdString(piece))) {
            events.push_back(std::move(got));
        }
    }
    // Stops the test on a different count, since the loop below indexes both lists by the same
    // number.
    ASSERT_EQ(events.size(), GetParam().expected.size());
    for (std::size_t index = 0; index < events.size(); ++index) {
        EXPECT_EQ(events[index].name, GetParam().expected[index].name) << index;
        EXPECT_EQ(events[index].data, GetParam().expected[index].data) << index;
    }
}

const std::string kPut = R"({"path":"/","data":1})";

// Several rows hang on one byte. In CrThenLfPiecesDoNotMakeAnExtraEmptyLine the line feed that
// opens the second piece belongs to the carriage return before it; taken as an empty line it would
// release "1" alone instead of "12". In MixedLineEnds, "\r\n\r" is one line end and then an empty
// line, which closes the first event. MultiByteTextSplitBetweenPieces cuts between the two bytes
// of one letter. The row names become test names, so they may hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, ServerSentEventParserTest,
    ::testing::Values(
        ParserCase{"LineFeeds", {"event: put\ndata: " + kPut + "\n\n"}, {event("put", kPut.c_str())}},
        ParserCase{"CarriageReturns", {"event: put\rdata: " + kPut + "\r\r"},
                   {event("put", kPut.c_str())}},
        ParserCase{"CrLf", {"event: put\r\ndata: " + kPut + "\r\n\r\n"},
                   {event("put", kPut.c_str())}},
        ParserCase{"CrLfSplitBetweenPieces",
                   {"event: put\r", "\ndata: 1\r", "\n\r", "\n"},
                   {event("put", "1")}},
        ParserCase{"CrThenLfPiecesDoNotMakeAnExtraEmptyLine",
                   {"data: 1\r", "\ndata: 2\r\n\r\n"},
                   {event("", "12")}},
        ParserCase{"MixedLineEnds", {"event: a\ndata: 1\r\n\revent: b\rdata: 2\n\r\n"},
                   {event("a", "1"), event("b", "2")}},
        ParserCase{"SplitInsideFieldName", {"ev", "ent: pa", "tch\nda", "ta: {\"x\"", ":1}\n", "\n"},
                   {event("patch", R"({"x":1})")}},
        ParserCase{"DataLinesJoinedWithNothing",
                   {"event: put\ndata: {\"path\":\"/\",\ndata:   \"data\":null}\n\n"},
                   {event("put", R"({"path":"/","data":null})")}},
        ParserCase{"KeepAliveCarriesNullData", {"event: keep-alive\ndata: null\n\n"},
                   {event("keep-alive", "null")}},
        ParserCase{"EventWithoutDataIsDropped", {"event: keep-alive\n\nevent: put\ndata: 2\n\n"},
                   {event("put", "2")}},
        ParserCase{"NameDoesNotLeakIntoTheNextEvent", {"event: patch\ndata: 1\n\ndata: 2\n\n"},
                   {event("patch", "1"), event("", "2")}},
        ParserCase{"CommentsAndUnknownFieldsIgnored",
                   {": ping\nid: 7\nretry: 10\nevent: put\ndata: 3\n\n"},
                   {event("put", "3")}},
        ParserCase{"RepeatedEmptyLinesChangeNothing", {"\n\n\r\n\rdata: 4\n\n\n\n"},
                   {event("", "4")}},
        ParserCase{"UnfinishedEventWaits", {"event: put\ndata: 5\n"}, {}},
        ParserCase{"UnfinishedLineWaits", {"data: 6\n", "\n", "data: 7"}, {event("", "6")}},
        ParserCase{"MultiByteTextSplitBetweenPieces",
                   {"data: \"Gala \xC5", "\xA1\xC3\xA1\"\n\n"},
                   {event("", "\"Gala \xC5\xA1\xC3\xA1\"")}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ServerSentEventParserFailureTest, BytesThatAreNotUtf8FailTheLine) {
    ServerSentEventParser parser;
    // 0xC3 opens a two-byte character, so more input could still complete it. The "(" that follows
    // is no continuation byte, and the line feed then makes the parser decode the line and fail.
    EXPECT_TRUE(parser.feed("data: \xC3").empty()) << "nothing is decoded before the line ends";
    EXPECT_THROW(parser.feed("(\n"), design::FormatError);
}

TEST(ServerSentEventParserFailureTest, ResetForgetsAHalfReadEvent) {
    ServerSentEventParser parser;
    parser.feed("event: patch\ndata: 1\ndata: 2");
    // Without the reset the unfinished "data: 2" would run into the next piece, and the event
    // would be "patch" with the data "12data: 3".
    parser.reset();
    const auto events = parser.feed("data: 3\n\n");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0], event("", "3"));
}

} // namespace
} // namespace mivo::cloud
