#include "app/cloud/prompt_document.h"
#include "app/cloud/sync_index_queries.h"

#include <gtest/gtest.h>

namespace mivo::cloud {
namespace {

QString qs(const char* text) {
    return QString::fromUtf8(text);
}

QStringList keysOf(const PlainMap& map) {
    QStringList keys;
    for (const QString& key : map.keys()) {
        keys.append(key);
    }
    return keys;
}

PromptLibrarySyncRecord sampleRecord() {
    PromptLibrarySyncRecord record;
    storage::PromptLibraryEntry& e = record.entry;
    e.id = qs("p1");
    e.name = qs("Comic");
    e.prompt = qs("draw as comic");
    e.useSimplePrompt = false;
    e.position = 4;
    e.builtInKey = qs("bk");
    e.referenceUrl = qs("https://x/ref.jpg");
    e.referenceObjectPath = qs("refs/ref.jpg");
    e.referenceHash = qs("h1");
    e.previewStatus = qs("done");
    e.previewUrl = qs("https://x/prev.jpg");
    e.previewPromptHash = qs("h2");
    e.previewError = qs("none");
    e.sourcePublicPromptId = qs("pub1");
    e.sourcePublicVersion = 3;
    e.importedAt = qs("2024-01-02T00:00:00.000Z");
    e.sourceEditedAt = qs("2024-01-03T00:00:00.000Z");
    record.deletedAt = qs("2024-01-04T00:00:00.000Z");
    record.createdAt = qs("2024-01-01T00:00:00.000Z");
    record.updatedAt = qs("2024-01-05T00:00:00.000Z");
    record.syncDirty = true;
    return record;
}

TEST(PromptDocumentTest, AnEncodedStyleDecodesToTheSameRecord) {
    const PromptLibrarySyncRecord record = sampleRecord();
    const PlainMap fields = encodePromptDoc(record, qs("b1"), true, qs("op@x"), qs("u1"));
    PromptLibrarySyncRecord expected = record;
    expected.syncDirty = false;
    expected.remoteUpdatedAt = qs("remote");
    EXPECT_EQ(decodePromptDoc(qs("p1"), fields, qs("remote")), expected);
}

TEST(PromptDocumentTest, AbsentFieldsReadAsTheirDefaultsAndEmptyTimesAreWrittenAsNull) {
    const PromptLibrarySyncRecord empty = decodePromptDoc(qs("p9"), {{"position", 2.0}}, {});
    EXPECT_EQ(empty.entry.id, qs("p9"));
    EXPECT_TRUE(empty.entry.useSimplePrompt);
    EXPECT_EQ(empty.entry.position, 0);
    EXPECT_EQ(empty.entry.importedAt, QString());
    EXPECT_EQ(empty.deletedAt, QString());

    PromptLibrarySyncRecord record = sampleRecord();
    record.entry.sourceEditedAt.clear();
    record.entry.importedAt.clear();
    record.deletedAt.clear();
    const PlainMap fields = encodePromptDoc(record, qs("b1"), false, {}, {});
    for (const char* key : {"sourceEditedAt", "importedAt", "deletedAt"}) {
        ASSERT_TRUE(fields.contains(qs(key))) << key;
        EXPECT_TRUE(fields.find(qs(key))->isNone()) << key;
    }
}

TEST(PromptDocumentTest, APushWritesExactlyItsMaskAndACreationAddsTheOwner) {
    const PromptLibrarySyncRecord record = sampleRecord();
    EXPECT_EQ(promptPushMask().size(), 21);
    EXPECT_EQ(keysOf(encodePromptDoc(record, qs("b1"), false, qs("op@x"), qs("u1"))),
              promptPushMask());
    EXPECT_EQ(keysOf(encodePromptDoc(record, qs("b1"), true, qs("op@x"), qs("u1"))),
              (promptPushMask() +
               QStringList{qs("ownerUid"), qs("createdByEmail"), qs("createdAt"), qs("source")}));
    EXPECT_EQ(newPromptDocumentId(qs("u1"), qs("p1")), qs("u1__p1"));
}

TEST(PromptDocumentTest, SettingsReadTheRevisionOnlyAsAnInteger) {
    const std::pair<PlainValue, std::optional<std::int64_t>> cases[] = {
        {7, 7}, {7.0, std::nullopt}, {"7", std::nullopt}, {PlainValue(), std::nullopt}};
    for (const auto& [value, expected] : cases) {
        EXPECT_EQ(decodePromptSettings({{"promptLibraryRevision", value}}).promptLibraryRevision,
                  expected);
    }
    EXPECT_EQ(decodePromptSettings({{"referenceUrl", "u"}, {"updatedAt", 5}}),
              (PromptSettingsDocument{std::nullopt, {}, qs("u"), {}, {}}));
}

TEST(PromptDocumentTest, TheReferenceWriteMasksExactlyWhatItWrites) {
    const PlainMap fields = encodePromptReferenceSettings(
        {qs("url"), qs("path"), qs("hash"), qs("t")}, qs("b1"), qs("u1"));
    EXPECT_EQ(keysOf(fields),
              (QStringList{qs("ownerUid"), qs("referenceUrl"), qs("referenceObjectPath"),
                           qs("referenceHash"), qs("updatedAt"), qs("updatedBy")}));
    EXPECT_EQ(promptReferenceSettingsMask(fields), keysOf(fields));
    EXPECT_EQ(*fields.find(qs("updatedBy")), PlainValue("booth:b1"));
}

TEST(SyncIndexTest, QueriesFilterOnTheOwnerAndSelectTheirFields) {
    EXPECT_EQ(eventIndexQuery(qs("u1")), design::json::parse(R"({
        "from": [{"collectionId": "events"}],
        "where": {"fieldFilter": {"field": {"fieldPath": "ownerUid"}, "op": "EQUAL",
                                  "value": {"stringValue": "u1"}}},
        "select": {"fields": [{"fieldPath": "updatedAt"}, {"fieldPath": "deletedAt"},
                              {"fieldPath": "assets"}]}})"));
    EXPECT_EQ(promptIndexQuery(qs("u1"))["select"], design::json::parse(R"(
        {"fields": [{"fieldPath": "updatedAt"}, {"fieldPath": "promptId"}]})"));
    EXPECT_EQ(promptIndexQuery(qs("u1"))["from"][0]["collectionId"], "promptLibraries");
}

TEST(SyncIndexTest, IndexRecordsReadTextsAndFallBack) {
    const EventIndex events = eventIndexFrom({
        {{{"updatedAt", "t1"}, {"deletedAt", 3}}, qs("e1")},
        {{{"assets", PlainMap{{"a", PlainMap{}}}}, {"deletedAt", "t0"}}, qs("e2")},
    });
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(*events.find(qs("e1")), (EventIndexRecord{qs("{}"), {}, qs("t1")}));
    EXPECT_EQ(*events.find(qs("e2")), (EventIndexRecord{qs(R"({"a":{}})"), qs("t0"), {}}));

    const PromptIndex prompts = promptIndexFrom({
        {{{"promptId", "p1"}, {"updatedAt", "t1"}}, qs("u1__p1")},
        {{{"promptId", ""}, {"updatedAt", 1}}, qs("legacy")},
        {{{"promptId", 4}}, qs("odd")},
    });
    ASSERT_EQ(prompts.size(), 3u);
    EXPECT_EQ(prompts.entries()[0].first, qs("p1"));
    EXPECT_EQ(prompts.entries()[0].second, (PromptIndexRecord{qs("u1__p1"), qs("t1")}));
    EXPECT_EQ(prompts.entries()[1].first, qs("legacy"));
    EXPECT_EQ(prompts.entries()[1].second.updatedAt, QString());
    EXPECT_EQ(prompts.entries()[2].first, qs("odd"));
}

} // namespace
} // namespace mivo::cloud
