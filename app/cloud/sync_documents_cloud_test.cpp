/*
 * Writes event documents through the REST client to the fixture's cloud and reads them back, to
 * check the encoding, the push mask and the index query together. One test pushes a document twice
 * and looks at what the second, masked push left alone. The other lists the account's events
 * beside a document that is not the account's.
 */
#include "app/cloud/cloud_test_fixture.h"
#include "app/cloud/document_fields.h"
#include "app/cloud/event_document.h"
#include "app/cloud/firestore_rest_client.h"
#include "app/cloud/sync_index_queries.h"

namespace mivo::cloud {
namespace {

using namespace testsupport;

// The event documents and the index query as the document database takes them.
class SyncDocumentsCloudTest : public CloudTest {
  protected:
    FirestoreRestClient client_{{qs(cloud_.documentsUrl()), currentToken(), refreshToken(), nullptr,
                                 kFirestoreAttemptTimeout}};

    // Two things vary between the pushes: the assets and the consent. The remaining fields are
    // fixed, so a test that needs a later state changes updatedAt itself.
    BoothEventSyncRecord record(const char* assetsJson, bool gdpr) const {
        BoothEventSyncRecord r;
        r.event.id = QStringLiteral("e1");
        r.event.name = QStringLiteral("Ples");
        r.event.language = QStringLiteral("cs");
        r.event.gdprEnabled = gdpr;
        r.event.gdprText = gdpr ? QStringLiteral("consent") : QString();
        r.assetsJson = QString::fromUtf8(assetsJson);
        r.createdAt = QStringLiteral("2024-01-01T00:00:00.000Z");
        r.updatedAt = QStringLiteral("2024-01-02T00:00:00.000Z");
        return r;
    }
};

TEST_F(SyncDocumentsCloudTest, APushKeepsWhatItsMaskDoesNotName) {
    // A backtick and a backslash are the two characters that must be escaped inside a quoted field
    // path, so this id shows whether the mask names such an asset correctly.
    const QString oddId = QStringLiteral("we`ird\\id");
    const PlainMap created = encodeEventDoc(
        record(R"({"dash":{"storagePath":"d"},"we`ird\\id":{"storagePath":"old"}})", true),
        QStringLiteral("b1"), true, QStringLiteral("op@x"), qs(uid()));
    // Sent without a mask; this is the full document that the later push is measured against.
    runTask(client_.patchDocument(QStringLiteral("events/e1"), created));

    // This state has no consent and lacks the "dash" asset, yet both must still be stored after
    // the masked push.
    BoothEventSyncRecord later = record(R"({"we`ird\\id":{"storagePath":"new"}})", false);
    later.updatedAt = QStringLiteral("2024-01-03T00:00:00.000Z");
    const PlainMap pushed =
        encodeEventDoc(later, QStringLiteral("b1"), false, QStringLiteral("op@x"), qs(uid()));
    runTask(client_.patchDocument(QStringLiteral("events/e1"), pushed, eventPushMask(pushed)));

    const auto stored = runTask(client_.getDocument(QStringLiteral("events/e1")));
    ASSERT_TRUE(stored);
    EXPECT_EQ(textOr(*stored, QStringLiteral("updatedAt")), later.updatedAt);
    EXPECT_EQ(textOr(*stored, QStringLiteral("createdAt")),
              QStringLiteral("2024-01-01T00:00:00.000Z"));
    EXPECT_EQ(textOr(*stored, QStringLiteral("source")), QStringLiteral("booth"));
    EXPECT_TRUE(stored->contains(QStringLiteral("deletedAt")));
    ASSERT_NE(mapField(*stored, QStringLiteral("gdpr")), nullptr);
    const PlainMap* assets = mapField(*stored, QStringLiteral("assets"));
    ASSERT_NE(assets, nullptr);
    // "dash" was absent from the second push and survives, so the mask must reach single assets,
    // not the assets map as a whole.
    EXPECT_EQ(assets->keys(), (std::vector<QString>{QStringLiteral("dash"), oddId}));
    // The odd id's entry now holds the new path, and no second entry under a wrongly escaped name
    // has appeared, as the key list above shows.
    EXPECT_EQ(*assets->find(oddId), PlainValue(PlainMap{{"storagePath", "new"}}));
}

TEST_F(SyncDocumentsCloudTest, TheEventIndexListsOnlyTheAccountsEvents) {
    // Seeded without an ownerUid, so the query's filter has to leave it out.
    cloud_.seedForeignDocument("events/foreign", {{"updatedAt", {{"stringValue", "t9"}}}});
    runTask(client_.patchDocument(QStringLiteral("events/e1"),
                                  encodeEventDoc(record(R"({"a1":{"storagePath":"p"}})", false),
                                                 QStringLiteral("b1"), true, {}, qs(uid()))));

    const EventIndex index = eventIndexFrom(runTask(client_.runQuery(eventIndexQuery(qs(uid())))));
    ASSERT_EQ(index.size(), 1u);
    const EventIndexRecord* e1 = index.find(QStringLiteral("e1"));
    ASSERT_NE(e1, nullptr);
    EXPECT_EQ(e1->updatedAt, QStringLiteral("2024-01-02T00:00:00.000Z"));
    // An empty and a null QString compare equal, so this holds for any form of "not deleted" that
    // is read as empty text.
    EXPECT_EQ(e1->deletedAt, QString());
    EXPECT_EQ(e1->assetsJson, QStringLiteral(R"({"a1":{"storagePath":"p"}})"));
}

} // namespace
} // namespace mivo::cloud
