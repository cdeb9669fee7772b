/*
 * Checks the style and settings conversions together with the index queries and index readers, on
 * values built in memory. The sample record gives its fields distinct values that differ from the
 * decoder's defaults, so a dropped or swapped field shows up when a record is encoded and decoded
 * again. Key lists are compared in order against the masks, which ties each encoder to the names
 * it may write.
 */
#include "app/cloud/prompt_document.h"
#include "app/cloud/sync_index_queries.h"

#include <gtest/gtest.h>

namespace mivo::cloud {
namespace {

QString promptQs(const char* text) {
    return QString::fromUtf8(text);
}

// Copies the keys into the type the masks use, keeping their order, so the comparisons below fail
// on a moved name as well as on a missing one.
QStringList keysOf(const PlainMap& map) {
    QStringList keys;
    for (const QString& key : map.keys()) {
        keys.append(key);
    }
    return keys;
}

PromptLibrarySyncRecord samplePromptRecord() {
    PromptLibrarySyncRecord record;
    storage::PromptLibraryEntry& e = record.entry;
    e.id = promptQs("p1");
    e.name = promptQs("Comic");
    e.prompt = promptQs("draw as comic");
    // The opposite of the decoder's default of true; a lost flag would otherwise go unnoticed.
    e.useSimplePrompt = false;
    e.position = 4;
    e.builtInKey = promptQs("bk");
    e.referenceUrl = promptQs("https://x/ref.jpg");
    e.referenceObjectPath = promptQs("refs/ref.jpg");
    e.referenceHash = promptQs("h1");
    e.previewStatus = promptQs("done");
    e.previewUrl = promptQs("https://x/prev.jpg");
    e.previewPromptHash = promptQs("h2");
    e.previewError = promptQs("none");
    e.sourcePublicPromptId = promptQs("pub1");
    e.sourcePublicVersion = 3;
    e.importedAt = promptQs("2024-01-02T00:00:00.000Z");
    e.sourceEditedAt = promptQs("2024-01-03T00:00:00.000Z");
    record.deletedAt = promptQs("2024-01-04T00:00:00.000Z");
    record.createdAt = promptQs("2024-01-01T00:00:00.000Z");
    record.updatedAt = promptQs("2024-01-05T00:00:00.000Z");
    // Starts dirty so that the round trip proves decoding clears the flag.
    record.syncDirty = true;
    return record;
}

TEST(PromptDocumentTest, AnEncodedStyleDecodesToTheSameRecord) {
    const PromptLibrarySyncRecord record = samplePromptRecord();
    // Encoded as new because createdAt is written only then; an update's fields would decode with
    // an empty createdAt and fail the comparison.
    const PlainMap fields =
        encodePromptDoc(record, promptQs("b1"), true, promptQs("op@x"), promptQs("u1"));
    PromptLibrarySyncRecord expected = record;
    expected.syncDirty = false;
    expected.remoteUpdatedAt = promptQs("remote");
    EXPECT_EQ(decodePromptDoc(promptQs("p1"), fields, promptQs("remote")), expected);
}

TEST(PromptDocumentTest, AbsentFieldsReadAsTheirDefaultsAndEmptyTimesAreWrittenAsNull) {
    // The position is a double on purpose: 2.0 is not accepted as an integer and reads as 0.
    const PromptLibrarySyncRecord empty = decodePromptDoc(promptQs("p9"), {{"position", 2.0}}, {});
    EXPECT_EQ(empty.entry.id, promptQs("p9"));
    EXPECT_TRUE(empty.entry.useSimplePrompt);
    EXPECT_EQ(empty.entry.position, 0);
    EXPECT_EQ(empty.entry.importedAt, QString());
    EXPECT_EQ(empty.deletedAt, QString());

    PromptLibrarySyncRecord record = samplePromptRecord();
    record.entry.sourceEditedAt.clear();
    record.entry.importedAt.clear();
    record.deletedAt.clear();
    const PlainMap fields = encodePromptDoc(record, promptQs("b1"), false, {}, {});
    for (const char* key : {"sourceEditedAt", "importedAt", "deletedAt"}) {
        // Presence is asserted first because find returns nullptr for an absent key, which the
        // next line would dereference. Together the two checks tell a written null from a field
        // left out.
        ASSERT_TRUE(fields.contains(promptQs(key))) << key;
        EXPECT_TRUE(fields.find(promptQs(key))->isNone()) << key;
    }
}

TEST(PromptDocumentTest, APushWritesExactlyItsMaskAndACreationAddsTheOwner) {
    const PromptLibrarySyncRecord record = samplePromptRecord();
    EXPECT_EQ(promptPushMask().size(), 21);
    // An email and an account are passed here too, to show that an update ignores them.
    EXPECT_EQ(
        keysOf(encodePromptDoc(record, promptQs("b1"), false, promptQs("op@x"), promptQs("u1"))),
        promptPushMask());
    // The creation names must follow the 21 mask names, giving 25 keys in this order.
    EXPECT_EQ(
        keysOf(encodePromptDoc(record, promptQs("b1"), true, promptQs("op@x"), promptQs("u1"))),
        (promptPushMask() + QStringList{promptQs("ownerUid"), promptQs("createdByEmail"),
                                        promptQs("createdAt"), promptQs("source")}));
    EXPECT_EQ(newPromptDocumentId(promptQs("u1"), promptQs("p1")), promptQs("u1__p1"));
}

TEST(PromptDocumentTest, SettingsReadTheRevisionOnlyAsAnInteger) {
    // The same seven as an integer, a double and a text, then none: only the first counts as a
    // revision.
    const std::pair<PlainValue, std::optional<std::int64_t>> cases[] = {
        {7, 7}, {7.0, std::nullopt}, {"7", std::nullopt}, {PlainValue(), std::nullopt}};
    for (const auto& [value, expected] : cases) {
        EXPECT_EQ(decodePromptSettings({{"promptLibraryRevision", value}}).promptLibraryRevision,
                  expected);
    }
    // The number under updatedAt reads as an empty text, and the absent revision as nullopt rather
    // than 0.
    EXPECT_EQ(decodePromptSettings({{"referenceUrl", "u"}, {"updatedAt", 5}}),
              (PromptSettingsDocument{std::nullopt, {}, promptQs("u"), {}, {}}));
}

TEST(PromptDocumentTest, TheReferenceWriteMasksExactlyWhatItWrites) {
    const PlainMap fields = encodePromptReferenceSettings(
        {promptQs("url"), promptQs("path"), promptQs("hash"), promptQs("t")}, promptQs("b1"),
        promptQs("u1"));
    // The revision counter's name is absent from this list, and the mask is checked to equal it,
    // so writing the reference photo cannot reset the counter.
    EXPECT_EQ(keysOf(fields),
              (QStringList{promptQs("ownerUid"), promptQs("referenceUrl"),
                           promptQs("referenceObjectPath"), promptQs("referenceHash"),
                           promptQs("updatedAt"), promptQs("updatedBy")}));
    EXPECT_EQ(promptReferenceSettingsMask(fields), keysOf(fields));
    // The writer tag is the booth id behind a prefix: b1 becomes booth:b1.
    EXPECT_EQ(*fields.find(promptQs("updatedBy")), PlainValue("booth:b1"));
}

TEST(SyncIndexTest, QueriesFilterOnTheOwnerAndSelectTheirFields) {
    // The event query is compared whole, so an extra or missing clause fails; the prompt query
    // below is checked by its selected fields and its collection.
    EXPECT_EQ(eventIndexQuery(promptQs("u1")), design::json::parse(R"({
        "from": [{"collectionId": "events"}],
        "where": {"fieldFilter": {"field": {"fieldPath": "ownerUid"}, "op": "EQUAL",
                                  "value": {"stringValue": "u1"}}},
        "select": {"fields": [{"fieldPath": "updatedAt"}, {"fieldPath": "deletedAt"},
                              {"fieldPath": "assets"}]}})"));
    EXPECT_EQ(promptIndexQuery(promptQs("u1"))["select"], design::json::parse(R"(
        {"fields": [{"fieldPath": "updatedAt"}, {"fieldPath": "promptId"}]})"));
    EXPECT_EQ(promptIndexQuery(promptQs("u1"))["from"][0]["collectionId"], "promptLibraries");
}

TEST(SyncIndexTest, IndexRecordsReadTextsAndFallBack) {
    // Each input pairs a document's fields with its id. For e1 the numeric deletedAt reads as
    // empty and the absent assets become the text {}. For e2 the assets map becomes compact JSON
    // text and the absent updatedAt is empty.
    const EventIndex events = eventIndexFrom({
        {{{"updatedAt", "t1"}, {"deletedAt", 3}}, promptQs("e1")},
        {{{"assets", PlainMap{{"a", PlainMap{}}}}, {"deletedAt", "t0"}}, promptQs("e2")},
    });
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(*events.find(promptQs("e1")), (EventIndexRecord{promptQs("{}"), {}, promptQs("t1")}));
    EXPECT_EQ(*events.find(promptQs("e2")),
              (EventIndexRecord{promptQs(R"({"a":{}})"), promptQs("t0"), {}}));

    // Entries are keyed by the promptId field, with the document id kept inside the record. An
    // empty promptId and a numeric one both fall back to the document id, giving the keys legacy
    // and odd.
    const PromptIndex prompts = promptIndexFrom({
        {{{"promptId", "p1"}, {"updatedAt", "t1"}}, promptQs("u1__p1")},
        {{{"promptId", ""}, {"updatedAt", 1}}, promptQs("legacy")},
        {{{"promptId", 4}}, promptQs("odd")},
    });
    // Stops the test on a wrong count, before the entries are read by index.
    ASSERT_EQ(prompts.size(), 3u);
    EXPECT_EQ(prompts.entries()[0].first, promptQs("p1"));
    EXPECT_EQ(prompts.entries()[0].second, (PromptIndexRecord{promptQs("u1__p1"), promptQs("t1")}));
    EXPECT_EQ(prompts.entries()[1].first, promptQs("legacy"));
    EXPECT_EQ(prompts.entries()[1].second.updatedAt, QString());
    EXPECT_EQ(prompts.entries()[2].first, promptQs("odd"));
}

} // namespace
} // namespace mivo::cloud
