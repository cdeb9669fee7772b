/*
 * Exercises the path parser, value comparison, normalisation and the plain JSON round trip on
 * small literal cases. Each test builds its own input and shares no state with the others, so they
 * can run in any order.
 */
#include "devcloud/typed_value.h"

#include <gtest/gtest.h>

namespace devcloud {
namespace {

TEST(FieldPathTest, ParsesSimpleAndQuotedSegments) {
    // A row with nullopt is a text the parser must refuse. The C++ escapes come off first: "x\\`y"
    // reaches the parser as one backslash and a backtick, which it reads as a plain backtick.
    const struct {
        const char* text;
        std::optional<FieldPath> path;
    } cases[] = {
        {"eventName", FieldPath{"eventName"}},
        {"config.language", FieldPath{"config", "language"}},
        {"assets.`a-b`", FieldPath{"assets", "a-b"}},
        {"assets.`a.b`.c", FieldPath{"assets", "a.b", "c"}},
        {"assets.`x\\`y`", FieldPath{"assets", "x`y"}},
        {"assets.`x\\\\y`", FieldPath{"assets", "x\\y"}},
        {"`9lives`", FieldPath{"9lives"}},
        {"9lives", std::nullopt},
        {"a-b", std::nullopt},
        {"a.", std::nullopt},
        {".a", std::nullopt},
        {"``", std::nullopt},
        {"`open", std::nullopt},
        {"`a`b", std::nullopt},
        {"`a\\n`", std::nullopt},
    };
    for (const auto& c : cases) {
        // Names the row in a failure message, since the rows share one assertion.
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parseFieldPath(c.text), c.path);
    }
}

TEST(TypedValueTest, ComparesWithinAKindOnly) {
    const Json five = {{"integerValue", "5"}};
    const Json fiveAndHalf = {{"doubleValue", 5.5}};
    const Json text = {{"stringValue", "5"}};
    EXPECT_EQ(compareValues(five, fiveAndHalf), -1);
    EXPECT_EQ(compareValues(fiveAndHalf, five), 1);
    EXPECT_EQ(compareValues(five, Json{{"doubleValue", 5.0}}), 0);
    // Tests for an absent result, not for equality: a present 0 would still count as true here.
    EXPECT_FALSE(compareValues(five, text));
    EXPECT_EQ(compareValues(text, Json{{"stringValue", "6"}}), -1);

    // Document names order segment by segment, not as one text ('-' sorts before '/').
    const auto reference = [](const char* name) { return Json{{"referenceValue", name}}; };
    EXPECT_EQ(compareValues(reference("r/events/a/photos/p"), reference("r/events/a-b/photos/p")),
              -1);
    EXPECT_EQ(compareValues(reference("r/events/a-b"), reference("r/events/a/photos/p")), 1);
    EXPECT_EQ(compareValues(reference("r/events/a"), reference("r/events/a")), 0);
}

TEST(TypedValueTest, NormalizesAndRefusesValues) {
    Json integer = {{"integerValue", 7}};
    // The result is the reason for a refusal, so an empty one means the value was accepted.
    EXPECT_FALSE(normalizeValue(integer));
    EXPECT_EQ(integer, (Json{{"integerValue", "7"}}));
    for (Json bad : {Json{{"integerValue", "7.5"}}, Json{{"stringValue", 1}}, Json::object(),
                     Json{{"stringValue", "a"}, {"booleanValue", true}},
                     Json{{"arrayValue", {{"values", {{{"arrayValue", Json::object()}}}}}}}}) {
        SCOPED_TRACE(bad.dump());
        EXPECT_TRUE(normalizeValue(bad));
    }
}

TEST(TypedValueTest, PlainValuesRoundTrip) {
    const Json plain = {{"n", 3},       {"d", 1.5},         {"s", "x"},           {"b", true},
                        {"z", nullptr}, {"list", {1, "a"}}, {"map", {{"k", "v"}}}};
    EXPECT_EQ(plainFromFields(fieldsFromPlain(plain)), plain);
    // The round trip alone would pass with another integer form; this pins the decimal text.
    EXPECT_EQ(fieldsFromPlain(plain)["n"], (Json{{"integerValue", "3"}}));
}

} // namespace
} // namespace devcloud
