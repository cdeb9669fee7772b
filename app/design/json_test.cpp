/*
 * Pins the exact texts the JSON layer writes and the way it reads fields back, including how each
 * kind of bad input fails. Most tests compare whole strings, so a change in number layout, key
 * order, escaping or indentation shows up at once. The later ones parse a small object and run the
 * field readers and the integer conversion on it.
 */
#include "app/design/json.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace mivo::design {
namespace {

// The cases sit on both sides of each change of notation: 1e20 and 1e21, 0.000001 and 1.5e-7.
// 9007199254740993 is 2^53 + 1, which a detour through double would round.
TEST(JsonLayer, WritesFloatsWithAPointOrExponentAndIntegersWithout) {
    struct Case {
        Json value;
        const char* text;
    };
    const Case cases[] = {
        {1800.0, "1800.0"},
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {0.1, "0.1"},
        {1799.6, "1799.6"},
        {1.0 / 3.0, "0.3333333333333333"},
        {123456.789, "123456.789"},
        {1e16, "10000000000000000.0"},
        {1e20, "100000000000000000000.0"},
        {1e21, "1e+21"},
        {1.5e300, "1.5e+300"},
        {0.000001, "0.000001"},
        {1.5e-7, "1.5e-7"},
        {5e-324, "5e-324"},
        {-35.7, "-35.7"},
        {1800, "1800"},
        {std::int64_t{-42}, "-42"},
        {std::int64_t{9007199254740993}, "9007199254740993"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(json::dump(c.value), c.text);
    }
}

// Key "z" stands before "a" so that sorted keys would fail, and 1 next to 1.0 shows that the
// number kinds survive.
TEST(JsonLayer, ReadAndWriteKeepsKindsOrderAndText) {
    const std::string text =
        R"({"z":1,"a":1.0,"m":[2.5,3,{"y":null,"b":true}],"s":"Začít \"focení\"\n"})";
    EXPECT_EQ(json::dump(json::parse(text)), text);
}

// The empty object must stay on one line as {}.
TEST(JsonLayer, PrettyFormIndentsByTwo) {
    Json value = Json::object();
    value["a"] = 1.0;
    value["b"] = Json::array({1, 2});
    value["c"] = Json::object();
    EXPECT_EQ(json::dumpPretty(value),
              "{\n  \"a\": 1.0,\n  \"b\": [\n    1,\n    2\n  ],\n  \"c\": {}\n}");
}

TEST(JsonLayer, UndecodableTextIsAFormatErrorOrNone) {
    // Besides empty and cut-off texts this covers a trailing comma and extra text after a complete
    // value; white space around a value is fine, as the last check shows.
    for (const char* text : {"", "  ", "{", "[1,]", "{\"a\":1} x", "nul"}) {
        EXPECT_THROW(json::parse(text), FormatError) << text;
        EXPECT_FALSE(json::tryParse(text).has_value()) << text;
    }
    EXPECT_TRUE(json::tryParse(" [1] ").has_value());
}

TEST(JsonLayer, EscapesWhatJsonRequiresAndNothingElse) {
    Json value = std::string("a\"b\\c/\x01\x1f\t\n\x7f\u00e9\u2028");
    EXPECT_EQ(json::dump(value), "\"a\\\"b\\\\c/\\u0001\\u001f\\t\\n\x7f\u00e9\u2028\"");
}

TEST(JsonLayer, WhatHasNoJsonFormFailsAsFormatError) {
    // In order: a byte that starts no sequence, a sequence cut short, an overlong zero, a
    // surrogate (U+D800), and a code above U+10FFFF after a valid letter.
    for (const char* bytes : {"\xff", "\xc3", "\xc0\x80", "\xed\xa0\x80", "a\xf4\x90\x80\x80"}) {
        EXPECT_THROW(json::dump(Json(std::string(bytes))), FormatError) << bytes;
    }
    EXPECT_THROW(json::dump(Json(std::numeric_limits<double>::infinity())), FormatError);
    EXPECT_THROW(json::dump(Json(std::nan(""))), FormatError);
}

TEST(JsonLayer, FieldReadersTakeDefaultsForAbsentAndNullAndRefuseOtherKinds) {
    const Json object = json::parse(
        R"({"text":"a","number":2.75,"integer":-3,"flag":true,"nothing":null,"list":[]})");
    EXPECT_EQ(json::optionalText(object, "text", "t"), QStringLiteral("a"));
    EXPECT_EQ(json::optionalNumber(object, "number", "t"), 2.75);
    EXPECT_EQ(json::optionalNumber(object, "integer", "t"), -3.0);
    EXPECT_EQ(json::optionalInteger(object, "number", "t"), 2);
    EXPECT_EQ(json::optionalInteger(object, "integer", "t"), -3);
    EXPECT_EQ(json::optionalBool(object, "flag", "t"), true);
    // A key holding null and a missing key must give the same answer from all four readers.
    for (const char* key : {"nothing", "absent"}) {
        EXPECT_FALSE(json::optionalText(object, key, "t"));
        EXPECT_FALSE(json::optionalNumber(object, key, "t"));
        EXPECT_FALSE(json::optionalInteger(object, key, "t"));
        EXPECT_FALSE(json::optionalBool(object, key, "t"));
    }
    EXPECT_THROW(json::optionalText(object, "number", "t"), FormatError);
    EXPECT_THROW(json::optionalNumber(object, "text", "t"), FormatError);
    // A truth value is not taken as a number, nor the integer as a truth value further down.
    EXPECT_THROW(json::optionalNumber(object, "flag", "t"), FormatError);
    EXPECT_THROW(json::optionalInteger(object, "list", "t"), FormatError);
    EXPECT_THROW(json::optionalBool(object, "integer", "t"), FormatError);
}

TEST(JsonLayer, FormatErrorNamesTheKey) {
    const Json object = json::parse(R"({"x":"left"})");
    try {
        json::optionalNumber(object, "x", "print layout element");
        FAIL();
    } catch (const FormatError& error) {
        EXPECT_STREQ(error.what(),
                     "print layout element: \"x\" holds string where a number is expected");
    }
}

TEST(JsonLayer, TruncationGoesTowardZeroAndClampsTo64Bits) {
    struct Case {
        const char* text;
        std::int64_t value;
    };
    // The last two rows arrive as integers and not as doubles, so they cover the unsigned clamp
    // and the exact lower limit.
    const Case cases[] = {
        {"2.9", 2},
        {"-2.9", -2},
        {"-0.5", 0},
        {"1e30", INT64_MAX},
        {"-1e30", INT64_MIN},
        {"18446744073709551615", INT64_MAX},
        {"-9223372036854775808", INT64_MIN},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(json::truncateToInteger(json::parse(c.text)), c.value) << c.text;
    }
}

} // namespace
} // namespace mivo::design
