/*
 * Checks the merge rule as a table and the whole sync step against a test cloud with real local
 * stores. Each Booth has its own store and client, while the fixture's separate client writes and
 * reads cloud documents the way a dashboard would. The booths share one account, so what one
 * pushes another can pull. Many expected counts rest on the ten starter styles: an empty booth
 * seeds them in its first successful cycle, counted as applied, and pushes them in the next.
 */
#include "app/cloud/cloud_test_fixture.h"
#include "app/cloud/document_fields.h"
#include "app/cloud/firestore_rest_client.h"
#include "app/cloud/prompt_document.h"
#include "app/cloud/prompt_library_sync.h"
#include "app/l10n/localizations.h"
#include "app/storage/app_setting_keys.h"
#include "app/storage/record_id.h"
#include "app/storage/store_fixture.h"

#include <QTest>

namespace mivo::cloud {
namespace {

using namespace testsupport;
namespace keys = storage::setting_keys;

// Builds the setting name the same way the sync does, so both address the same entry.
QString key(std::string_view name) {
    return QString::fromLatin1(name.data(), qsizetype(name.size()));
}

// The times are short texts such as t1 and t5, which is enough because the rule compares them as
// text.
TEST(PromptMergeActionTest, TheCloudWinsUnlessTheVersionIsKnownOrTheBoothIsAtLeastAsNew) {
    struct Case {
        const char* name;
        bool hasLocal;
        bool dirty;
        const char* localUpdatedAt;
        // The cloud version this row last exchanged, as opposed to the time of its own last
        // change.
        const char* localRemoteUpdatedAt;
        const char* remoteUpdatedAt;
        EventMergeAction expected;
    };
    // The "same version" row is dirty and newer than the cloud, yet expects skip: it pins the
    // order of the checks. The two rows after it separate an equal time from an older one, as both
    // must keep the booth's row.
    const Case cases[] = {
        {"no local row", false, false, "", "", "t5", EventMergeAction::applyRemote},
        {"same version", true, true, "t9", "t5", "t5", EventMergeAction::skip},
        {"dirty, equal times", true, true, "t5", "t1", "t5", EventMergeAction::keepLocal},
        {"dirty, older cloud", true, true, "t6", "t1", "t5", EventMergeAction::keepLocal},
        {"dirty, later cloud", true, true, "t4", "t1", "t5", EventMergeAction::applyRemote},
        {"clean, other version", true, false, "t9", "t1", "t5", EventMergeAction::applyRemote},
    };
    for (const Case& c : cases) {
        PromptLibrarySyncRecord local;
        local.syncDirty = c.dirty;
        local.updatedAt = QString::fromUtf8(c.localUpdatedAt);
        local.remoteUpdatedAt = QString::fromUtf8(c.localRemoteUpdatedAt);
        // The record is filled in for every case, but the first one passes a null pointer instead,
        // which stands for a style the booth has not got.
        EXPECT_EQ(
            promptMergeAction(c.hasLocal ? &local : nullptr, QString::fromUtf8(c.remoteUpdatedAt)),
            c.expected)
            << c.name;
    }
}

// One booth: a real store, devcloud, and the step as the cycle runs it.
struct Booth {
    Booth(const QString& documentsUrl, IdTokenSource token)
        : documents(std::make_shared<FirestoreRestClient>(FirestoreRestClient::Config{
              documentsUrl, std::move(token), {}, nullptr, kFirestoreAttemptTimeout})) {}

    // Members are initialised in this order and destroyed in reverse. The repository needs the
    // store, and sync holds references into the repository, so moving sync up would make it use
    // members that do not exist yet.
    storage::testing::StoreFixture store;
    std::unique_ptr<storage::LocalBoothRepository> repo = store.open();
    std::shared_ptr<FirestoreRestClient> documents;
    PromptLibrarySync sync{repo->promptLibrary(), repo->settings(), documents};

    // The pointer leads into rows and is good only until the next call, which replaces the list.
    // Null means the store has no such row; a deleted style is still found.
    const PromptLibrarySyncRecord* row(const QString& id) {
        rows = repo->promptLibrary().listPromptsForSync();
        for (const auto& record : rows) {
            if (record.entry.id == id) {
                return &record;
            }
        }
        return nullptr;
    }
    // Asks the store anew and leaves rows alone, so a pointer obtained from row() stays usable.
    int dirtyRows() {
        int count = 0;
        for (const auto& record : repo->promptLibrary().listPromptsForSync()) {
            count += record.syncDirty ? 1 : 0;
        }
        return count;
    }
    QList<PromptLibrarySyncRecord> rows;
};

class PromptLibrarySyncTest : public CloudTest {
  protected:
    // The language is fixed so that localized texts do not depend on the machine or on an earlier
    // test.
    PromptLibrarySyncTest() { l10n::setBoothLocalizations(u"en"); }

    // Runs one step to its end. Every booth calls itself b1, so it is the separate stores, not the
    // ids, that tell two booths apart.
    PromptLibrarySync::Counts cycle(Booth& booth) {
        return runTask(booth.sync.runCycleStep(QStringLiteral("b1"),
                                               QStringLiteral("op@example.test"), qs(uid())));
    }
    // Goes through the fixture's own client, so it shows what the cloud holds and not what a booth
    // believes.
    std::optional<PlainMap> document(const QString& path) {
        return runTask(documents_->getDocument(path));
    }
    std::optional<PlainMap> settingsDocument() { return document(promptSettingsPath(qs(uid()))); }
    // None when the settings document does not exist, as well as when it has no integer revision.
    std::optional<std::int64_t> cloudRevision() {
        const auto fields = settingsDocument();
        return fields ? integerField(*fields, QStringLiteral("promptLibraryRevision"))
                      : std::nullopt;
    }
    // Only the revision increment is sent to :commit; document patches go elsewhere. The number of
    // these requests is therefore the number of increments tried.
    int commits() { return int(requestsTo(":commit").size()); }

    // Each call gives a booth with an empty store of its own on the same cloud and account.
    std::unique_ptr<Booth> booth() {
        return std::make_unique<Booth>(qs(cloud_.documentsUrl()), currentToken());
    }

    std::shared_ptr<FirestoreRestClient> documents_ =
        std::make_shared<FirestoreRestClient>(FirestoreRestClient::Config{
            qs(cloud_.documentsUrl()), currentToken(), {}, nullptr, kFirestoreAttemptTimeout});
    std::unique_ptr<Booth> booth_ = booth();
};

TEST_F(PromptLibrarySyncTest, TheRevisionRisesOncePerPushingCycleAndTheSettingsKeepTheirFields) {
    // The dashboard keeps a field of its own beside the counter.
    runTask(documents_->patchDocument(
        promptSettingsPath(qs(uid())),
        {{"ownerUid", qs(uid())}, {"promptLibraryRevision", 5}, {"dashboardTheme", "dark"}}));
    // Leaves the reference dirty, so the cycle patches the very document that holds the counter
    // and the dashboard's field.
    booth_->repo->promptLibrary().setPromptReferenceDefaults(
        {QStringLiteral("https://x/ref.jpg"), QStringLiteral("refs/ref.jpg"), QStringLiteral("h")});
    for (const char* name : {"One", "Two", "Three"}) {
        booth_->repo->promptLibrary().createPrompt(QString::fromUtf8(name),
                                                   QStringLiteral("prompt"), true);
    }
    // Drops the requests made during setup, so that later counts cover the cycles alone.
    cloud_.clearJournal();

    // Three styles pushed: one increment. The starters are seeded and wait for the next cycle.
    EXPECT_EQ(cycle(*booth_), (PromptLibrarySync::Counts{10, 3}));
    // Three styles went up, yet there is a single commit, and the revision moves from 5 to 6.
    EXPECT_EQ(commits(), 1);
    EXPECT_EQ(cloudRevision(), 6);
    // The revision stored is the one read before the booth's own increment.
    EXPECT_EQ(booth_->repo->settings().getAppSetting(key(keys::promptLibraryRevision)),
              QStringLiteral("5"));
    auto settings = settingsDocument();
    ASSERT_TRUE(settings);
    // Survives because the reference write names its fields in a mask; a write of the whole
    // document would have dropped it.
    EXPECT_EQ(textOr(*settings, QStringLiteral("dashboardTheme")), QStringLiteral("dark"));
    EXPECT_EQ(textOr(*settings, QStringLiteral("referenceUrl")),
              QStringLiteral("https://x/ref.jpg"));
    EXPECT_EQ(textOr(*settings, QStringLiteral("updatedBy")), QStringLiteral("booth:b1"));
    EXPECT_EQ(booth_->repo->settings().getAppSetting(key(keys::promptDefaultReferenceDirty)),
              QStringLiteral("0"));
    // The three created styles are clean after their push; what remains dirty is the ten seeded
    // starters.
    EXPECT_EQ(booth_->dirtyRows(), 10);

    // The starters go up now. Nothing is applied: the three earlier styles carry the version
    // recorded at their push, and the starters are not seeded twice.
    EXPECT_EQ(cycle(*booth_), (PromptLibrarySync::Counts{0, 10}));
    EXPECT_EQ(commits(), 2);
    EXPECT_EQ(cloudRevision(), 7);
    EXPECT_EQ(booth_->dirtyRows(), 0);

    // Nothing to push: the revision stays.
    EXPECT_EQ(cycle(*booth_), (PromptLibrarySync::Counts{0, 0}));
    EXPECT_EQ(commits(), 2);
    EXPECT_EQ(cloudRevision(), 7);
    // With no push in the third cycle, the revision read and the one in the cloud agree at last.
    EXPECT_EQ(booth_->repo->settings().getAppSetting(key(keys::promptLibraryRevision)),
              QStringLiteral("7"));
    settings = settingsDocument();
    EXPECT_EQ(textOr(*settings, QStringLiteral("dashboardTheme")), QStringLiteral("dark"));
}

TEST_F(PromptLibrarySyncTest, ADeletionReachesABoothThatNeverHadTheStyle) {
    const auto style = booth_->repo->promptLibrary().createPrompt(QStringLiteral("Comic"),
                                                                  QStringLiteral("p"), true);
    // Pushes the style while it is still live and seeds the ten starters, which explains the
    // eleven pushes of the next cycle.
    cycle(*booth_);
    // The booth created this document itself, so its id can be worked out from the account and the
    // style.
    const QString path = promptDocumentPath(newPromptDocumentId(qs(uid()), style.id));
    ASSERT_TRUE(document(path));
    EXPECT_EQ(textOr(*document(path), QStringLiteral("ownerUid")), qs(uid()));

    // The row is kept and becomes dirty, which lets the deletion travel as an ordinary push.
    booth_->repo->promptLibrary().deletePrompt(style.id);
    EXPECT_EQ(cycle(*booth_).pushed, 1 + 10) << "the deletion and the starters seeded before";
    const QString deletedAt = textOr(*document(path), QStringLiteral("deletedAt"));
    EXPECT_FALSE(deletedAt.isEmpty());

    // This store starts empty, so every style in the index, the deleted one included, has no local
    // row and is applied.
    auto other = booth();
    const auto counts = cycle(*other);
    // The account's eleven styles; the starters came with them, so none is seeded.
    EXPECT_EQ(counts, (PromptLibrarySync::Counts{11, 0}));
    // The list for syncing includes deleted rows, while loadPromptLibrary, checked below, leaves
    // them out.
    const PromptLibrarySyncRecord* pulled = other->row(style.id);
    ASSERT_NE(pulled, nullptr);
    EXPECT_EQ(pulled->deletedAt, deletedAt);
    // A pulled row must arrive clean, or this booth would push it straight back.
    EXPECT_FALSE(pulled->syncDirty);
    EXPECT_EQ(pulled->entry.name, QStringLiteral("Comic"));
    for (const auto& live : other->repo->promptLibrary().loadPromptLibrary()) {
        EXPECT_NE(live.id, style.id);
    }
    // The second booth has everything now: its next cycle applies nothing.
    EXPECT_EQ(cycle(*other), (PromptLibrarySync::Counts{0, 0}));
}

TEST_F(PromptLibrarySyncTest, AnExistingDocumentIsWrittenUnderItsOwnIdWithTheMask) {
    const auto style = booth_->repo->promptLibrary().createPrompt(QStringLiteral("Comic"),
                                                                  QStringLiteral("p"), true);
    // The id "legacy" is not one the booth would make up. The sync can find this document only
    // through its promptId field.
    runTask(documents_->patchDocument(QStringLiteral("promptLibraries/legacy"),
                                      {{"ownerUid", qs(uid())},
                                       {"promptId", style.id},
                                       {"updatedAt", "2000-01-01T00:00:00.000Z"},
                                       {"createdAt", "2000-01-01T00:00:00.000Z"},
                                       {"dashboardOnly", true}}));
    // Only the created style counts; the starters seeded in this cycle are not pushed yet.
    EXPECT_EQ(cycle(*booth_).pushed, 1);
    const auto legacy = document(QStringLiteral("promptLibraries/legacy"));
    ASSERT_TRUE(legacy);
    EXPECT_EQ(textOr(*legacy, QStringLiteral("name")), QStringLiteral("Comic"));
    // A field the booth knows nothing about and the old createdAt both outlive the push, since the
    // mask does not cover them.
    EXPECT_EQ(boolField(*legacy, QStringLiteral("dashboardOnly")), true);
    EXPECT_EQ(textOr(*legacy, QStringLiteral("createdAt")),
              QStringLiteral("2000-01-01T00:00:00.000Z"));
    // No second document appears under the id a new style would have been given.
    EXPECT_FALSE(document(promptDocumentPath(newPromptDocumentId(qs(uid()), style.id))));
}

TEST_F(PromptLibrarySyncTest, TheDefaultReferenceFollowsTheCloudAndADirtyOneTakesNowAsItsTime) {
    runTask(documents_->patchDocument(promptSettingsPath(qs(uid())),
                                      {{"ownerUid", qs(uid())},
                                       {"referenceUrl", "https://x/cloud.jpg"},
                                       {"referenceObjectPath", "refs/cloud.jpg"},
                                       {"referenceHash", "c1"},
                                       {"updatedAt", "2024-05-01T00:00:00.000Z"}}));
    // Ten seeded starters, plus one for the reference photo taken from the cloud.
    EXPECT_EQ(cycle(*booth_).applied, 10 + 1);
    const admin::PromptReferenceDefaults pulled =
        booth_->repo->promptLibrary().loadPromptReferenceDefaults();
    EXPECT_EQ(pulled.url, QStringLiteral("https://x/cloud.jpg"));
    EXPECT_EQ(pulled.objectPath, QStringLiteral("refs/cloud.jpg"));
    EXPECT_EQ(pulled.hash, QStringLiteral("c1"));
    EXPECT_EQ(
        booth_->repo->settings().getAppSetting(key(keys::promptDefaultReferenceRemoteUpdatedAt)),
        QStringLiteral("2024-05-01T00:00:00.000Z"));
    // The stored remote version now equals the document's updatedAt, so the reference is not taken
    // again, although the starters are pushed in this cycle.
    EXPECT_EQ(cycle(*booth_).applied, 0);

    booth_->repo->promptLibrary().setPromptReferenceDefaults({QStringLiteral("https://x/mine.jpg"),
                                                              QStringLiteral("refs/mine.jpg"),
                                                              QStringLiteral("m")});
    // Empties the time of the change but leaves the dirty flag, which forces the fallback to the
    // current time.
    booth_->repo->settings().setAppSetting(key(keys::promptDefaultReferenceUpdatedAt), QString());
    // Taken before the cycle, so the time written cannot be earlier; the two are compared as text.
    const QString before = storage::storeTimestampNow();
    cycle(*booth_);
    const QString written = textOr(*settingsDocument(), QStringLiteral("updatedAt"));
    EXPECT_GE(written, before);
    // The booth must remember exactly the time it wrote, or the next cycle would take its own
    // write for a change from the cloud.
    EXPECT_EQ(
        booth_->repo->settings().getAppSetting(key(keys::promptDefaultReferenceRemoteUpdatedAt)),
        written);
    EXPECT_EQ(textOr(*settingsDocument(), QStringLiteral("referenceUrl")),
              QStringLiteral("https://x/mine.jpg"));
}

TEST_F(PromptLibrarySyncTest, ARevisionThatIsNoIntegerLeavesTheStoredOne) {
    // A known value that shows whether the cycle overwrites the setting.
    booth_->repo->settings().setAppSetting(key(keys::promptLibraryRevision), QStringLiteral("4"));
    runTask(documents_->patchDocument(promptSettingsPath(qs(uid())),
                                      {{"ownerUid", qs(uid())}, {"promptLibraryRevision", 9.0}}));
    // Nothing is dirty, so no push and no increment follow, and the 9.0, stored as a
    // floating-point number, remains what the cloud holds.
    cycle(*booth_);
    EXPECT_EQ(booth_->repo->settings().getAppSetting(key(keys::promptLibraryRevision)),
              QStringLiteral("4"));
    EXPECT_FALSE(booth_->sync.cycleRevision());
}

TEST_F(PromptLibrarySyncTest, FailuresArePrintedAndKeepWhatWasDone) {
    booth_->repo->promptLibrary().createPrompt(QStringLiteral("Comic"), QStringLiteral("p"), true);
    // The settings cannot be read: the step ends before it pushes.
    cloud_.failNext("GET", "promptSettings", 500, "boom");
    ::testing::internal::CaptureStderr();
    // The reference step runs first, so its failed read ends the cycle with nothing pushed, pulled
    // or seeded.
    EXPECT_EQ(cycle(*booth_), (PromptLibrarySync::Counts{0, 0}));
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("Prompt library sync failed: "),
              std::string::npos);
    // Exactly one: the created style is still waiting, and the starters were not added, which
    // would have made eleven.
    EXPECT_EQ(booth_->dirtyRows(), 1);

    // The increment fails: the push stands and is counted.
    cloud_.failNext("POST", ":commit", 503, "busy");
    ::testing::internal::CaptureStderr();
    // The failed increment is caught inside the library step, so the cycle still reports its one
    // push and the ten starters.
    EXPECT_EQ(cycle(*booth_), (PromptLibrarySync::Counts{10, 1}));
    EXPECT_NE(
        ::testing::internal::GetCapturedStderr().find("Prompt revision marker update failed: "),
        std::string::npos);
    // The reference was not dirty and the increment failed, so nothing has ever created the
    // settings document.
    EXPECT_FALSE(cloudRevision());
    EXPECT_EQ(booth_->dirtyRows(), 10);
}

} // namespace
} // namespace mivo::cloud
