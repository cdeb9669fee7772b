/*
 * Checks the value codec in both directions. Tables pair plain values with typed JSON, the
 * encoder's output being compared as text and the decoder's as plain values, and a round trip then
 * joins the two. The remaining tests pin down which input is refused and at which step: while
 * decoding, while building a plain value from JSON, or only when the JSON text is written.
 */
#include "app/cloud/firestore_value_codec.h"

#include <chrono>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <stdexcept>

namespace mivo::cloud {

// GoogleTest finds this by argument-dependent lookup when an expectation fails, so it must stand
// in the namespace of PlainValue and not in the unnamed one below.
void PrintTo(const PlainValue& value, std::ostream* out) {
    *out << design::json::dump(value.toJson());
}

namespace {

using design::Json;
using namespace std::chrono;

// The typed text is compared character by character, so it must be compact and have its keys in
// the order the encoder writes them.
struct EncodeCase {
    const char* name;
    PlainValue plain;
    const char* typed; // JSON text
};

// 1709211909 seconds after the epoch is 13:05:09 UTC on the leap day 2024-02-29, and the last
// three digits are the milliseconds. kMicros is the same moment plus 456 microseconds, which
// forces the longer form.
const DateTime kMillis = DateTime(milliseconds(1709211909123));
const DateTime kMicros = DateTime(microseconds(1709211909123456));

TEST(FirestoreValueCodecTest, EncodesEachKindOfPlainValue) {
    const EncodeCase cases[] = {
        {"none", PlainValue(), R"({"nullValue":null})"},
        {"true", true, R"({"booleanValue":true})"},
        {"integer travels as text", 5, R"({"integerValue":"5"})"},
        {"largest integer", std::numeric_limits<std::int64_t>::max(),
         R"({"integerValue":"9223372036854775807"})"},
        {"negative integer", -12, R"({"integerValue":"-12"})"},
        {"integral double keeps its point", 2.0, R"({"doubleValue":2.0})"},
        {"double", 0.25, R"({"doubleValue":0.25})"},
        {"text", QStringLiteral("Žluťoučký"), R"({"stringValue":"Žluťoučký"})"},
        {"date-time in milliseconds", kMillis, R"({"timestampValue":"2024-02-29T13:05:09.123Z"})"},
        {"date-time with microseconds", kMicros,
         R"({"timestampValue":"2024-02-29T13:05:09.123456Z"})"},
        {"list", PlainList{1, "a", PlainValue()},
         R"({"arrayValue":{"values":[{"integerValue":"1"},{"stringValue":"a"},{"nullValue":null}]}})"},
        {"empty list", PlainList{}, R"({"arrayValue":{"values":[]}})"},
        {"map keeps its order", PlainMap{{"z", 1}, {"a", PlainMap{{"in", false}}}},
         R"({"mapValue":{"fields":{"z":{"integerValue":"1"},"a":{"mapValue":{"fields":{"in":{"booleanValue":false}}}}}}})"},
    };
    for (const auto& row : cases) {
        // Comparing text and not parsed JSON is what makes the point in 2.0 count, since as JSON
        // numbers 2 and 2.0 are equal.
        EXPECT_EQ(design::json::dump(firestoreValueFromPlain(row.plain)), row.typed) << row.name;
    }
}

// In the expected column PlainValue() is none, while QString() is an empty text; the null text and
// null timestamp rows expect the latter.
struct DecodeCase {
    const char* name;
    const char* typed; // JSON text
    PlainValue plain;
};

TEST(FirestoreValueCodecTest, DecodesTypedValuesByTheFirstKindThatMatches) {
    // The nullValue row shows that this key counts by its presence alone: it holds "x", yet the
    // stringValue beside it is not read. The booleanValue row shows the opposite rule, as "yes" is
    // no boolean and the search goes on until nothing matches.
    const DecodeCase cases[] = {
        {"not an object", "7", PlainValue()},
        {"empty object", "{}", PlainValue()},
        {"null value", R"({"nullValue":null})", PlainValue()},
        {"null wins over what follows", R"({"nullValue":"x","stringValue":"a"})", PlainValue()},
        {"boolean", R"({"booleanValue":true})", true},
        {"boolean of another kind falls through", R"({"booleanValue":"yes"})", PlainValue()},
        {"integer text", R"({"integerValue":"-42"})", -42},
        {"integer as a number", R"({"integerValue":7})", 7},
        {"integer that does not parse", R"({"integerValue":"x"})", 0},
        {"integer with trailing junk", R"({"integerValue":"12ab"})", 0},
        {"integral double", R"({"doubleValue":2})", 2.0},
        {"double", R"({"doubleValue":0.5})", 0.5},
        {"double as text (NaN)", R"({"doubleValue":"NaN"})", PlainValue()},
        {"text", R"({"stringValue":"a b"})", QStringLiteral("a b")},
        {"null text", R"({"stringValue":null})", QString()},
        {"timestamp stays text", R"({"timestampValue":"2024-02-29T13:05:09.123Z"})",
         QStringLiteral("2024-02-29T13:05:09.123Z")},
        {"null timestamp", R"({"timestampValue":null})", QString()},
        {"list", R"({"arrayValue":{"values":[{"integerValue":"1"},{"booleanValue":false}]}})",
         PlainList{1, false}},
        {"list without values", R"({"arrayValue":{}})", PlainList{}},
        {"list whose values are no list", R"({"arrayValue":{"values":3}})", PlainList{}},
        {"list that is no object", R"({"arrayValue":[]})", PlainValue()},
        {"map", R"({"mapValue":{"fields":{"b":{"stringValue":"x"},"a":{}}}})",
         PlainMap{{"b", "x"}, {"a", PlainValue()}}},
        {"map without fields", R"({"mapValue":{}})", PlainMap{}},
        {"unknown kind", R"({"geoPointValue":{"latitude":1}})", PlainValue()},
    };
    for (const auto& row : cases) {
        EXPECT_EQ(plainValueFromFirestore(Json::parse(row.typed)), row.plain) << row.name;
    }
}

TEST(FirestoreValueCodecTest, ValuesReadBackAsWrittenExceptDateTimes) {
    const PlainMap written{{"n", 5},          {"d", 1.5},
                           {"t", "x"},        {"b", true},
                           {"none", nullptr}, {"list", PlainList{PlainMap{{"k", -1}}}},
                           {"when", kMillis}};
    // Goes out and back through the two map functions, so nested lists and maps are covered by the
    // same trip.
    const PlainMap read = mapFromFirestoreFields(firestoreFieldsFromMap(written));
    PlainMap expected = written;
    // The decoder doesn't parse timestamps, so the one expected difference is the date-time turned
    // into its text.
    expected.set("when", QStringLiteral("2024-02-29T13:05:09.123Z"));
    EXPECT_EQ(read, expected);
    // The keys are compared on their own as well, to pin their order.
    EXPECT_EQ(read.keys(), written.keys());
}

TEST(FirestoreValueCodecTest, TextKindsHoldingAnotherKindAreBadData) {
    // A number and an empty array are neither text nor null, which is the one mismatch the decoder
    // reports and doesn't turn into none.
    for (const char* typed : {R"({"stringValue":5})", R"({"timestampValue":[]})"}) {
        EXPECT_THROW(plainValueFromFirestore(Json::parse(typed)), design::FormatError) << typed;
    }
    // No level of the recursion catches the error, so one bad text ends the reading of the whole
    // document and no partial map comes back.
    EXPECT_THROW(mapFromFirestoreFields(
                     Json::parse(R"({"a":{"mapValue":{"fields":{"s":{"stringValue":true}}}}})")),
                 design::FormatError)
        << "also deep inside a map";
    EXPECT_EQ(mapFromFirestoreFields(Json::array()), PlainMap()) << "fields that are no object";
}

TEST(FirestoreValueCodecTest, JsonWithoutAPlainFormIsRefused) {
    // The largest unsigned 64-bit number doesn't fit the signed integer of a plain value. The
    // array case shows that elements are checked too, not just the outermost value.
    const Json cases[] = {Json::binary({1, 2}), Json(std::numeric_limits<std::uint64_t>::max()),
                          Json::array({Json::binary({3})})};
    for (const auto& json : cases) {
        // Caught by hand because the message is examined as well as the type. ADD_FAILURE doesn't
        // leave the loop, so the remaining cases still run.
        try {
            PlainValue::fromJson(json);
            ADD_FAILURE() << "accepted " << json.type_name();
        } catch (const std::invalid_argument& error) {
            // rfind with position 0 can match only at the very start, so this tests for a prefix.
            EXPECT_EQ(std::string(error.what()).rfind("Unsupported Firestore value: ", 0), 0u)
                << error.what();
        }
    }
    // The counterpart to the refusals: each ordinary JSON kind is accepted, null becoming none.
    EXPECT_EQ(PlainValue::fromJson(Json::parse(R"({"a":[1,2.5,"x",null,true]})")),
              (PlainMap{{"a", PlainList{1, 2.5, "x", nullptr, true}}}));
}

TEST(FirestoreValueCodecTest, ANonFiniteDoubleCannotBeWrittenAsJson) {
    // Encoding accepts NaN without complaint; the error comes only when the JSON is turned into
    // text, so callers must expect it there.
    const Json typed = firestoreValueFromPlain(std::nan(""));
    EXPECT_THROW(design::json::dump(typed), design::FormatError);
}

} // namespace
} // namespace mivo::cloud
