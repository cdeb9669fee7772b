/*
 * Drives the event store's sync calls through a repository on a store folder of its own and checks
 * what they leave in the events table through a second database connection. Actions go in through
 * `repo`; results come back as text through `column` and `count`, and some tests also write
 * through that second connection to reach a state they need. The cases follow an event through
 * listing, push, pull, archiving and asset updates, then turn to its folders and to clearing the
 * synced data. Several expectations lean on a new event being both current and dirty.
 */
#include "app/design/errors.h"
#include "app/design/json.h"
#include "app/design/print_layout_set.h"
#include "app/storage/events_table_fixture_for_test.h"
#include "app/storage/sql.h"
#include "app/storage/store_fixture.h"

#include <fstream>
#include <gtest/gtest.h>
#include <stdexcept>

namespace mivo::storage {
namespace {

// Only l1 carries AI choices, so a pulled document that lacks them shows whether the stored ones
// survive.
constexpr const char* storedLayouts =
    R"({"layouts":[{"id":"l1","aiPromptIds":["style-a"],"aiPrompt":"oil"},{"id":"l2"}]})";
// Lies far before any time stamped while the test runs, so a row that shows it took the cloud's
// time. The ISO form has a fixed width, so comparing two such texts compares their times.
constexpr const char* cloudTime = "2001-03-01T10:00:00.000Z";

class EventSyncTest : public testing::EventsTableTest {
  protected:
    // Reads the id back from the current event, which works because creating an event also selects
    // it. Each call therefore moves the current mark to the newest event, and the tests with two
    // events count on that.
    QString create(const QString& name) {
        repo->events().createAndSelectEvent({.name = name, .language = "cs", .qrEnabled = true});
        return repo->events().currentEventForSync().value().id;
    }
    // Gives the full record as the sync sees it, so a test changes just the fields it is about. An
    // unknown id throws and fails the test instead of handing out a blank record.
    cloud::BoothEventSyncRecord record(const QString& id) {
        for (const cloud::BoothEventSyncRecord& r : repo->events().listEventsForSync()) {
            if (r.event.id == id) {
                return r;
            }
        }
        throw std::logic_error("no such event");
    }
    // A table name cannot be a bound parameter, so it is joined into the text. The result can be
    // dereferenced because count(*) gives a row even for an empty table.
    int count(const char* table) {
        const std::string text = std::string("select count(*) from ") + table;
        return sql::firstText(db, text.c_str())->toInt();
    }
};

TEST_F(EventSyncTest, ListsEveryEventOldestFirstWithItsSyncColumns) {
    const QString first = create("First");
    const QString second = create("Second");
    // Makes the later insert the older event, so the expected order is second, first; a list in
    // insertion order would fail.
    sql::run(db, "update events set created_at = '2020-01-01T00:00:00.000Z' where id = ?", second);
    // Passing a remote time stores it and clears the dirty flag, while the second event stays
    // current and dirty for contrast.
    repo->events().archiveEventLocally(first, cloudTime, cloudTime);
    const QList<cloud::BoothEventSyncRecord> list = repo->events().listEventsForSync();
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].event.id, second);
    EXPECT_TRUE(list[0].isCurrent);
    EXPECT_TRUE(list[0].syncDirty);
    EXPECT_EQ(list[0].layoutJson, column("layout_json", second));
    EXPECT_EQ(list[1].event.id, first);
    EXPECT_EQ(list[1].event.archivedAt, cloudTime);
    EXPECT_FALSE(list[1].syncDirty);
    EXPECT_EQ(list[1].remoteUpdatedAt, cloudTime);
}

// A push takes time, so `markEventSynced` is told which updated_at was sent. The remote time is
// stored either way, but the dirty flag goes only while the row still has that updated_at;
// otherwise an edit made during the push would never be sent.
TEST_F(EventSyncTest, APushLeavesTheRowDirtyWhenItChangedMeanwhile) {
    for (const bool editedDuringPush : {false, true}) {
        const QString id = create("Push");
        const QString pushed = column("updated_at", id);
        if (editedDuringPush) {
            repo->events().updateCurrentEventGdprEnabled(true);
            // If the edit fell on the same timestamp as the creation, the two rounds could not be
            // told apart, so the test stops here.
            ASSERT_NE(column("updated_at", id), pushed);
        }
        repo->events().markEventSynced(id, pushed);
        EXPECT_EQ(column("remote_updated_at", id), pushed);
        EXPECT_EQ(column("sync_dirty", id), editedDuringPush ? "1" : "0") << editedDuringPush;
    }
}

TEST_F(EventSyncTest, APullKeepsTheBoothsFolderBackgroundCurrentStateAndAiChoices) {
    const QString id = create("Wedding");
    // The stored row needs AI choices and a local background before the pull, since these are what
    // the upsert has to find and keep.
    sql::run(db,
             "update events set layout_json = ?, background_image_path = '/local/bg.png' "
             "where id = ?",
             storedLayouts, id);
    const QString slug = column("slug", id);
    const QString createdAt = column("created_at", id);

    // Starts from the booth's own record and changes both kinds of field: those the cloud decides
    // (name, copies, consent, assets) and those the booth keeps (slug, background, current mark).
    cloud::BoothEventSyncRecord pulled = record(id);
    pulled.event.name = "Wedding (edited online)";
    pulled.event.slug = "other-slug";
    pulled.event.backgroundImagePath = "/cloud/elsewhere.png";
    pulled.event.autoPrintCopies = 4;
    pulled.event.gdprEnabled = true;
    pulled.event.gdprText = "Consent";
    // Has the same layout ids as the stored text but no AI fields, so "style-a" can only come back
    // from the booth's row.
    pulled.layoutJson = R"({"layouts":[{"id":"l1"},{"id":"l2"}]})";
    pulled.assetsJson = R"({"a1":{}})";
    pulled.updatedAt = cloudTime;
    pulled.remoteUpdatedAt = cloudTime;
    pulled.isCurrent = false;
    repo->events().upsertEventFromRemote(pulled);

    EXPECT_EQ(column("name", id), "Wedding (edited online)");
    // The pull changes only `autoPrintCopies`, to 4, yet print_copies follows it.
    EXPECT_EQ(column("print_copies", id), "4");
    EXPECT_EQ(column("auto_print_copies", id), "4");
    EXPECT_EQ(column("gdpr_text", id), "Consent");
    EXPECT_EQ(column("assets_json", id), R"({"a1":{}})");
    EXPECT_EQ(column("remote_updated_at", id), cloudTime);
    EXPECT_EQ(column("slug", id), slug);
    EXPECT_EQ(column("background_image_path", id), "/local/bg.png");
    EXPECT_EQ(column("is_current", id), "1");
    EXPECT_EQ(column("created_at", id), createdAt);
    // The booth's style choice was kept, so the row goes back to the cloud.
    const design::Json layouts = design::json::parse(column("layout_json", id).toStdString());
    EXPECT_EQ(layouts["layouts"][0]["aiPromptIds"], design::Json::array({"style-a"}));
    EXPECT_EQ(column("sync_dirty", id), "1");
    // The merged row differs from what the cloud sent, so it gets a fresh local time instead of
    // `cloudTime`.
    EXPECT_GT(column("updated_at", id), QString(cloudTime));
}

// The counterpart of the test above: with no AI choice to keep, the row equals the cloud's, takes
// its time and loses the dirty flag it had since creation.
TEST_F(EventSyncTest, APullWithNothingKeptIsCleanAndABlankLayoutTakesTheDefaultSet) {
    const QString id = create("Party");
    cloud::BoothEventSyncRecord pulled = record(id);
    pulled.event.language = "de";
    // Two spaces rather than an empty text: blanks alone count as no layout. The default set then
    // follows the pulled language "de", not the "cs" the event was created with.
    pulled.layoutJson = "  ";
    pulled.updatedAt = cloudTime;
    repo->events().upsertEventFromRemote(pulled);
    EXPECT_EQ(column("layout_json", id).toStdString(),
              design::PrintLayoutSet::defaultSet(u"de").toJsonString());
    EXPECT_EQ(column("language", id), "de");
    EXPECT_EQ(column("sync_dirty", id), "0");
    EXPECT_EQ(column("updated_at", id), cloudTime);
}

// An id the store does not have leads to an insert. The slug "  gala " is trimmed to "gala", which
// the local event already uses, so it becomes "gala-2". The incoming current and dirty flags are
// ignored, and the empty creation time is filled in.
TEST_F(EventSyncTest, APulledNewEventGetsAFreeSlugAndIsNeitherCurrentNorDirty) {
    const QString local = create("Gala");
    cloud::BoothEventSyncRecord pulled = record(local);
    pulled.event.id = "event-remote";
    pulled.event.slug = "  gala ";
    pulled.event.backgroundImagePath = "/cloud/bg.png";
    pulled.layoutJson = R"({"layouts":[{"id":"l1"}]})";
    pulled.createdAt = "";
    pulled.updatedAt = cloudTime;
    pulled.remoteUpdatedAt = cloudTime;
    pulled.isCurrent = true;
    pulled.syncDirty = true;
    repo->events().upsertEventFromRemote(pulled);
    EXPECT_EQ(column("slug", "event-remote"), "gala-2");
    EXPECT_EQ(column("is_current", "event-remote"), "0");
    EXPECT_EQ(column("sync_dirty", "event-remote"), "0");
    EXPECT_EQ(column("background_image_path", "event-remote"), "/cloud/bg.png");
    EXPECT_FALSE(column("created_at", "event-remote").isEmpty());
    EXPECT_EQ(column("updated_at", "event-remote"), cloudTime);
    EXPECT_EQ(repo->events().currentEventForSync()->id, local);
}

TEST_F(EventSyncTest, ArchivingKeepsTheCurrentEventAndAnEmptyRemoteTimeKeepsTheStoredOne) {
    const QString id = create("Fair");
    // `cloudTime` is not the row's updated_at, so this stores the remote time but leaves the row
    // dirty; the 0 expected below is the work of the archiving.
    repo->events().markEventSynced(id, cloudTime);
    repo->events().archiveEventLocally(id, "2026-04-01T00:00:00.000Z", "");
    EXPECT_EQ(column("status", id), "archived");
    EXPECT_EQ(column("archived_at", id), "2026-04-01T00:00:00.000Z");
    EXPECT_EQ(column("remote_updated_at", id), cloudTime);
    EXPECT_EQ(column("sync_dirty", id), "0");
    EXPECT_EQ(repo->events().currentEventForSync()->id, id);
}

// Fields left out of the argument leave their columns alone. An unchanged updated_at matters to
// `markEventSynced`: if storing an asset path touched it, a push under way would leave the row
// dirty.
TEST_F(EventSyncTest, AssetStateSetsOnlyTheGivenColumnsAndLeavesTheSyncState) {
    const QString id = create("Expo");
    const QString updatedAt = column("updated_at", id);
    const QString layout = column("layout_json", id);
    repo->events().updateEventAssetState(id, {.assetsJson = QStringLiteral(R"({"x":{}})")});
    EXPECT_EQ(column("assets_json", id), R"({"x":{}})");
    EXPECT_EQ(column("layout_json", id), layout);
    EXPECT_EQ(column("sync_dirty", id), "1");
    EXPECT_EQ(column("updated_at", id), updatedAt);

    repo->events().updateEventAssetState(id, {.backgroundAssetId = QStringLiteral("asset-1"),
                                              .backgroundImagePath = QStringLiteral("/p/bg.png")});
    EXPECT_EQ(column("background_asset_id", id), "asset-1");
    EXPECT_EQ(column("background_image_path", id), "/p/bg.png");
    EXPECT_EQ(column("assets_json", id), R"({"x":{}})");
    repo->events().updateEventAssetState(id, {});
    EXPECT_EQ(column("updated_at", id), updatedAt);
}

TEST_F(EventSyncTest, TheAssetsFolderIsTheEventsOrTheCurrentOnes) {
    // Has to come before the first event is created, because afterwards an unknown id falls back
    // to the current event.
    EXPECT_THROW(repo->events().ensureEventAssetsCacheDir("nobody"), design::StateError);
    const QString first = create("One");
    const QString second = create("Two");
    const std::filesystem::path own = repo->events().ensureEventAssetsCacheDir(first);
    EXPECT_EQ(own, repo->eventsRoot() / column("slug", first).toStdString() / "assets");
    EXPECT_TRUE(std::filesystem::is_directory(own));
    EXPECT_EQ(repo->events().ensureEventAssetsCacheDir("nobody"),
              repo->eventsRoot() / column("slug", second).toStdString() / "assets");
}

TEST_F(EventSyncTest, AnAccountSwitchRemovesTheAccountsDataAndOnlyEventFolders) {
    repo->settings().setAppSetting("booth_id", "booth-7");
    repo->settings().setAppSetting("booth_name", "Lobby");
    repo->settings().setAppSetting("prompt_library_revision", "12");
    repo->settings().setAppSetting("prompt_default_reference_url", "https://example.test/ref.png");
    repo->settings().updateAdminPin(true, QStringLiteral("4321"));
    const QString id = create("Ball");
    // Creates the session row that the next statement selects from, which gives the photo a valid
    // event and session. The fixed id 'photo-1' allows for just one session.
    repo->sessionPhotos().createLayoutCapturePlan({1});
    sql::run(db, "insert into photos (id, event_id, session_id, kind, path, mime_type, created_at) "
                 "select 'photo-1', event_id, id, 'final', '/x.jpg', 'image/jpeg', created_at "
                 "from sessions");
    repo->galleries().upsertRemotePhoto({.downloadCode = "CODE1", .eventId = id});
    repo->promptLibrary().createPrompt("Style", "Prompt", true);
    const std::filesystem::path folder = repo->events().ensureEventAssetsCacheDir(id).parent_path();
    // A file in the folder shows that folders with content are removed too.
    std::ofstream(folder / "kept-nowhere.txt") << "x";
    // A row whose slug is not the store's own names no folder that may be removed.
    const std::filesystem::path outside = repo->eventsRoot().parent_path() / "outside";
    std::filesystem::create_directories(outside);
    const QString odd = create("Odd");
    // Joined to the events root, this slug would lead to the folder `outside` next to it.
    sql::run(db, "update events set slug = '../outside' where id = ?", odd);
    // Lies inside the events root but belongs to no event row, so it has to stay.
    const std::filesystem::path other = repo->eventsRoot() / "_camera-test";
    std::filesystem::create_directories(other);

    repo->events().clearSyncedData();

    for (const char* table :
         {"events", "sessions", "photos", "remote_photos", "prompt_libraries"}) {
        EXPECT_EQ(count(table), 0) << table;
    }
    EXPECT_FALSE(std::filesystem::exists(folder));
    EXPECT_TRUE(std::filesystem::exists(outside));
    EXPECT_TRUE(std::filesystem::exists(other));
    EXPECT_EQ(repo->settings().getAppSetting("prompt_library_revision"), "");
    EXPECT_EQ(repo->settings().getAppSetting("prompt_default_reference_url"), "");
    EXPECT_EQ(repo->settings().getAppSetting("booth_id"), "booth-7");
    EXPECT_EQ(repo->settings().getAppSetting("booth_name"), "Lobby");
    EXPECT_TRUE(repo->settings().verifyAdminPin(QStringLiteral("4321")));
    // The wrong PIN is tried as well, because a store that had lost its PIN and accepted anything
    // would pass the first check.
    EXPECT_FALSE(repo->settings().verifyAdminPin(QStringLiteral("0000")));
}

} // namespace
} // namespace mivo::storage
