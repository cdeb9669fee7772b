/*
 * Runs whole sync cycles of one or two booths against a test cloud and checks the result counts,
 * the booth's store, and the documents and request journal of the cloud. A Booth bundles a store
 * with a service and its clients; the fixture gives its tests one, and TwoBoothTest adds a second
 * of the same account. Failures and delays are queued before a cycle and used up by matching
 * requests, so these tests depend on the order of requests within a cycle. Edits from elsewhere
 * are written by a plain document client that bypasses the service.
 */
#include "app/cloud/booth_account.h"
#include "app/cloud/cloud_test_fixture.h"
#include "app/cloud/event_sync_controller.h"
#include "app/cloud/event_sync_service.h"
#include "app/cloud/firestore_rest_client.h"
#include "app/storage/store_fixture.h"
#include "app/support/timer_factory.h"

#include <QByteArray>
#include <QSet>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <vector>

namespace mivo::cloud {
namespace {

using namespace testsupport;
using storage::LocalBoothRepository;

// One booth: its own store and clients against the test account of the shared devcloud.
struct Booth {
    // The order of the members matters: repo is opened from files, and the service refers to the
    // store and to lines, so it is built last and destroyed first.
    storage::testing::StoreFixture files;
    std::unique_ptr<LocalBoothRepository> repo = files.open();
    std::vector<QString> lines;
    std::unique_ptr<EventSyncService> service;

    // current is copied into the document client first and only then moved into the service's
    // config; the other way round the client would get an emptied function.
    Booth(const devcloud::TestCloud& cloud, IdTokenSource current, IdTokenSource refresh) {
        EventSyncService::Config config;
        config.documents = std::make_shared<FirestoreRestClient>(
            FirestoreRestClient::Config{qs(cloud.documentsUrl()), current, refresh, nullptr});
        config.idToken = std::move(current);
        config.appVersion = QStringLiteral("1.0.22");
        config.storageRoot = qs(cloud.baseUrl());
        config.bucket = qs(cloud.settings().bucket);
        // The sink captures this, so a Booth must stay at its address; makeBooth therefore hands
        // it out by pointer.
        config.diagnostics = [this](const QString& line) { lines.push_back(line); };
        service = std::make_unique<EventSyncService>(std::move(config), *repo);
    }

    // Waits for the cycle to end. An error that ends the cycle is thrown from here, which the
    // failure tests rely on.
    std::optional<EventSyncResult> cycle() { return runTask(service->runCycle()); }

    // The new event also becomes the current one, on which updateCurrentEvent and
    // editWithNewBackground then act.
    QString createEvent(const QString& name) {
        repo->createAndSelectEvent({.name = name, .language = QStringLiteral("cs")});
        return repo->currentEventForSync().value().id;
    }
    // Searches the sync list, which holds archived events too, so a test can still look at one
    // after a cloud deletion.
    std::optional<BoothEventSyncRecord> event(const QString& id) {
        for (const BoothEventSyncRecord& record : repo->listEventsForSync()) {
            if (record.event.id == id) {
                return record;
            }
        }
        return std::nullopt;
    }
    QString setting(const char* key) { return repo->getAppSetting(QString::fromLatin1(key)); }

    // An edit of the current event that brings a new background file, which the next push has
    // to upload first.
    std::filesystem::path editWithNewBackground(const QString& name) {
        const std::filesystem::path source = files.root() / (name.toStdString() + ".png");
        // The stream is a temporary that closes at the end of the statement, so the file is
        // complete before it is copied.
        std::ofstream(source, std::ios::binary) << "png-bytes of " << name.toStdString();
        const std::filesystem::path copy = repo->copyLayoutAssetToCurrentEvent(source);
        // The event refers to the store's copy, not to the source file.
        repo->updateCurrentEvent({.name = name,
                                  .language = QStringLiteral("cs"),
                                  .backgroundEnabled = true,
                                  .backgroundImagePath = QString::fromStdString(copy.string())});
        return copy;
    }
};

class EventSyncServiceTest : public CloudTest {
  protected:
    // Each call gives a booth with its own store but the same token functions, so all of them act
    // for one account.
    std::unique_ptr<Booth> makeBooth() {
        return std::make_unique<Booth>(cloud_, currentToken(), refreshToken());
    }
    std::string eventPath(const QString& id) const { return "events/" + id.toStdString(); }
    std::string text(const std::optional<Json>& fields, const char* key) const {
        if (!fields || !fields->contains(key) || !(*fields)[key].contains("stringValue")) {
            return "<none>";
        }
        return (*fields)[key]["stringValue"];
    }
    // The mask parameters of the journal's writes to the path, one text per write.
    std::vector<std::string> writeQueries(const std::string& path) {
        // A write without parameters gives an empty text, which means the whole document was
        // written; no write at all gives an empty list.
        std::vector<std::string> queries;
        for (const Json& request : requestsTo("/" + path)) {
            if (request["method"] == "PATCH") {
                const std::string target = request["target"];
                const auto at = target.find('?');
                queries.push_back(at == std::string::npos ? "" : target.substr(at));
            }
        }
        return queries;
    }

    // Initialised after the CloudTest base, whose cloud and token functions it needs.
    std::unique_ptr<Booth> booth_ = makeBooth();
};

// Joins three parts with dots, as in a JWT, with the payload in base64url without padding. The
// outer parts are fixed; only the payload differs between cases.
QString tokenWithPayload(const QByteArray& payload) {
    const QByteArray encoded =
        payload.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    return QStringLiteral("eyJhbGciOiJSUzI1NiJ9.") + QString::fromLatin1(encoded) +
           QStringLiteral(".c2lnbmF0dXJl");
}

// The tokens cover both early exits of runCycle: none and empty stop at the first check, the one
// with an email but no user id at the second.
TEST_F(EventSyncServiceTest, WithoutAUsableTokenTheCycleDoesNothing) {
    const std::optional<QString> tokens[] = {
        std::nullopt, QString(), tokenWithPayload(R"({"email":"a@b.c","name":"No id"})")};
    // Gives the cycle something to push, so that an empty journal really shows that it stopped
    // early.
    booth_->createEvent(QStringLiteral("Ples"));
    for (const auto& token : tokens) {
        tokens_->current = token;
        cloud_.clearJournal();
        EXPECT_EQ(booth_->cycle(), std::nullopt);
        EXPECT_TRUE(cloud_.journal().empty());
        // Both settings still empty means that neither the account check nor the booth refresh has
        // run.
        EXPECT_EQ(booth_->setting(kLastSyncedUidSetting), "");
        EXPECT_EQ(booth_->setting(kBoothIdSetting), "");
    }
}

// Two accounts use one booth in turn. What belongs to the first must go before anything is sent
// for the second, while the booth's own name stays.
TEST_F(EventSyncServiceTest, AnotherAccountsDataIsClearedAndTheBoothKeepsItsIdentity) {
    const QString kept = booth_->createEvent(QStringLiteral("Ples"));
    booth_->repo->setAppSetting(QString::fromLatin1(kBoothNameSetting), QStringLiteral("Lobby"));
    ASSERT_TRUE(booth_->cycle());
    // The first cycle on this booth only remembers the account.
    EXPECT_EQ(booth_->setting(kLastSyncedUidSetting), qs(uid()));
    EXPECT_TRUE(booth_->event(kept));
    const QString boothId = booth_->setting(kBoothIdSetting);
    EXPECT_TRUE(boothId.startsWith(QStringLiteral("booth-")));

    // Another account signs in on the booth.
    const devcloud::TestAccount other = cloud_.signUp("second@example.test", "other-secret-2");
    // Replacing the token is the whole change of account; the next cycle reads the new user id
    // from it.
    tokens_->current = qs(other.idToken);
    booth_->repo->setAppSetting(QStringLiteral("prompt_library_revision"), QStringLiteral("7"));
    const QString style =
        booth_->repo->createPrompt(QStringLiteral("Style"), QStringLiteral("Prompt"), true).id;
    // Creates the cache folder, so its parent surely exists before the cycle and the later check
    // cannot pass without a deletion.
    const std::filesystem::path folder =
        booth_->repo->ensureEventAssetsCacheDir(kept).parent_path();
    ASSERT_TRUE(booth_->cycle());

    EXPECT_EQ(booth_->setting(kLastSyncedUidSetting), qs(other.uid));
    EXPECT_TRUE(booth_->repo->listEventsForSync().isEmpty());
    // The first account's style is gone (the starter styles are seeded again for the second).
    for (const PromptLibrarySyncRecord& record : booth_->repo->listPromptsForSync()) {
        EXPECT_NE(record.entry.id, style);
    }
    EXPECT_FALSE(std::filesystem::exists(folder));
    // Empty rather than 7, because a revision of the first account's library says nothing about
    // the second's.
    EXPECT_EQ(booth_->setting("prompt_library_revision"), "");
    EXPECT_EQ(booth_->setting(kBoothNameSetting), "Lobby");
    // The booth kept its id, whose record belongs to the first account: it claims a new one.
    EXPECT_NE(booth_->setting(kBoothIdSetting), boothId);
    EXPECT_EQ(text(cloud_.storedFields("booths/" + booth_->setting(kBoothIdSetting).toStdString()),
                   "ownerUid"),
              other.uid);
    // The first account's event never reached the second's cloud.
    EXPECT_EQ(text(cloud_.storedFields(eventPath(kept)), "ownerUid"), uid());
}

// Runs the account check alone, without a cloud, on a fresh store for each case; the account
// signing in is uid-1 every time.
TEST(PrepareBoothAccountTest, ClearsOnlyAnotherAccountsDataAndRemembersTheAccount) {
    struct Case {
        const char* name;
        const char* stored;
        bool cleared;
    };
    // An empty stored id is not another account: events made before the first sign-in are kept.
    // Only uid-0, which is set and differs from uid-1, leads to clearing.
    const Case cases[] = {
        {"fresh booth", "", false},
        {"same account", "uid-1", false},
        {"another account", "uid-0", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        storage::testing::StoreFixture files;
        const auto repo = files.open();
        repo->setAppSetting(kBoothIdSetting, QStringLiteral("booth-7"));
        repo->setAppSetting(kBoothNameSetting, QStringLiteral("Lobby"));
        repo->setAppSetting(kLastSyncedUidSetting, QString::fromLatin1(c.stored));
        repo->setAppSetting(QStringLiteral("prompt_library_revision"), QStringLiteral("3"));
        repo->createAndSelectEvent({.name = QStringLiteral("Ples")});

        prepareBoothAccount(*repo, QStringLiteral("uid-1"));

        EXPECT_EQ(repo->listEventsForSync().isEmpty(), c.cleared);
        EXPECT_EQ(repo->getAppSetting(QStringLiteral("prompt_library_revision")),
                  c.cleared ? "" : "3");
        EXPECT_EQ(repo->getAppSetting(kLastSyncedUidSetting), "uid-1");
        EXPECT_EQ(repo->getAppSetting(kBoothIdSetting), "booth-7");
        EXPECT_EQ(repo->getAppSetting(kBoothNameSetting), "Lobby");
        // An empty account id is refused with an exception. It comes last, as the checks above
        // read what the first call left.
        EXPECT_THROW(prepareBoothAccount(*repo, QString()), std::invalid_argument);
    }
}

// The first cycle creates the record with all its fields. The second names only three of them in
// its mask, so platform must survive from the first.
TEST_F(EventSyncServiceTest, TheBoothRecordIsClaimedThenRefreshedWithItsMask) {
    ASSERT_TRUE(booth_->cycle());
    const QString boothId = booth_->setting(kBoothIdSetting);
    const std::string path = "booths/" + boothId.toStdString();
    const auto claimed = cloud_.storedFields(path);
    EXPECT_EQ(text(claimed, "ownerUid"), uid());
    EXPECT_EQ(text(claimed, "platform"), "windows");
    EXPECT_EQ(text(claimed, "appVersion"), "1.0.22");
    // The test set no name, yet the booth must have one after its first cycle.
    EXPECT_NE(booth_->setting(kBoothNameSetting), "");

    // Leaves only the second cycle's requests in the journal, where exactly one write of the
    // record is expected.
    cloud_.clearJournal();
    ASSERT_TRUE(booth_->cycle());
    EXPECT_EQ(booth_->setting(kBoothIdSetting), boothId);
    EXPECT_EQ(writeQueries(path), std::vector<std::string>{"?updateMask.fieldPaths=name&"
                                                           "updateMask.fieldPaths=appVersion&"
                                                           "updateMask.fieldPaths=lastSeenAt"});
    EXPECT_EQ(text(cloud_.storedFields(path), "platform"), "windows");
}

// The stored id points to a record of another owner. The booth must take a new id and leave that
// record as it was.
TEST_F(EventSyncServiceTest, AnIdOfAnotherAccountIsReplacedByANewClaim) {
    cloud_.seedForeignDocument("booths/booth-taken", {{"name", {{"stringValue", "Theirs"}}}});
    booth_->repo->setAppSetting(QString::fromLatin1(kBoothIdSetting),
                                QStringLiteral("booth-taken"));
    ASSERT_TRUE(booth_->cycle());
    const QString boothId = booth_->setting(kBoothIdSetting);
    EXPECT_NE(boothId, "booth-taken");
    EXPECT_TRUE(boothId.startsWith(QStringLiteral("booth-")));
    EXPECT_EQ(text(cloud_.storedFields("booths/" + boothId.toStdString()), "ownerUid"), uid());
    EXPECT_EQ(text(cloud_.storedFields("booths/booth-taken"), "name"), "Theirs");
}

TEST_F(EventSyncServiceTest, AFailingBoothRecordIsPrintedAndTheStoredIdIsUsed) {
    booth_->repo->setAppSetting(QString::fromLatin1(kBoothIdSetting), QStringLiteral("booth-1"));
    const QString id = booth_->createEvent(QStringLiteral("Ples"));
    // Hits the read of the booth record, so refreshBooth falls back to the stored booth-1; the
    // event pushed afterwards then carries booth:booth-1 as its writer.
    cloud_.failNext("GET", "documents/booths/", 503, "busy");
    const auto result = booth_->cycle();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->eventsPushed, 1);
    ASSERT_FALSE(booth_->lines.empty());
    EXPECT_TRUE(booth_->lines[0].startsWith(QStringLiteral("Booth doc refresh failed: ")))
        << booth_->lines[0].toStdString();
    EXPECT_EQ(text(cloud_.storedFields(eventPath(id)), "updatedBy"), "booth:booth-1");
}

// Follows one event through three cycles: created without a mask, rewritten under one after an
// edit, and left alone when nothing has changed.
TEST_F(EventSyncServiceTest, ANewEventIsCreatedWholeAndAnExistingOneWrittenUnderItsMask) {
    const QString id = booth_->createEvent(QStringLiteral("Ples"));
    auto result = booth_->cycle();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->eventsPushed, 1);
    EXPECT_EQ(result->eventsPulled, 0); // not pulled back in the same cycle
    EXPECT_EQ(writeQueries(eventPath(id)), std::vector<std::string>{""});
    const auto created = cloud_.storedFields(eventPath(id));
    ASSERT_TRUE(created);
    EXPECT_EQ(text(created, "ownerUid"), uid());
    EXPECT_EQ(text(created, "createdByEmail"), cloud_.account().email);
    EXPECT_EQ(text(created, "source"), "booth");
    EXPECT_EQ((*created)["deletedAt"], (Json{{"nullValue", nullptr}}));
    EXPECT_EQ(text(created, "eventName"), "Ples");
    const auto pushed = booth_->event(id).value();
    // The cleared flag keeps the next cycle from pushing the event again, and the equal times
    // record that the cloud has this very version.
    EXPECT_FALSE(pushed.syncDirty);
    EXPECT_EQ(pushed.remoteUpdatedAt, pushed.updatedAt);
    // The push itself is not read back.
    for (const Json& request : requestsTo("/" + eventPath(id))) {
        EXPECT_NE(request["method"], "GET");
    }

    booth_->repo->updateCurrentEvent({.name = QStringLiteral("Ples II"),
                                      .language = QStringLiteral("cs"),
                                      .countdownSeconds = 7});
    // From here the journal shows only the second write, which must carry a mask because the index
    // now lists the event.
    cloud_.clearJournal();
    result = booth_->cycle();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->eventsPushed, 1);
    const auto writes = writeQueries(eventPath(id));
    ASSERT_EQ(writes.size(), 1u);
    // rfind from position 0 tests only whether the text starts with this, so the rest of the mask
    // is left open.
    EXPECT_EQ(writes[0].rfind("?updateMask.fieldPaths=schemaVersion&", 0), 0u) << writes[0];
    const auto updated = cloud_.storedFields(eventPath(id));
    EXPECT_EQ(text(updated, "eventName"), "Ples II");
    EXPECT_EQ(text(updated, "source"), "booth"); // creation fields stay
    EXPECT_EQ(text(updated, "createdAt"), text(created, "createdAt"));

    // Nothing changed: nothing is written.
    cloud_.clearJournal();
    result = booth_->cycle();
    EXPECT_EQ(result->eventsPushed, 0);
    EXPECT_TRUE(writeQueries(eventPath(id)).empty());
}

// Shows the two ways past the push: the archived event is skipped silently, the other is given up
// with a line when its upload fails.
TEST_F(EventSyncServiceTest, AnArchivedOrUnuploadableEventIsNotPushed) {
    const QString archived = booth_->createEvent(QStringLiteral("Old"));
    // Archiving and then editing makes the event both archived and dirty, so only the archive
    // check can hold it back.
    booth_->repo->archiveEventLocally(archived, QStringLiteral("2024-01-01T00:00:00.000Z"), {});
    booth_->repo->updateCurrentEventGdprEnabled(true); // dirty again, still archived
    const QString failing = booth_->createEvent(QStringLiteral("Assets fail"));
    booth_->editWithNewBackground(QStringLiteral("Assets fail"));
    // Queues a single failure, so the upload in the second cycle goes through.
    cloud_.failNext("POST", "uploadType=media", 503, "storage busy");

    const auto result = booth_->cycle();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->eventsPushed, 0);
    EXPECT_EQ(cloud_.storedFields(eventPath(archived)), std::nullopt);
    EXPECT_EQ(cloud_.storedFields(eventPath(failing)), std::nullopt);
    // Still dirty, which is what makes the next cycle try again.
    EXPECT_TRUE(booth_->event(failing)->syncDirty);
    EXPECT_EQ(requestsTo("uploadType=media").size(), 1u); // only the live event's file
    ASSERT_EQ(booth_->lines.size(), 1u);
    EXPECT_TRUE(
        booth_->lines[0].startsWith(QStringLiteral("Asset upload for %1 failed: ").arg(failing)))
        << booth_->lines[0].toStdString();

    // The next cycle uploads the file and pushes the event with its manifest.
    ASSERT_EQ(booth_->cycle()->eventsPushed, 1);
    const auto pushed = cloud_.storedFields(eventPath(failing));
    ASSERT_TRUE(pushed);
    // One entry, for the background file whose upload failed the first time.
    EXPECT_EQ((*pushed)["assets"]["mapValue"]["fields"].size(), 1u);
}

TEST_F(EventSyncServiceTest, TheAiStylesRunInTheCycleAndTheirFailureOnlyCostsTheirCounts) {
    // A fresh booth seeds the starter styles, pushes them next time, and then reads the revision
    // that its push raised.
    const auto first = booth_->cycle();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->promptsPushed, 0);
    const int starters = first->promptsApplied;
    EXPECT_GT(starters, 0);
    // With N starter styles, the first cycle counts N as applied and none as pushed, the second
    // pushes N, and the third counts nothing.
    EXPECT_EQ(booth_->cycle()->promptsPushed, starters);
    EXPECT_EQ(booth_->cycle(), (EventSyncResult{0, 0, 0, 0, false}));
    EXPECT_EQ(booth_->setting("prompt_library_revision"), "1");

    // Another booth of the account applies them.
    const auto other = makeBooth();
    const auto applied = other->cycle();
    ASSERT_TRUE(applied);
    EXPECT_EQ(applied->promptsApplied, starters);
    EXPECT_EQ(applied->promptsPushed, 0);

    // A style step that cannot read the account's settings gives no counts, and the cycle goes on.
    booth_->repo->createPrompt(QStringLiteral("Nový"), QStringLiteral("Prompt"), true);
    const QString id = booth_->createEvent(QStringLiteral("Ples"));
    // The style step comes after the event push, so this failure costs the style counts while the
    // event is still written and counted.
    cloud_.failNext("GET", "documents/promptSettings/", 500, "settings down");
    const auto failed = booth_->cycle();
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->promptsPushed, 0);
    EXPECT_EQ(failed->eventsPushed, 1);
    EXPECT_TRUE(cloud_.storedFields(eventPath(id)));
    // The new style stayed in the local store and goes up once the settings can be read again.
    EXPECT_EQ(booth_->cycle()->promptsPushed, 1);
}

// The gallery is the last step, so its failure shows that the earlier writes stay although the
// caller gets an error and no counts.
TEST_F(EventSyncServiceTest, AFailingGalleryGivesNoResultButKeepsWhatWasPushed) {
    const QString id = booth_->createEvent(QStringLiteral("Ples"));
    // The cycle's queries come in order: the event index, the AI-style index, the gallery.
    cloud_.delayNext("POST", ":runQuery", std::chrono::milliseconds(1));
    // The two short delays only use up the first two queries, so that the failure meets the third.
    cloud_.delayNext("POST", ":runQuery", std::chrono::milliseconds(1));
    cloud_.failNext("POST", ":runQuery", 500, "gallery query failed");
    EXPECT_THROW(booth_->cycle(), FirestoreRequestException);
    EXPECT_TRUE(cloud_.storedFields(eventPath(id)));
    EXPECT_FALSE(booth_->event(id)->syncDirty);
    // Three queries, the last one about photoDownloads, confirm that the failure hit the gallery
    // and no earlier step.
    ASSERT_EQ(requestsTo(":runQuery").size(), 3u);
    EXPECT_NE(requestsTo(":runQuery")[2]["body"].get<std::string>().find("photoDownloads"),
              std::string::npos);

    const auto result = booth_->cycle();
    ASSERT_TRUE(result);
    // Nothing fails any more and the gallery holds nothing new, so the cycle completes without a
    // gallery change.
    EXPECT_FALSE(result->galleryChanged);
}

// With no delays queued before it, the failure meets the first query, the event index. Push needs
// the index to tell new events from known ones, so nothing may be written.
TEST_F(EventSyncServiceTest, AFailingEventIndexEndsTheCycle) {
    const QString id = booth_->createEvent(QStringLiteral("Ples"));
    cloud_.failNext("POST", ":runQuery", 500, "index down");
    EXPECT_THROW(booth_->cycle(), FirestoreRequestException);
    // A single query means that the style and gallery steps were not reached either.
    EXPECT_EQ(requestsTo(":runQuery").size(), 1u);
    EXPECT_TRUE(booth_->event(id)->syncDirty);
}

TEST_F(EventSyncServiceTest, ADriverDisposedDuringACycleDeliversNothing) {
    const QString id = booth_->createEvent(QStringLiteral("Ples"));
    // Holds the index query open long enough for dispose() to come while the cycle is waiting for
    // it.
    cloud_.delayNext("POST", ":runQuery", std::chrono::milliseconds(400));
    std::vector<EventSyncResult> results;
    std::vector<QString> lines;
    // The driver takes over the service, so booth_->cycle() must not be called after this. The
    // store stays with booth_, which outlives the driver.
    EventSyncController driver(
        std::move(booth_->service), [&](const EventSyncResult& r) { results.push_back(r); },
        std::make_shared<support::ManualTimerFactory>(),
        [&](const QString& line) { lines.push_back(line); });
    driver.start();
    // The booth record is written, the event index is on its way.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !requestsTo("/booths/").empty(); }, 10000));
    driver.dispose();
    // The running cycle ends at its request on the closed client.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !lines.empty(); }, 10000));
    // This is the driver's own line, from the sink given to it above, not one from booth_->lines.
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Event sync cycle failed: ")));

    // The index never arrived, so push had not begun: no result, no document, and the event is
    // still dirty.
    EXPECT_TRUE(results.empty());
    EXPECT_EQ(cloud_.storedFields(eventPath(id)), std::nullopt);
    EXPECT_TRUE(booth_->event(id)->syncDirty);
}

// Two booths of one account: each sees the other's events after one cycle each, and an edit
// travels back by the merge rule.
class TwoBoothTest : public EventSyncServiceTest {
  protected:
    // Has its own store and so its own booth id; only the account is shared with booth_.
    std::unique_ptr<Booth> other_ = makeBooth();
};

TEST_F(TwoBoothTest, EachBoothSeesTheOthersEventsAndEditsTravelBack) {
    const QString fromA = booth_->createEvent(QStringLiteral("Ples A"));
    const QString fromB = other_->createEvent(QStringLiteral("Svatba B"));
    // The order of the cycles matters. A pushes first, so B pushes its own event and pulls A's in
    // one cycle, while A needs a second cycle to see B's.
    ASSERT_EQ(booth_->cycle()->eventsPushed, 1);
    const auto second = other_->cycle();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->eventsPushed, 1);
    EXPECT_EQ(second->eventsPulled, 1);
    ASSERT_TRUE(other_->event(fromA));
    EXPECT_EQ(other_->event(fromA)->event.name, "Ples A");
    // A pulled event must arrive clean, or B would push A's event back in its next cycle.
    EXPECT_FALSE(other_->event(fromA)->syncDirty);
    // Pulling must not change which event the booth is running.
    EXPECT_FALSE(other_->event(fromA)->isCurrent);

    EXPECT_EQ(booth_->cycle()->eventsPulled, 1);
    ASSERT_TRUE(booth_->event(fromB));
    EXPECT_EQ(booth_->event(fromB)->event.name, "Svatba B");
    EXPECT_NE(booth_->setting(kBoothIdSetting), other_->setting(kBoothIdSetting));

    // B edits A's event; A applies it.
    other_->repo->selectCurrentEvent(fromA);
    // Changes the current event, which is why A's event was selected first.
    other_->repo->updateCurrentEvent({.name = QStringLiteral("Ples A, upraveno"),
                                      .language = QStringLiteral("cs"),
                                      .countdownSeconds = 9});
    ASSERT_EQ(other_->cycle()->eventsPushed, 1);
    const auto applied = booth_->cycle();
    ASSERT_TRUE(applied);
    EXPECT_EQ(applied->eventsPulled, 1);
    const auto edited = booth_->event(fromA).value();
    EXPECT_EQ(edited.event.name, "Ples A, upraveno");
    EXPECT_EQ(edited.event.countdownSeconds, 9);
    EXPECT_FALSE(edited.syncDirty);
    // A stores the time that B gave the edit, not the time of the pull, so both booths compare the
    // same value later on.
    EXPECT_EQ(edited.remoteUpdatedAt, other_->event(fromA)->updatedAt);
    EXPECT_TRUE(edited.isCurrent); // the booth's own current event stays current

    // Nothing new: a further cycle on either side moves no event.
    for (Booth* booth : {booth_.get(), other_.get()}) {
        const auto quiet = booth->cycle();
        ASSERT_TRUE(quiet);
        // Checked on both sides, since an edit bouncing between the booths would show here as a
        // push on one and a pull on the other.
        EXPECT_EQ(quiet->eventsPushed, 0);
        EXPECT_EQ(quiet->eventsPulled, 0);
    }
}

// Compares a waiting local edit with the cloud twice: at equal times the local one stays, at a
// later cloud time it is replaced.
TEST_F(EventSyncServiceTest, ALocalEditNotYetPushedIsKeptUntilTheCloudIsNewer) {
    const QString id = booth_->createEvent(QStringLiteral("Ples"));
    ASSERT_TRUE(booth_->cycle());
    // The edit stays local in the next two cycles: its new file cannot be uploaded.
    booth_->editWithNewBackground(QStringLiteral("Local edit"));
    // Two failures, one for each cycle that follows. With only one, the second cycle would push
    // the local edit and skip the newer cloud version.
    cloud_.failNext("POST", "uploadType=media", 503, "storage busy", 2);
    const QString localTime = booth_->event(id)->updatedAt;

    // The dashboard writes the event at the very time of the local edit, and later again.
    FirestoreRestClient dashboard({qs(cloud_.documentsUrl()), currentToken(), {}, nullptr});
    // Sets updatedAt along with the name, because the merge goes by that time; the mask leaves all
    // other fields as the booth wrote them.
    const auto dashboardEdit = [&](const QString& name, const QString& at) {
        runTask(dashboard.patchDocument(qs(eventPath(id)), {{"eventName", name}, {"updatedAt", at}},
                                        {"eventName", "updatedAt"}));
    };
    // The same time to the character, so this is the tie, and a tie must not overwrite the edit.
    dashboardEdit(QStringLiteral("Equal time"), localTime);
    auto result = booth_->cycle();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->eventsPulled, 0);
    EXPECT_EQ(booth_->event(id)->event.name, "Local edit");
    EXPECT_TRUE(booth_->event(id)->syncDirty);

    // Later than any time the booth gives its own edits, so the cloud wins for certain.
    dashboardEdit(QStringLiteral("Newer in the cloud"), QStringLiteral("2999-01-01T00:00:00.000Z"));
    result = booth_->cycle();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->eventsPulled, 1);
    const auto applied = booth_->event(id).value();
    EXPECT_EQ(applied.event.name, "Newer in the cloud");
    EXPECT_EQ(applied.remoteUpdatedAt, "2999-01-01T00:00:00.000Z");
    // The local edit is gone and the event is clean, so the replaced version is not pushed later.
    EXPECT_FALSE(applied.syncDirty);
}

// A pulled layout set or screen design that cannot be read (no JSON at all, or JSON nested far
// too deeply) does not replace the local one: the rest of the event is applied, the local texts
// stay, and the cycle says which event and which field.
TEST_F(EventSyncServiceTest, APulledTextThatCannotBeReadKeepsTheLocalOne) {
    const QString id = booth_->createEvent(QStringLiteral("Ples"));
    const QString layout =
        QStringLiteral(R"({"layouts":[{"id":"mine"}],"selectedLayoutId":"mine"})");
    const QString screen = QStringLiteral(R"({"welcome":{"title":"Vítejte"}})");
    // Sets both texts here so that the first cycle carries them to the cloud and there is a
    // document to spoil.
    booth_->repo->updateEventAssetState(id, {.layoutJson = layout, .screenDesignJson = screen});
    ASSERT_TRUE(booth_->cycle());

    FirestoreRestClient dashboard({qs(cloud_.documentsUrl()), currentToken(), {}, nullptr});
    // Every bracket is closed, so the text is well formed and only its depth of 100000 can make it
    // unreadable.
    const QString deep = QString(100000, u'[') + QString(100000, u']');
    runTask(dashboard.patchDocument(qs(eventPath(id)),
                                    {{"eventName", QStringLiteral("Ples, upraveno")},
                                     {"layoutJson", QStringLiteral("layouts: none {")},
                                     {"screenDesignJson", deep},
                                     {"updatedAt", QStringLiteral("2999-01-01T00:00:00.000Z")}},
                                    {"eventName", "layoutJson", "screenDesignJson", "updatedAt"}));
    // Drops the lines of the first cycle, so what is found below comes from the pull.
    booth_->lines.clear();

    const auto result = booth_->cycle();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->eventsPulled, 1);
    const BoothEventSyncRecord pulled = booth_->event(id).value();
    EXPECT_EQ(pulled.event.name, "Ples, upraveno") << "the rest of the event was applied";
    EXPECT_EQ(pulled.layoutJson, layout);
    EXPECT_EQ(pulled.screenDesignJson, screen);
    // Both fields are bad at once, and each must be reported in a line of its own.
    for (const char* field : {"layoutJson", "screenDesignJson"}) {
        EXPECT_TRUE(std::any_of(booth_->lines.begin(), booth_->lines.end(),
                                [&](const QString& line) {
                                    return line == QStringLiteral("Event %1 from the cloud: %2 "
                                                                  "cannot be read as JSON; the "
                                                                  "local text is kept.")
                                                       .arg(id, QLatin1String(field));
                                }))
            << field << "\n"
            << QStringList(booth_->lines.begin(), booth_->lines.end()).join(u'\n').toStdString();
    }
}

TEST_F(TwoBoothTest, AssetFilesBroughtInLaterCountAsPulled) {
    const QString id = booth_->createEvent(QStringLiteral("Ples"));
    booth_->editWithNewBackground(QStringLiteral("Ples"));
    ASSERT_EQ(booth_->cycle()->eventsPushed, 1);

    // B applies the event, but its background cannot be fetched yet.
    cloud_.failNext("GET", "alt=media", 503, "storage busy");
    const auto first = other_->cycle();
    ASSERT_TRUE(first);
    // The 1 is for the document alone. The failed download adds nothing, and refreshAssets catches
    // it, so the cycle still gives a result.
    EXPECT_EQ(first->eventsPulled, 1);
    EXPECT_EQ(other_->event(id)->event.backgroundImagePath, "");

    // The document is unchanged; the file arrives, and that counts.
    const auto second = other_->cycle();
    ASSERT_TRUE(second);
    // This 1 comes from refreshAssets, not from pull, as the event has not changed in the cloud.
    EXPECT_EQ(second->eventsPulled, 1);
    const QString cached = other_->event(id)->event.backgroundImagePath;
    ASSERT_FALSE(cached.isEmpty());
    EXPECT_TRUE(std::filesystem::exists(cached.toStdString()));
    // Fetching the file must not count as an edit, or B would push the event back.
    EXPECT_FALSE(other_->event(id)->syncDirty);
    EXPECT_EQ(other_->cycle()->eventsPulled, 0);
}

// Three cloud documents meet the pull: a deleted event that the booth has changed, a deleted one
// it never had, and one whose id is refused.
TEST_F(TwoBoothTest, ACloudDeletionArchivesAndADeletedUnknownEventIsNotCreated) {
    const QString shared = booth_->createEvent(QStringLiteral("Shared"));
    ASSERT_TRUE(booth_->cycle());
    ASSERT_TRUE(other_->cycle());
    // Changed on A, and not pushed: its new file cannot be uploaded.
    booth_->editWithNewBackground(QStringLiteral("Shared"));
    // Keeps A's edit from being pushed ahead of the pull, so the deletion meets an event that is
    // still dirty.
    cloud_.failNext("POST", "uploadType=media", 503, "storage busy");

    // The dashboard deletes the event, and a second one that the booths never saw.
    PlainMap deletion{{"deletedAt", "2030-01-01T00:00:00.000Z"},
                      {"updatedAt", "2030-01-01T00:00:00.000Z"}};
    FirestoreRestClient dashboard({qs(cloud_.documentsUrl()), currentToken(), {}, nullptr});
    runTask(dashboard.patchDocument(qs(eventPath(shared)), deletion, {"deletedAt", "updatedAt"}));
    // The copy adds the owner, which makes the document one of this account's, and is written
    // without a mask as it does not exist yet.
    PlainMap gone = deletion;
    gone.set("ownerUid", qs(uid()));
    gone.set("eventName", "Gone");
    runTask(dashboard.patchDocument(QStringLiteral("events/event-gone"), gone));

    // And one whose id is no plain name.
    runTask(dashboard.patchDocument(
        QStringLiteral("events/odd.id"),
        {{"ownerUid", qs(uid())}, {"eventName", "Odd"}, {"updatedAt", "2030-01-01T00:00:00Z"}}));

    const auto result = booth_->cycle();
    ASSERT_TRUE(result);
    // Only the archived event counts; the unknown deleted one and the refused id add nothing.
    EXPECT_EQ(result->eventsPulled, 1);
    const auto archived = booth_->event(shared).value();
    EXPECT_EQ(archived.event.archivedAt, "2030-01-01T00:00:00.000Z");
    EXPECT_EQ(archived.event.status, "archived");
    // Clean although the edit never reached the cloud: the deletion settles it, and the edit is
    // not pushed afterwards.
    EXPECT_FALSE(archived.syncDirty);
    EXPECT_FALSE(booth_->event(QStringLiteral("event-gone")));
    EXPECT_FALSE(booth_->event(QStringLiteral("odd.id")));
    // A refused id is reported by name, while the unknown deleted event is passed over without a
    // line being required.
    EXPECT_NE(std::find(booth_->lines.begin(), booth_->lines.end(),
                        QStringLiteral("Event id \"odd.id\" from the cloud skipped: not a plain "
                                       "name")),
              booth_->lines.end());
}

TEST_F(TwoBoothTest, AnEventDeletedBetweenQueryAndReadIsNeitherAppliedNorCounted) {
    const QString id = booth_->createEvent(QStringLiteral("Ples"));
    ASSERT_TRUE(booth_->cycle());
    // The index query still lists the event and only the single read finds nothing, which is the
    // gap between the two requests.
    cloud_.failNext("GET", "documents/" + eventPath(id), 404, "gone");
    const auto result = other_->cycle();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->eventsPulled, 0);
    // No row may be left behind, so the event still counts as unknown and the next cycle can apply
    // it.
    EXPECT_FALSE(other_->event(id));
    // The next cycle reads it.
    EXPECT_EQ(other_->cycle()->eventsPulled, 1);
}

} // namespace
} // namespace mivo::cloud
