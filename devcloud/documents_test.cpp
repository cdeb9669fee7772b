#include "devcloud/test_http.h"

#include <functional>
#include <gtest/gtest.h>

namespace devcloud {
namespace {

using namespace testhttp;

class DocumentsTest : public ::testing::Test {
  protected:
    DocumentsTest() : documents(cloud, cloud.account().idToken), uid(cloud.account().uid) {}

    Json mine(Json fields) {
        fields["ownerUid"] = str(uid);
        return fields;
    }
    std::vector<std::string> ids(const Json& answer) {
        std::vector<std::string> out;
        for (const auto& entry : answer) {
            if (entry.contains("document")) {
                const std::string name = entry["document"]["name"];
                out.push_back(name.substr(name.rfind('/') + 1));
            }
        }
        return out;
    }

    TestCloud cloud;
    Documents documents;
    std::string uid;
};

// A value whose maps and lists nest `levels` deep: maps, with a list at every third level.
Json nestedValue(int levels) {
    Json value = str("leaf");
    for (int i = 0; i < levels; ++i) {
        value = i % 3 == 2 ? Json{{"arrayValue", {{"values", Json::array({value})}}}}
                           : map({{"a", value}});
    }
    return value;
}

std::string repeatedPath(int segments) {
    std::string path = "a";
    for (int i = 1; i < segments; ++i) {
        path += ".a";
    }
    return path;
}

TEST_F(DocumentsTest, MapsAndListsNestTwentyLevelsAndNoDeeper) {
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
             return documents.commit(
                 {{"writes",
                   {{{"update", {{"name", name + "t21"}, {"fields", mine({})}}},
                     {"updateTransforms",
                      {{{"fieldPath", repeatedPath(21)}, {"increment", integer(1)}}}}}}}});
         },
         true},
        {"transform at 22 names",
         [&] {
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
        ASSERT_TRUE(result);
        if (c.taken) {
            EXPECT_EQ(result->status, 200) << result->body;
        } else {
            EXPECT_EQ(result->status, 400);
            EXPECT_EQ(json(result)["error"]["status"], "INVALID_ARGUMENT") << result->body;
        }
    }
    EXPECT_EQ(documents.fields("events/p20")["v"], nestedValue(20));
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
    const auto fields = [&](std::size_t blob) {
        return mine({{"blob", str(std::string(blob, 'x'))}});
    };
    const auto commit = [&](std::size_t blob) {
        return documents.commit(
            {{"writes", {{{"update", {{"name", name}, {"fields", fields(blob)}}}}}}});
    };
    for (const auto& write : {std::function<httplib::Result(std::size_t)>([&](std::size_t blob) {
                                  return documents.patch("events/big", fields(blob));
                              }),
                              std::function<httplib::Result(std::size_t)>(commit)}) {
        const auto over = write(room + 1);
        ASSERT_EQ(over->status, 400);
        EXPECT_EQ(json(over)["error"]["message"],
                  "Document '" + name +
                      "' cannot be written because its size (1,048,577 bytes) exceeds the maximum "
                      "allowed size of 1,048,576 bytes.");
        EXPECT_EQ(documents.get("events/big")->status, 404);
    }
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
    const auto result = documents.patch(
        "events/e1", {{"a", integer(10)}, {"d", integer(4)}, {"x", integer(9)}}, {"a", "c", "d"});
    ASSERT_EQ(result->status, 200);
    const Json fields = documents.fields("events/e1");
    EXPECT_EQ(fields["a"], integer(10));
    EXPECT_EQ(fields["b"], integer(2)) << "unmasked fields are kept";
    EXPECT_FALSE(fields.contains("c")) << "a masked field absent from the body is removed";
    EXPECT_EQ(fields["d"], integer(4));
    EXPECT_FALSE(fields.contains("x")) << "a field outside the mask is not written";
    EXPECT_EQ(json(result)["fields"], fields);
}

TEST_F(DocumentsTest, BacktickPathsNameMapEntriesWithTheirEscapes) {
    ASSERT_EQ(documents.patch("events/e1", mine({{"assets", map({{"keep", str("k")}})}}))->status,
              200);
    const Json assets = {
        {"id-1", str("one")}, {"we`ird", str("two")}, {"back\\slash", str("three")}};
    const auto result =
        documents.patch("events/e1", {{"assets", map(assets)}},
                        {"assets.`id-1`", "assets.`we\\`ird`", "assets.`back\\\\slash`"});
    ASSERT_EQ(result->status, 200) << result->body;
    const Json stored = documents.fields("events/e1")["assets"]["mapValue"]["fields"];
    EXPECT_EQ(stored["keep"], str("k"));
    EXPECT_EQ(stored["id-1"], str("one"));
    EXPECT_EQ(stored["we`ird"], str("two"));
    EXPECT_EQ(stored["back\\slash"], str("three"));

    for (const char* bad : {"assets.id-1", "assets.`open", "a..b", "assets.`bad\\escape`", ""}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(documents.patch("events/e1", {{"a", integer(1)}}, {bad})->status, 400);
    }
}

TEST_F(DocumentsTest, MaskedPatchOfAMissingDocumentCreatesItWithTheMaskedFields) {
    const auto result = documents.patch(
        "users/" + uid, {{"uid", str(uid)}, {"email", str("a@b.test")}, {"extra", str("x")}},
        {"uid", "email"});
    ASSERT_EQ(result->status, 200);
    const Json fields = documents.fields("users/" + uid);
    EXPECT_EQ(fields, (Json{{"uid", str(uid)}, {"email", str("a@b.test")}}));
}

TEST_F(DocumentsTest, OwnerRules) {
    const std::string foreignEvent = "events/theirs";
    const std::string other = cloud.seedForeignDocument(foreignEvent, {{"eventName", str("T")}});
    struct Case {
        const char* name;
        std::function<httplib::Result()> call;
        int status;
    };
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
             return documents.patch("events/c", {{"ownerUid", str(other)}}, {"ownerUid"});
         },
         403},
        {"drop ownerUid of own document",
         [&] { return documents.patch("events/c", Json::object(), {"ownerUid"}); }, 403},
        {"own uid-keyed document without ownerUid",
         [&] {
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
    EXPECT_EQ(cloud.storedFields(foreignEvent).value()["eventName"], str("T"));
}

TEST_F(DocumentsTest, DeleteRemovesTheDocument) {
    ASSERT_EQ(documents.patch("events/e1", mine({}))->status, 200);
    EXPECT_EQ(documents.remove("events/e1")->status, 200);
    EXPECT_EQ(documents.get("events/e1")->status, 404);
    EXPECT_FALSE(cloud.storedFields("events/e1"));
}

TEST_F(DocumentsTest, GetAnswersTheDocumentShape) {
    ASSERT_EQ(documents.patch("events/e1", mine({{"n", Json{{"integerValue", 5}}}}))->status, 200);
    const Json document = json(documents.get("events/e1"));
    EXPECT_EQ(document["name"], "projects/" + cloud.settings().projectId +
                                    "/databases/(default)/documents/events/e1");
    EXPECT_EQ(document["fields"]["n"], integer(5)) << "integers travel as decimal text";
    EXPECT_TRUE(document.contains("createTime"));
    EXPECT_TRUE(document.contains("updateTime"));
    EXPECT_EQ(documents.patch("events/e1", {{"n", Json{{"integerValue", "x"}}}})->status, 400);
    EXPECT_EQ(documents.patch("events/e1", {{"n", Json{{"kindless", 1}}}})->status, 400);
}

TEST_F(DocumentsTest, RunQueryFiltersSelectsAndSeesOnlyOwnDocuments) {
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
    cloud.seedForeignDocument("events/e3", {{"status", str("active")}});
    ASSERT_EQ(documents.patch("booths/b1", mine({{"status", str("active")}}))->status, 200);

    const auto field = [](const char* path, const char* op, Json value) {
        return Json{
            {"fieldFilter", {{"field", {{"fieldPath", path}}}, {"op", op}, {"value", value}}}};
    };
    const auto from = Json::array({{{"collectionId", "events"}}});
    const struct {
        const char* name;
        Json query;
        std::vector<std::string> ids;
    } cases[] = {
        {"owner", {{"from", from}, {"where", field("ownerUid", "EQUAL", str(uid))}}, {"e1", "e2"}},
        {"no filter", {{"from", from}}, {"e1", "e2"}},
        {"and",
         {{"from", from},
          {"where",
           {{"compositeFilter",
             {{"op", "AND"},
              {"filters",
               {field("ownerUid", "EQUAL", str(uid)),
                field("status", "EQUAL", str("active"))}}}}}}},
         {"e1"}},
        {"greater", {{"from", from}, {"where", field("n", "GREATER_THAN", integer(5))}}, {"e2"}},
        {"nothing", {{"from", from}, {"where", field("status", "EQUAL", str("gone"))}}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = documents.query(c.query);
        ASSERT_EQ(result->status, 200) << result->body;
        const Json answer = json(result);
        EXPECT_EQ(ids(answer), c.ids);
        if (c.ids.empty()) {
            ASSERT_EQ(answer.size(), 1u) << "an empty result is one entry without a document";
            EXPECT_FALSE(answer[0].contains("document"));
            EXPECT_TRUE(answer[0].contains("readTime"));
        }
    }

    const auto selected = json(documents.query(
        {{"from", from},
         {"where", field("ownerUid", "EQUAL", str(uid))},
         {"select", {{"fields", {{{"fieldPath", "updatedAt"}}, {{"fieldPath", "assets"}}}}}}}));
    ASSERT_EQ(selected.size(), 2u);
    EXPECT_EQ(selected[0]["document"]["fields"], (Json{{"updatedAt", str("t1")}}));

    EXPECT_EQ(
        documents.query({{"from", from}, {"where", field("n", "ALMOST", integer(1))}})->status,
        400);
}

TEST_F(DocumentsTest, CommitIncrementsAndStampsTheRequestTime) {
    const std::string path = "promptSettings/" + uid;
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
    const std::string before = isoTime(std::chrono::system_clock::now());
    ASSERT_EQ(documents.commit(body)->status, 200);
    EXPECT_EQ(documents.fields(path)["promptLibraryRevision"], integer(1));
    const auto second = json(documents.commit(body));
    const std::string after = isoTime(std::chrono::system_clock::now());
    const Json fields = documents.fields(path);
    EXPECT_EQ(fields["promptLibraryRevision"], integer(2));
    EXPECT_EQ(fields["ownerUid"], str(uid));
    const std::string stamped = fields["promptLibraryUpdatedAt"]["timestampValue"];
    EXPECT_LE(before, stamped);
    EXPECT_LE(stamped, after);
    EXPECT_EQ(second["writeResults"][0]["transformResults"][0], integer(2));
}

TEST_F(DocumentsTest, ACommitWithOneRefusedWriteStoresNothing) {
    cloud.seedForeignDocument("events/theirs");
    const std::string root =
        "projects/" + cloud.settings().projectId + "/databases/(default)/documents/";
    const Json body = {{"writes",
                        {{{"update", {{"name", root + "events/mine"}, {"fields", mine({})}}}},
                         {{"update", {{"name", root + "events/theirs"}, {"fields", mine({})}}}}}}};
    EXPECT_EQ(documents.commit(body)->status, 403);
    EXPECT_FALSE(cloud.storedFields("events/mine"));
}

} // namespace
} // namespace devcloud
