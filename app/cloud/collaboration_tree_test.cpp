/*
 * Checks how stream events and slash paths change a JSON tree by comparing the whole tree with the
 * expected one, so an unwanted change beside the target fails too. One parameterized test runs a
 * table of cases, and a separate test covers paths with empty parts.
 */
#include "app/cloud/collaboration_tree.h"

#include <gtest/gtest.h>

namespace mivo::cloud::collaboration {
namespace {

using design::Json;

Json parse(const char* text) {
    return design::json::parse(text);
}

// The trees and messages stay plain text here and are parsed when a test runs, not when the table
// is built.
struct ApplyCase {
    // Becomes part of the test's name, so it must be unique in the table and made of letters,
    // digits or underscores.
    const char* name;
    const char* before;
    const char* event; // the stream event's name
    const char* message;
    const char* after;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ApplyCase. Without it a failure would show a generic dump of the struct.
void PrintTo(const ApplyCase& c, std::ostream* out) {
    *out << c.name;
}

class ApplyStreamEventTest : public ::testing::TestWithParam<ApplyCase> {};

TEST_P(ApplyStreamEventTest, ChangesTheLocalCopy) {
    const ApplyCase& c = GetParam();
    Json tree = parse(c.before);
    applyStreamEvent(tree, QString::fromLatin1(c.event), parse(c.message));
    EXPECT_EQ(tree, parse(c.after)) << tree.dump();
}

// In the root patch with slash keys, "/" and "state/layout" join to "//state/layout"; the empty
// parts drop out, so the layout changes and the screen beside it stays. The last two cases reach
// the put branch by different ways: "merge" is not "patch", and 7 is not an object whose members
// could be set.
INSTANTIATE_TEST_SUITE_P(
    Table, ApplyStreamEventTest,
    ::testing::Values(
        ApplyCase{
            "PutBelowReplacesTheMember",
            R"({"state":{"layout":{"value":"old"},"screen":{"value":"s"}}})", "put",
            R"({"path":"/state/layout","data":{"value":"new","actorId":"b","updatedAt":2}})",
            R"({"state":{"layout":{"value":"new","actorId":"b","updatedAt":2},"screen":{"value":"s"}}})"},
        ApplyCase{"PutBelowMakesTheObjectsOnTheWay", R"({"state":"not an object"})", "put",
                  R"({"path":"/state/details/eventName","data":{"value":"Gala"}})",
                  R"({"state":{"details":{"eventName":{"value":"Gala"}}}})"},
        ApplyCase{"PutNullBelowRemoves", R"({"leases":{"layout":{"actorId":"a"}}})", "put",
                  R"({"path":"/leases/layout","data":null})", R"({"leases":{}})"},
        ApplyCase{"PatchBelowSetsAndRemovesMembers", R"({"state":{"b":2,"c":3}})", "patch",
                  R"({"path":"/state","data":{"a":1,"b":null}})", R"({"state":{"c":3,"a":1}})"},
        ApplyCase{
            "PatchAtRootNestsSlashKeys",
            R"({"ownerUid":"u","state":{"layout":{"value":"old"},"screen":{"value":"s"}}})",
            "patch",
            R"({"path":"/","data":{"state/layout":{"value":"L"},"state/details/eventName":{"value":"N"}}})",
            R"({"ownerUid":"u","state":{"layout":{"value":"L"},"screen":{"value":"s"},"details":{"eventName":{"value":"N"}}}})"},
        ApplyCase{"PatchAtRootWithPlainKeys", R"({"ownerUid":"u","protocolVersion":1})", "patch",
                  R"({"path":"/","data":{"protocolVersion":2,"ownerUid":null}})",
                  R"({"protocolVersion":2})"},
        ApplyCase{"PutAtRootReplacesEverything", R"({"a":1})", "put",
                  R"({"path":"/","data":{"ownerUid":"u","state":{}}})",
                  R"({"ownerUid":"u","state":{}})"},
        ApplyCase{"PutAtRootWithoutPath", R"({"a":1})", "put", R"({"data":{"b":2}})", R"({"b":2})"},
        ApplyCase{"PutNullAtRootEmpties", R"({"a":1})", "put", R"({"path":"/","data":null})",
                  R"({})"},
        ApplyCase{"PutOfAPlainValueAtRootChangesNothing", R"({"a":1})", "put",
                  R"({"path":"/","data":5})", R"({"a":1})"},
        ApplyCase{"AnyOtherNameIsAPut", R"({"state":{"a":{"x":1}}})", "merge",
                  R"({"path":"/state/a","data":{"y":2}})", R"({"state":{"a":{"y":2}}})"},
        ApplyCase{"PatchWithPlainValueIsAPut", R"({"state":{"a":1}})", "patch",
                  R"({"path":"/state/a","data":7})", R"({"state":{"a":7}})"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SetPathTest, EmptyPartsAreDroppedAndNoPartsChangeNothing) {
    Json tree = parse(R"({"a":{"b":1}})");
    // "//a///c/" comes down to the parts a and c, so the 2 lands beside b. "///" has no parts, so
    // the 3 below is written nowhere.
    setPath(tree, QStringLiteral("//a///c/"), 2);
    EXPECT_EQ(tree, parse(R"({"a":{"b":1,"c":2}})"));
    setPath(tree, QStringLiteral("///"), 3);
    EXPECT_EQ(tree, parse(R"({"a":{"b":1,"c":2}})"));
}

} // namespace
} // namespace mivo::cloud::collaboration
