/*
 * Drives the document database over HTTP and checks both its answers and what it holds afterwards:
 * nesting and size limits, update masks, owner rules, queries, cursors and commits. Each test gets
 * a fresh fixture with its own TestCloud, so ids such as events/e1 recur without clashing.
 * Requests go through Documents with the fixture account's token, except where a test uses a bare
 * client to vary the token. Results are read back through the same API or through storedFields on
 * the cloud. The steps of a test share one database, so their order counts: a case may rely on a
 * document that an earlier one created.
 */
#include "devcloud/test_http.h"

#include <functional>
#include <gtest/gtest.h>
#include <optional>

namespace devcloud {
namespace {

using namespace testhttp;

class DocumentsTest : public ::testing::Test {
  protected:
    // The token and the uid come from the same account, so a document made with mine() belongs to
    // the caller that `documents` signs in as.
    DocumentsTest() : documents(cloud, cloud.account().idToken), uid(cloud.account().uid) {}

    // Adds the caller's ownerUid, replacing one already there. mine({}) works too and gives a body
    // with the owner alone.
    Json mine(Json fields) {
        fields["ownerUid"] = str(uid);
        return fields;
    }
    // The last path part of each returned document's name, in the order of the answer, so callers
    // can check ordering as well as content. Entries without a document, such as the single one of
    // an empty result, are skipped.
    std::vector<std::string> ids(const Json& answer) {
        std::vector<std::string> out;
        for (const auto& entry : answer) {
            if (entry.contains("document")) {
                const std::string name = entry["document"]["name"];
                // A name ending in "/documents/events/e1" gives "e1".
                out.push_back(name.substr(name.rfind('/') + 1));
            }
        }
        return out;
    }

    // Must stay declared before `documents` and `uid`: members are initialized in declaration
    // order, and both are built from the cloud's account.
    TestCloud cloud;
    Documents documents;
    std::string uid;
};

// A value whose maps and lists nest `levels` deep: maps, with a list at every third level.
Json nestedValue(int levels) {
    Json value = str("leaf");
    for (int i = 0; i < levels; ++i) {
        // Built from the inside out, so i = 0 is the map right around the leaf. With 20 levels the
        // lists fall at i = 2, 5, 8, 11, 14 and 17, which makes 6 lists and 14 maps; level 21 (i =
        // 20) is a list around the rest. Two maps separate neighbouring lists, so no list directly
        // holds another one.
        value = i % 3 == 2 ? Json{{"arrayValue", {{"values", Json::array({value})}}}}
                           : map({{"a", value}});
    }
    return value;
}

// Joins the one-letter name with dots: 3 segments give "a.a.a". At least one name comes out, even
// for 0.
std::string repeatedPath(int segments) {
    std::string path = "a";
    for (int i = 1; i < segments; ++i) {
        path += ".a";
    }
    return path;
}

// Tries the limit from both sides, and through patch, commit and transform, since each of these
// ways of writing could let a value that is too deep slip in.
TEST_F(DocumentsTest, MapsAndListsNestTwentyLevelsAndNoDeeper) {
    // Commits name a document by its full resource name, while patch and get take the path below
    // the documents root.
    const std::string name =
        "projects/" + cloud.settings().projectId + "/databases/(default)/documents/events/";
    const struct {
        const char* name;
        std::function<httplib::Result()> write;
        bool taken;
    } cases[] = {
        {"patch of 20",
         [&] {
             return documents.patch("events/p20", mine({{"v", nestedValue(20)}}));
         },
         true},
        {"patch of 21",
         [&] {
             return documents.patch("events/p21", mine({{"v", nestedValue(21)}}));
         },
         false},
        {"commit of 21",
         [&] {
             return documents.commit(
                 {{"writes",
                   {{{"update",
                      {{"name", name + "c21"}, {"fields", mine({{"v", nestedValue(21)}})}}}}}}});
         },
         false},
        // A transform's field path makes the maps on its way: 21 names make 20 of them.
        {"transform at 21 names",
         [&] {
             // The update writes only the owner, so the depth comes from the transform alone: 20
             // maps with the incremented integer in the innermost one, just within the limit.
             return documents.commit(
                 {{"writes",
                   {{{"update", {{"name", name + "t21"}, {"fields", mine({})}}},
                     {"updateTransforms",
                      {{{"fieldPath", repeatedPath(21)}, {"increment", integer(1)}}}}}}}});
         },
         true},
        {"transform at 22 names",
         [&] {
             // One name more makes 21 maps. The value being incremented is a plain integer, so a
             // check of the sent values alone would not notice the depth.
             return documents.commit(
                 {{"writes",
                   {{{"update", {{"name", name + "t22"}, {"fields", mine({})}}},
                     {"updateTransforms",
                      {{{"fieldPath", repeatedPath(22)}, {"increment", integer(1)}}}}}}}});
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = c.write();
        // A Result is false when no response arrived at all, and reading the status would then be
        // invalid, so the test stops here.
        ASSERT_TRUE(result);
        if (c.taken) {
            EXPECT_EQ(result->status, 200) << result->body;
        } else {
            EXPECT_EQ(result->status, 400);
            EXPECT_EQ(json(result)["error"]["status"], "INVALID_ARGUMENT") << result->body;
        }
    }
    // Comparing the whole value shows that the deepest allowed nesting is stored and read back
    // unchanged, not just accepted.
    EXPECT_EQ(documents.fields("events/p20")["v"], nestedValue(20));
    // A refused write must leave no document behind, not even the ownerUid that was valid by
    // itself.
    for (const char* refused : {"events/p21", "events/c21", "events/t22"}) {
        EXPECT_EQ(documents.get(refused)->status, 404) << refused;
    }
}

TEST_F(DocumentsTest, DocumentsHoldAtMostOneMebibyteAsTheDatabaseCountsIt) {
    // The database counts each id of the path and each field name as its bytes and one more,
    // 16 bytes for the name, a text as its bytes and one more, and 32 bytes for the document:
    // events/big with ownerUid and blob comes to 75 bytes, the uid and the blob's length.
    const std::size_t room = 1048576 - 75 - uid.size();
    const std::string name =
        "projects/" + cloud.settings().projectId + "/databases/(default)/documents/events/big";
    // Only the length of the blob varies, so one more 'x' makes the document exactly one byte
    // larger.
    const auto fields = [&](std::size_t blob) {
        return mine({{"blob", str(std::string(blob, 'x'))}});
    };
    const auto commit = [&](std::size_t blob) {
        return documents.commit(
            {{"writes", {{{"update", {{"name", name}, {"fields", fields(blob)}}}}}}});
    };
    // The two lambdas have different types, so both are wrapped in the same std::function type to
    // share one list. The refusals must run before the successful patch below, because each round
    // expects events/big to be missing.
    for (const auto& write : {std::function<httplib::Result(std::size_t)>([&](std::size_t blob) {
                                  return documents.patch("events/big", fields(blob));
                              }),
                              std::function<httplib::Result(std::size_t)>(commit)}) {
        const auto over = write(room + 1);
        ASSERT_EQ(over->status, 400);
        // The message gives the counted size, so this also pins the counting itself: room + 1 must
        // come to exactly 1,048,577, written with thousands separators.
        EXPECT_EQ(json(over)["error"]["message"],
                  "Document '" + name +
                      "' cannot be written because its size (1,048,577 bytes) exceeds the maximum "
                      "allowed size of 1,048,576 bytes.");
        EXPECT_EQ(documents.get("events/big")->status, 404);
    }
    // A document of exactly 1,048,576 bytes is still accepted: the limit is inclusive.
    ASSERT_EQ(documents.patch("events/big", fields(room))->status, 200);
    EXPECT_EQ(documents.fields("events/big")["blob"]["stringValue"].get<std::string>().size(),
              room);
}

TEST_F(DocumentsTest, MaskWritesOnlyMaskedFieldsAndRemovesMaskedAbsentOnes) {
    ASSERT_EQ(
        documents
            .patch("events/e1", mine({{"a", integer(1)}, {"b", integer(2)}, {"c", integer(3)}}))
            ->status,
        200);
    // The mask and the body differ on purpose: "a" and "d" are in both, "c" is only in the mask
    // and "x" only in the body. ownerUid is in neither, so the stored one stays and the write
    // keeps its owner.
    const auto result = documents.patch(
        "events/e1", {{"a", integer(10)}, {"d", integer(4)}, {"x", integer(9)}}, {"a", "c", "d"});
    ASSERT_EQ(result->status, 200);
    const Json fields = documents.fields("events/e1");
    EXPECT_EQ(fields["a"], integer(10));
    EXPECT_EQ(fields["b"], integer(2)) << "unmasked fields are kept";
    EXPECT_FALSE(fields.contains("c")) << "a masked field absent from the body is removed";
    EXPECT_EQ(fields["d"], integer(4));
    EXPECT_FALSE(fields.contains("x")) << "a field outside the mask is not written";
    // The patch answers the document as it stands after the merge, including fields such as "b"
    // that the request never mentioned.
    EXPECT_EQ(json(result)["fields"], fields);
}

TEST_F(DocumentsTest, BacktickPathsNameMapEntriesWithTheirEscapes) {
    ASSERT_EQ(documents.patch("events/e1", mine({{"assets", map({{"keep", str("k")}})}}))->status,
              200);
    // These keys hold a hyphen, a backtick and a backslash, which an unquoted field path cannot
    // carry.
    const Json assets = {
        {"id-1", str("one")}, {"we`ird", str("two")}, {"back\\slash", str("three")}};
    // After C++ has read the literals, the paths sent are assets.`we\`ird` and
    // assets.`back\\slash`: inside backticks a backslash escapes a backtick or another backslash.
    // Each path names one map entry, so "keep" must survive although the body's assets map lacks
    // it.
    const auto result =
        documents.patch("events/e1", {{"assets", map(assets)}},
                        {"assets.`id-1`", "assets.`we\\`ird`", "assets.`back\\\\slash`"});
    ASSERT_EQ(result->status, 200) << result->body;
    const Json stored = documents.fields("events/e1")["assets"]["mapValue"]["fields"];
    EXPECT_EQ(stored["keep"], str("k"));
    EXPECT_EQ(stored["id-1"], str("one"));
    EXPECT_EQ(stored["we`ird"], str("two"));
    EXPECT_EQ(stored["back\\slash"], str("three"));

    // In turn: a hyphen outside backticks, a backtick that is never closed, an empty name between
    // dots, a backslash before a character that cannot be escaped, and an empty path.
    for (const char* bad : {"assets.id-1", "assets.`open", "a..b", "assets.`bad\\escape`", ""}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(documents.patch("events/e1", {{"a", integer(1)}}, {bad})->status, 400);
    }
}

// The document is keyed by the caller's uid, so it can be created without an ownerUid field.
TEST_F(DocumentsTest, MaskedPatchOfAMissingDocumentCreatesItWithTheMaskedFields) {
    const auto result = documents.patch(
        "users/" + uid, {{"uid", str(uid)}, {"email", str("a@b.test")}, {"extra", str("x")}},
        {"uid", "email"});
    ASSERT_EQ(result->status, 200);
    const Json fields = documents.fields("users/" + uid);
    // Comparing the whole object shows that "extra", which is outside the mask, was dropped and
    // that nothing was added.
    EXPECT_EQ(fields, (Json{{"uid", str(uid)}, {"email", str("a@b.test")}}));
}

TEST_F(DocumentsTest, OwnerRules) {
    const std::string foreignEvent = "events/theirs";
    // Returns the uid of the other account that owns the seeded document. The cases below use it
    // both as an ownerUid value and as a document id.
    const std::string other = cloud.seedForeignDocument(foreignEvent, {{"eventName", str("T")}});
    struct Case {
        const char* name;
        std::function<httplib::Result()> call;
        int status;
    };
    // The order matters: "create with own ownerUid" makes events/c, which the hand-over, drop and
    // read cases then use. The two refused writes must leave it owned by the caller for the final
    // read to answer 200.
    const std::vector<Case> cases = {
        {"create without ownerUid",
         [&] {
             return documents.patch("events/a", {{"n", integer(1)}});
         },
         403},
        {"create for another owner",
         [&] {
             return documents.patch("events/b", {{"ownerUid", str(other)}});
         },
         403},
        {"create with own ownerUid", [&] { return documents.patch("events/c", mine({})); }, 200},
        {"hand own document to another",
         [&] {
             // The rules look at the owner before and after the write: the caller owns events/c
             // now, but the result would belong to someone else.
             return documents.patch("events/c", {{"ownerUid", str(other)}}, {"ownerUid"});
         },
         403},
        {"drop ownerUid of own document",
         [&] { return documents.patch("events/c", Json::object(), {"ownerUid"}); }, 403},
        {"own uid-keyed document without ownerUid",
         [&] {
             // The id stands in for the owner here. The same body under events/ would be refused,
             // as in the first case.
             return documents.patch("promptSettings/" + uid, {{"x", integer(1)}});
         },
         200},
        {"another's uid-keyed document",
         [&] {
             return documents.patch("users/" + other, {{"x", integer(1)}});
         },
         403},
        {"read another's uid-keyed missing document",
         [&] { return documents.get("users/" + other); }, 403},
        {"read a missing document", [&] { return documents.get("events/none"); }, 404},
        {"read a foreign document", [&] { return documents.get(foreignEvent); }, 403},
        {"write a foreign document",
         [&] {
             return documents.patch(foreignEvent, {{"eventName", str("mine")}}, {"eventName"});
         },
         403},
        {"delete a foreign document", [&] { return documents.remove(foreignEvent); }, 403},
        {"read own document", [&] { return documents.get("events/c"); }, 200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = c.call();
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, c.status) << result->body;
    }
    // Neither the refused patch nor the refused delete touched the document; value() throws if it
    // is gone.
    EXPECT_EQ(cloud.storedFields(foreignEvent).value()["eventName"], str("T"));
}

TEST_F(DocumentsTest, DeleteRemovesTheDocument) {
    ASSERT_EQ(documents.patch("events/e1", mine({}))->status, 200);
    EXPECT_EQ(documents.remove("events/e1")->status, 200);
    EXPECT_EQ(documents.get("events/e1")->status, 404);
    // Looks into the store as well, so a document that get merely hides would still fail the test.
    EXPECT_FALSE(cloud.storedFields("events/e1"));
}

TEST_F(DocumentsTest, GetAnswersTheDocumentShape) {
    // Sends the integer as a JSON number, which is accepted on input but brought to decimal text
    // before it is answered.
    ASSERT_EQ(documents.patch("events/e1", mine({{"n", Json{{"integerValue", 5}}}}))->status, 200);
    const Json document = json(documents.get("events/e1"));
    EXPECT_EQ(document["name"], "projects/" + cloud.settings().projectId +
                                    "/databases/(default)/documents/events/e1");
    EXPECT_EQ(document["fields"]["n"], integer(5)) << "integers travel as decimal text";
    EXPECT_TRUE(document.contains("createTime"));
    EXPECT_TRUE(document.contains("updateTime"));
    // Text that is not an integer, and a value whose kind is unknown, are refused rather than
    // stored as they came.
    EXPECT_EQ(documents.patch("events/e1", {{"n", Json{{"integerValue", "x"}}}})->status, 400);
    EXPECT_EQ(documents.patch("events/e1", {{"n", Json{{"kindless", 1}}}})->status, 400);
}

// Builds one condition in the shape structured queries use. The path may also be "__name__", in
// which case the value has to be a reference.
Json fieldFilter(const char* path, const char* op, Json value) {
    return Json{{"fieldFilter", {{"field", {{"fieldPath", path}}}, {"op", op}, {"value", value}}}};
}

// Takes the operator as text and keeps the filters in the given order, so tests can place the
// owner condition first or last.
Json composite(const char* op, std::initializer_list<Json> filters) {
    Json list = Json::array();
    for (const Json& filter : filters) {
        list.push_back(filter);
    }
    return Json{{"compositeFilter", {{"op", op}, {"filters", list}}}};
}

Json allOf(std::initializer_list<Json> filters) {
    return composite("AND", filters);
}

Json anyOf(std::initializer_list<Json> filters) {
    return composite("OR", filters);
}

TEST_F(DocumentsTest, RunQueryFiltersAndSelectsTheOwnersDocuments) {
    ASSERT_EQ(
        documents
            .patch("events/e1",
                   mine({{"status", str("active")}, {"n", integer(5)}, {"updatedAt", str("t1")}}))
            ->status,
        200);
    ASSERT_EQ(
        documents
            .patch("events/e2",
                   mine({{"status", str("archived")}, {"n", integer(7)}, {"updatedAt", str("t2")}}))
            ->status,
        200);
    // An active event of another account and, below, an active booth of the caller: each would
    // show up if the owner or the collection were ignored.
    cloud.seedForeignDocument("events/e3", {{"status", str("active")}});
    ASSERT_EQ(documents.patch("booths/b1", mine({{"status", str("active")}}))->status, 200);

    const Json owner = fieldFilter("ownerUid", "EQUAL", str(uid));
    const auto from = Json::array({{{"collectionId", "events"}}});
    // The ids are compared in order. Without an orderBy the documents come in name order, so e1
    // precedes e2.
    const struct {
        const char* name;
        Json where;
        std::vector<std::string> ids;
    } cases[] = {
        {"owner", owner, {"e1", "e2"}},
        {"and", allOf({owner, fieldFilter("status", "EQUAL", str("active"))}), {"e1"}},
        {"greater", allOf({fieldFilter("n", "GREATER_THAN", integer(5)), owner}), {"e2"}},
        {"nothing", allOf({owner, fieldFilter("status", "EQUAL", str("gone"))}), {}},
        {"owner in a one-value list",
         fieldFilter("ownerUid", "IN", Json{{"arrayValue", {{"values", {str(uid)}}}}}),
         {"e1", "e2"}},
        {"every branch pinned",
         anyOf({allOf({owner, fieldFilter("n", "EQUAL", integer(5))}),
                allOf({owner, fieldFilter("n", "EQUAL", integer(7))})}),
         {"e1", "e2"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = documents.query({{"from", from}, {"where", c.where}});
        ASSERT_EQ(result->status, 200) << result->body;
        const Json answer = json(result);
        EXPECT_EQ(ids(answer), c.ids);
        // An empty result is not an empty array, so a reader must check for "document" before
        // using an entry.
        if (c.ids.empty()) {
            ASSERT_EQ(answer.size(), 1u) << "an empty result is one entry without a document";
            EXPECT_FALSE(answer[0].contains("document"));
            EXPECT_TRUE(answer[0].contains("readTime"));
        }
    }

    // Selects one field the documents have and one they lack. The missing "assets" is left out of
    // the answer instead of coming back as null, and unselected fields such as ownerUid are gone
    // too.
    const auto selected = json(documents.query(
        {{"from", from},
         {"where", owner},
         {"select", {{"fields", {{{"fieldPath", "updatedAt"}}, {{"fieldPath", "assets"}}}}}}}));
    ASSERT_EQ(selected.size(), 2u);
    EXPECT_EQ(selected[0]["document"]["fields"], (Json{{"updatedAt", str("t1")}}));

    // The owner is pinned, so the unknown operator is the one reason for refusal and the status is
    // 400, not 403.
    EXPECT_EQ(documents
                  .query({{"from", from},
                          {"where", allOf({owner, fieldFilter("n", "ALMOST", integer(1))})}})
                  ->status,
              400);
}

// Rules are not filters: a query that could return another account's documents is refused
// whole, whether or not any such document exists, rather than answered with them left out.
TEST_F(DocumentsTest, AQueryThatDoesNotPinItsCallerAsOwnerIsRefused) {
    const std::string other = cloud.seedForeignDocument("events/theirs", {{"n", integer(1)}});
    ASSERT_EQ(documents.patch("events/mine", mine({{"n", integer(1)}}))->status, 200);
    const Json owner = fieldFilter("ownerUid", "EQUAL", str(uid));
    const std::string root =
        ("projects/" + cloud.settings().projectId + "/databases/(default)/documents");
    // Each query leaves a way to reach a document of another owner. In "owner among others" the
    // caller's uid is in the list but not alone, and in "one branch unpinned" the second half of
    // the OR would match anyone's n = 1.
    const struct {
        const char* name;
        const char* collection;
        Json where;
    } cases[] = {
        {"no filter", "events", nullptr},
        {"another owner", "events", fieldFilter("ownerUid", "EQUAL", str(other))},
        {"no owner condition", "events", fieldFilter("n", "EQUAL", integer(1))},
        {"owner not equal", "events", fieldFilter("ownerUid", "NOT_EQUAL", str(other))},
        {"owner among others", "events",
         fieldFilter("ownerUid", "IN", Json{{"arrayValue", {{"values", {str(uid), str(other)}}}}})},
        {"one branch unpinned", "events", anyOf({owner, fieldFilter("n", "EQUAL", integer(1))})},
        {"a collection nobody has written", "nothingHere", nullptr},
        {"another account's user document", "users",
         fieldFilter("__name__", "EQUAL", Json{{"referenceValue", root + "/users/" + other}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Json query = {{"from", {{{"collectionId", c.collection}}}}};
        // A null filter means the query is sent without a "where" at all, not with a null one.
        if (!c.where.is_null()) {
            query["where"] = c.where;
        }
        const auto result = documents.query(query);
        ASSERT_EQ(result->status, 403) << result->body;
        EXPECT_EQ(json(result)["error"]["status"], "PERMISSION_DENIED");
        EXPECT_EQ(json(result)["error"]["message"], "Missing or insufficient permissions.");
    }

    // A document under users/ is owned through its id, so an EQUAL on its full name pins the
    // caller just as an ownerUid condition does. The document holds only "n", which shows that no
    // owner field is needed.
    ASSERT_EQ(documents.patch("users/" + uid, {{"n", integer(2)}})->status, 200);
    const auto own =
        documents.query({{"from", {{{"collectionId", "users"}}}},
                         {"where", fieldFilter("__name__", "EQUAL",
                                               Json{{"referenceValue", root + "/users/" + uid}})}});
    ASSERT_EQ(own->status, 200) << own->body;
    EXPECT_EQ(ids(json(own)), (std::vector<std::string>{uid}));
}

// Without a token the rules refuse the call (403); a token that is not valid fails the token
// check first (401).
TEST_F(DocumentsTest, ACallWithoutATokenIsRefusedByTheRules) {
    // events/e1 exists and belongs to the account, so get and delete would succeed with its token
    // and the refusals below can only come from the missing or bad one.
    ASSERT_EQ(documents.patch("events/e1", mine({}))->status, 200);
    // A bare client, because `documents` was built with the account's token. Each call gets its
    // headers passed in.
    const auto client = cloud.client();
    const std::string root = documents.root();
    const Json query = {{"structuredQuery",
                         {{"from", {{{"collectionId", "events"}}}},
                          {"where", fieldFilter("ownerUid", "EQUAL", str(uid))}}}};
    const struct {
        const char* name;
        std::function<httplib::Result(const httplib::Headers&)> call;
    } calls[] = {
        {"get", [&](const auto& headers) { return client->Get(root + "/events/e1", headers); }},
        {"patch",
         [&](const auto& headers) {
             return client->Patch(root + "/events/e2", headers, Json{{"fields", mine({})}}.dump(),
                                  "application/json");
         }},
        {"delete",
         [&](const auto& headers) { return client->Delete(root + "/events/e1", headers); }},
        {"query",
         [&](const auto& headers) {
             return client->Post(root + ":runQuery", headers, query.dump(), "application/json");
         }},
    };
    for (const auto& c : calls) {
        SCOPED_TRACE(c.name);
        // No headers at all first, then a token that cannot be verified: the same request must
        // give 403 and then 401.
        const auto tokenless = c.call({});
        ASSERT_TRUE(tokenless);
        EXPECT_EQ(tokenless->status, 403) << tokenless->body;
        EXPECT_EQ(json(tokenless)["error"]["status"], "PERMISSION_DENIED");
        const auto forged = c.call(bearer("not-a-token"));
        ASSERT_TRUE(forged);
        EXPECT_EQ(forged->status, 401) << forged->body;
        EXPECT_EQ(json(forged)["error"]["status"], "UNAUTHENTICATED");
    }
    // Checked in the store after both rounds, since a call could answer with a refusal and still
    // have changed something.
    EXPECT_TRUE(cloud.storedFields("events/e1")) << "nothing was deleted";
    EXPECT_FALSE(cloud.storedFields("events/e2")) << "nothing was written";
}

class NameOrderTest : public DocumentsTest {
  protected:
    // By rank the documents are c and d (1), b and e (2), then a (3). The ties let a test tell
    // whether names decide between equal ranks.
    void SetUp() override {
        // Written out of name order, with ranks that order them differently again.
        const std::pair<const char*, int> documentsAndRanks[] = {
            {"d", 1}, {"a", 3}, {"c", 1}, {"e", 2}, {"b", 2}};
        for (const auto& [id, rank] : documentsAndRanks) {
            // A failed ASSERT in SetUp also keeps the test body from running, so no order is
            // checked against a partly filled collection.
            ASSERT_EQ(documents.patch(std::string("events/") + id, mine({{"rank", integer(rank)}}))
                          ->status,
                      200);
        }
    }
    // The full resource name as a reference value, the form that name cursors and "__name__"
    // filters need.
    Json reference(const std::string& id) const {
        return Json{{"referenceValue",
                     ("projects/" + cloud.settings().projectId + "/databases/(default)/documents") +
                         "/events/" + id}};
    }
    static Json orderBy(const char* field, const char* direction = "ASCENDING") {
        return Json{{"field", {{"fieldPath", field}}}, {"direction", direction}};
    }
    // The ids a query answers; the status must be 200.
    std::vector<std::string> run(Json query) {
        // Sets the collection and the owner condition itself, replacing what the caller passed, so
        // a case only spells out its order, cursors and limits.
        query["from"] = Json::array({{{"collectionId", "events"}}});
        query["where"] = fieldFilter("ownerUid", "EQUAL", str(uid));
        const auto result = documents.query(query);
        // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in
        // a function that returns one.
        EXPECT_EQ(result->status, 200) << result->body;
        return ids(json(result));
    }
};

TEST_F(NameOrderTest, OrderByNameWithLimitAndStartAfterPagesInNameOrder) {
    std::vector<std::string> pages;
    Json cursor;
    // Pages of two over five documents are a b, c d, e and then an empty one, so the fourth round
    // is where the loop should end. The bound also stops it if a cursor fails to advance.
    for (int page = 0; page < 4; ++page) {
        Json query = {{"orderBy", Json::array({orderBy("__name__")})}, {"limit", 2}};
        if (!cursor.is_null()) {
            // With "before" false the page starts after the cursor. With true, the last document
            // of each page would be repeated on the next.
            query["startAt"] = {{"values", Json::array({cursor})}, {"before", false}};
        }
        const auto found = run(query);
        if (found.empty()) {
            break;
        }
        pages.insert(pages.end(), found.begin(), found.end());
        // The cursor is the last document found, not a count, so the next page depends only on
        // that name.
        cursor = reference(found.back());
    }
    EXPECT_EQ(pages, (std::vector<std::string>{"a", "b", "c", "d", "e"}));
}

TEST_F(NameOrderTest, CursorsOffsetAndTheImplicitNameOrder) {
    using Ids = std::vector<std::string>;
    const auto byName = [](const char* direction = "ASCENDING") {
        return Json::array({orderBy("__name__", direction)});
    };
    const auto byRank = [](const char* direction = "ASCENDING") {
        return Json::array({orderBy("rank", direction)});
    };
    // A cursor at the values; `before` absent leaves the database's default (after them).
    const auto at = [](Json values, std::optional<bool> before = std::nullopt) {
        // One value for each ordering field, in the same order; the implicit name may come last.
        Json cursor = {{"values", std::move(values)}};
        if (before) {
            cursor["before"] = *before;
        }
        return cursor;
    };
    // Json::array makes the list of one explicit, since plain braces around a single Json can be
    // taken as a copy of it.
    const auto one = [](Json value) { return Json::array({std::move(value)}); };
    const struct {
        const char* name;
        Json query;
        Ids ids;
    } cases[] = {
        {"ties broken by name", {{"orderBy", byRank()}}, Ids{"c", "d", "b", "e", "a"}},
        {"descending ties by name descending",
         {{"orderBy", byRank("DESCENDING")}},
         Ids{"a", "e", "b", "d", "c"}},
        {"name descending", {{"orderBy", byName("DESCENDING")}}, Ids{"e", "d", "c", "b", "a"}},
        {"startAt (before)",
         {{"orderBy", byName()}, {"startAt", at(one(reference("c")), true)}},
         Ids{"c", "d", "e"}},
        {"startAt without before is after",
         {{"orderBy", byName()}, {"startAt", at(one(reference("c")))}},
         Ids{"d", "e"}},
        {"endAt", {{"orderBy", byName()}, {"endAt", at(one(reference("b")))}}, Ids{"a", "b"}},
        {"endBefore", {{"orderBy", byName()}, {"endAt", at(one(reference("b")), true)}}, Ids{"a"}},
        {"a rank cursor takes its whole tie",
         {{"orderBy", byRank()}, {"startAt", at(one(integer(2)), true)}},
         Ids{"b", "e", "a"}},
        {"a rank and name cursor",
         {{"orderBy", byRank()}, {"startAt", at(Json::array({integer(1), reference("c")}), false)}},
         Ids{"d", "b", "e", "a"}},
        {"offset after the cursor, then limit",
         {{"orderBy", byName()}, {"startAt", at(one(reference("a")))}, {"offset", 1}, {"limit", 2}},
         Ids{"c", "d"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(run(c.query), c.ids);
    }

    // A filter on the name compares names.
    const auto after = documents.query(
        {{"from", {{{"collectionId", "events"}}}},
         {"where", allOf({fieldFilter("ownerUid", "EQUAL", str(uid)),
                          fieldFilter("__name__", "GREATER_THAN", reference("c"))})}});
    ASSERT_EQ(after->status, 200) << after->body;
    EXPECT_EQ(ids(json(after)), (Ids{"d", "e"}));

    // Cursors must match the order they are read in.
    const auto refused = [&](Json query) {
        query["from"] = Json::array({{{"collectionId", "events"}}});
        query["where"] = fieldFilter("ownerUid", "EQUAL", str(uid));
        return documents.query(query)->status;
    };
    // Ordering by rank has the name as its implicit second key, so a cursor may hold two values at
    // most; the third has nothing to match.
    EXPECT_EQ(refused({{"orderBy", {orderBy("rank")}},
                       {"startAt", {{"values", {integer(1), reference("c"), integer(3)}}}}}),
              400);
    // Without an orderBy the cursor is read in name order, where plain text "c" is not a valid
    // position.
    EXPECT_EQ(refused({{"startAt", at(one(str("c")))}}), 400) << "a name cursor is a reference";
    EXPECT_EQ(refused({{"offset", -1}}), 400);
}

TEST_F(DocumentsTest, CommitIncrementsAndStampsTheRequestTime) {
    const std::string path = "promptSettings/" + uid;
    // The mask limits the update to ownerUid. Without it, the second commit would replace the
    // document and drop the revision, and the increment would start over at 1 instead of reaching
    // 2.
    const Json body = {
        {"writes",
         {{{"update",
            {{"name",
              "projects/" + cloud.settings().projectId + "/databases/(default)/documents/" + path},
             {"fields", {{"ownerUid", str(uid)}}}}},
           {"updateMask", {{"fieldPaths", {"ownerUid"}}}},
           {"updateTransforms",
            {{{"fieldPath", "promptLibraryRevision"}, {"increment", {{"integerValue", "1"}}}},
             {{"fieldPath", "promptLibraryUpdatedAt"}, {"setToServerValue", "REQUEST_TIME"}}}}}}}};
    // Taken before the first commit, while `after` follows the second, so the stamp must fall
    // between them. The times are compared as text, which works as long as isoTime writes its
    // parts from year down at fixed widths.
    const std::string before = isoTime(std::chrono::system_clock::now());
    ASSERT_EQ(documents.commit(body)->status, 200);
    // The document did not exist before, so incrementing a missing field counts from 0.
    EXPECT_EQ(documents.fields(path)["promptLibraryRevision"], integer(1));
    const auto second = json(documents.commit(body));
    const std::string after = isoTime(std::chrono::system_clock::now());
    const Json fields = documents.fields(path);
    EXPECT_EQ(fields["promptLibraryRevision"], integer(2));
    EXPECT_EQ(fields["ownerUid"], str(uid));
    const std::string stamped = fields["promptLibraryUpdatedAt"]["timestampValue"];
    EXPECT_LE(before, stamped);
    EXPECT_LE(stamped, after);
    // Transform results follow the order of the transforms, so entry 0 is the increment, and it
    // holds the new value rather than the amount added.
    EXPECT_EQ(second["writeResults"][0]["transformResults"][0], integer(2));
}

TEST_F(DocumentsTest, ACommitWithOneRefusedWriteStoresNothing) {
    cloud.seedForeignDocument("events/theirs");
    const std::string root =
        "projects/" + cloud.settings().projectId + "/databases/(default)/documents/";
    // The permitted write comes first on purpose: if writes were stored one by one, events/mine
    // would already exist when the second is refused. The second body claims the caller as owner,
    // but the stored document's owner decides.
    const Json body = {{"writes",
                        {{{"update", {{"name", root + "events/mine"}, {"fields", mine({})}}}},
                         {{"update", {{"name", root + "events/theirs"}, {"fields", mine({})}}}}}}};
    EXPECT_EQ(documents.commit(body)->status, 403);
    EXPECT_FALSE(cloud.storedFields("events/mine"));
}

} // namespace
} // namespace devcloud
