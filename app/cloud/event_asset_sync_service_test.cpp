/*
 * Runs the push, download and manifest-merge steps against a real event store and the object
 * storage of the cloud fixture. A test puts files on disk and state into the event's row, then
 * calls push() or ensure(), each of which reads the row afresh and waits for the service's task.
 * The outcome is checked in up to four places: the returned record, the row read again, the
 * requests in the cloud's journal, and the diagnostic lines caught in lines_. The journal keeps
 * growing, so a test that counts the requests of one step clears it first.
 */
#include "app/cloud/cloud_test_fixture.h"
#include "app/cloud/event_asset_sync_service.h"
#include "app/cloud/firebase_storage_rest_client.h"
#include "app/design/json.h"
#include "app/storage/store_fixture.h"

#include <QStringList>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace mivo::cloud {
namespace {

using namespace testsupport;
namespace fs = std::filesystem;

QString pathText(const fs::path& path) {
    return QString::fromStdString(path.string());
}

// Opening an output stream creates no folders, so the parent is made first. The stream is a
// temporary that closes at the end of its statement; a later setModified therefore isn't undone by
// a delayed write.
void writeFile(const fs::path& file, const std::string& bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
}

// A file that cannot be opened reads as an empty text, so comparing with non-empty bytes also
// proves that the file exists.
std::string readFile(const fs::path& file) {
    std::ifstream input(file, std::ios::binary);
    std::stringstream text;
    text << input.rdbuf();
    return text.str();
}

// Sets the file's time to midnight UTC on 1 January of the given year, which puts it clearly
// before or after an upload made while the test runs.
void setModified(const fs::path& file, int year) {
    using namespace std::chrono;
    // The parameter hides the chrono type of the same name, hence the full qualification of year.
    const sys_days firstOfJanuary =
        year_month_day{std::chrono::year{year}, January, std::chrono::day{1}};
    // The file clock may count from another epoch than the system clock, so the time is converted
    // and not merely cast.
    fs::last_write_time(file, file_clock::from_sys(sys_time<system_clock::duration>(
                                  firstOfJanuary.time_since_epoch())));
}

// The asset steps over a real store in a private folder and devcloud's object storage.
class EventAssetSyncTest : public CloudTest {
  protected:
    // The id is taken from the first listed row, which relies on the fresh store listing no other
    // event ahead of this one. Files under assets_ count as the booth's own and may be uploaded.
    EventAssetSyncTest() {
        repo_->createAndSelectEvent({.name = QStringLiteral("Ples"), .language = "cs"});
        eventId_ = repo_->listEventsForSync().front().event.id;
        assets_ = repo_->ensureEventAssetsCacheDir(eventId_);
    }

    // Queries the store on each call, so comparing its result with what a step returned shows
    // whether the step really stored it. When the row is gone the test is marked failed and an
    // empty record lets it run on.
    BoothEventSyncRecord record() {
        for (const BoothEventSyncRecord& row : repo_->listEventsForSync()) {
            if (row.event.id == eventId_) {
                return row;
            }
        }
        ADD_FAILURE() << "no event row";
        return {};
    }

    // All three texts are part of the update on each call. Without a third argument the manifest
    // is given an empty text, not left out of the update.
    void setTexts(const std::string& layout, const std::string& screen,
                  const std::string& assets = {}) {
        repo_->updateEventAssetState(eventId_, {.layoutJson = QString::fromStdString(layout),
                                                .screenDesignJson = QString::fromStdString(screen),
                                                .assetsJson = QString::fromStdString(assets)});
    }

    // Uploads and downloads are told apart by their query text. Uploads made by seedAsset are
    // counted too, so tests that seed clear the journal before the step they measure.
    std::vector<Json> uploads() { return requestsTo("uploadType=media"); }
    std::vector<Json> downloads() { return requestsTo("alt=media"); }

    // Stores an object as another booth of the account would have, and gives its manifest entry.
    Json seedAsset(const QString& id, const std::string& bytes, const char* contentType) {
        // The path is built by the same function the service's objects are checked against. The
        // caller picks the manifest key separately, which lets a test list an object stored as "x"
        // under the key "../x".
        const QString objectPath = storageObjectPathForAsset(id, eventId_, qs(uid()));
        const QString url = runTask(
            storage_.uploadObject(QByteArray::fromStdString(bytes), contentType, objectPath));
        return EventAssetEntry{objectPath, url, contentType, "2024-01-01T10:00:00.000Z"}.toJson();
    }

    // Both helpers start from the stored row, so a second call sees what the first one stored and
    // not a record the test still holds.
    BoothEventSyncRecord push() { return runTask(service_.pushEventAssets(record(), qs(uid()))); }
    bool ensure() { return runTask(service_.ensureEventAssets(record())); }

    bool saidSomethingWith(const QString& part) const {
        return std::any_of(lines_.begin(), lines_.end(),
                           [&](const QString& line) { return line.contains(part); });
    }

    // Members are built in this order and destroyed in reverse. The service holds references to
    // the repository and the client, and its sink writes to lines_, so it must stay below all
    // three.
    storage::testing::StoreFixture store_;
    std::unique_ptr<storage::LocalBoothRepository> repo_ = store_.open();
    FirebaseStorageRestClient storage_{
        {qs(cloud_.baseUrl()), qs(cloud_.settings().bucket), currentToken(), nullptr}};
    QStringList lines_;
    EventAssetSyncService service_{*repo_, storage_,
                                   AssetUploadFolders(repo_->eventsRoot(), store_.supportFolder()),
                                   [this](const QString& line) { lines_.push_back(line); }};
    QString eventId_;
    fs::path assets_;
};

// Six references lead to two uploads: layout elements 0 and 1 name the same file under different
// keys, element 2 names a file that doesn't exist, elements 3 and 4 are a web address and inline
// data, and the screen names the first file again.
TEST_F(EventAssetSyncTest, NewLocalFilesAreUploadedOncePerTextAndGetIds) {
    // The upper-case suffix checks that the type is found regardless of case: ".PNG" becomes
    // ".png" and gives image/png.
    const fs::path logo = assets_ / "logo.PNG";
    writeFile(logo, "png-bytes");
    const std::string file = logo.string();
    // Lies in the booth's own folder but is never written. The push still succeeds, and the
    // reference simply gets no id.
    const std::string missing = (assets_ / "gone.png").string();
    setTexts(R"({"elements":[{"assetPath":")" + file + R"(","assetId":""},)" +
                 R"({"backgroundPath":")" + file + R"("},{"assetPath":")" + missing + R"("},)" +
                 R"({"url":"https://web/b.png"},{"url":"data:image/png;base64,AA"}]})",
             R"({"logo":{"url":")" + file + R"(","asset_id":""}})");
    const BoothEventSyncRecord before = record();

    const BoothEventSyncRecord pushed = push();

    // The layout's two references to the file share one upload; the screen has its own.
    ASSERT_EQ(uploads().size(), 2u);
    const Json layout = design::json::parse(pushed.layoutJson.toStdString());
    const Json screen = design::json::parse(pushed.screenDesignJson.toStdString());
    // Ids are made during the push, so the test reads one from the result and measures the other
    // references against it.
    const std::string layoutId = layout["elements"][0]["assetId"];
    EXPECT_EQ(layout["elements"][1]["backgroundAssetId"], layoutId);
    EXPECT_EQ(layout["elements"][0]["assetPath"], file);
    EXPECT_FALSE(layout["elements"][2].contains("assetId"));
    EXPECT_FALSE(layout["elements"][3].contains("asset_id"));
    EXPECT_FALSE(layout["elements"][4].contains("asset_id"));
    const std::string screenId = screen["logo"]["asset_id"];
    // Files are shared within one text only; the same file in the screen text gets a second id and
    // a second object.
    EXPECT_NE(screenId, layoutId);

    const EventAssetManifest manifest = decodeEventAssets(pushed.assetsJson.toStdString());
    ASSERT_EQ(manifest.size(), 2u);
    const EventAssetEntry* entry = findAsset(manifest, qs(layoutId));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->storagePath, storageObjectPathForAsset(qs(layoutId), eventId_, qs(uid())));
    EXPECT_EQ(entry->contentType, QStringLiteral("image/png"));
    EXPECT_FALSE(entry->downloadUrl.isEmpty());
    // Reading the object back by the manifest's path proves that the entry leads to the uploaded
    // bytes.
    EXPECT_EQ(runTask(storage_.downloadObject(entry->storagePath)), QByteArray("png-bytes"));

    // Stored as the booth's own bookkeeping: the event is neither newer nor dirty for it.
    const BoothEventSyncRecord stored = record();
    EXPECT_EQ(stored.layoutJson, pushed.layoutJson);
    EXPECT_EQ(stored.screenDesignJson, pushed.screenDesignJson);
    EXPECT_EQ(stored.assetsJson, pushed.assetsJson);
    EXPECT_EQ(stored.updatedAt, before.updatedAt);
    EXPECT_EQ(stored.syncDirty, before.syncDirty);

    // Everything has an id now: the next push has nothing to do.
    cloud_.clearJournal();
    // The missing file still has no id here, so this also shows that such a reference causes no
    // request on later pushes.
    EXPECT_EQ(push().layoutJson, pushed.layoutJson);
    EXPECT_TRUE(uploads().empty());
}

// All three references must be refused: a file beside the booth's folders, the store's database,
// and a path that starts inside the assets folder but climbs out by "..". A check of the path's
// beginning alone would accept the third.
TEST_F(EventAssetSyncTest, FilesOutsideTheBoothsFoldersAreNeverUploaded) {
    const fs::path secret = store_.root() / "secret.txt";
    writeFile(secret, "private");
    const fs::path database = store_.databasePath();
    const std::string layout = R"([{"assetPath":")" + secret.string() + R"("},{"assetPath":")" +
                               database.string() + R"("},{"assetPath":")" +
                               (assets_ / ".." / ".." / ".." / ".." / "secret.txt").string() +
                               R"("}])";
    setTexts(layout, "");

    const BoothEventSyncRecord pushed = push();

    EXPECT_TRUE(uploads().empty());
    // Compared as raw text: when no reference changes, the rewrite hands back the original text,
    // not a newly formatted one.
    EXPECT_EQ(pushed.layoutJson.toStdString(), layout);
    EXPECT_EQ(record().layoutJson.toStdString(), layout);
    EXPECT_TRUE(saidSomethingWith(pathText(secret))) << lines_.join('\n').toStdString();
    EXPECT_TRUE(saidSomethingWith(pathText(database)));
}

// Whether the background is uploaded again depends on its modification time against the time of
// the last upload, so the test sets file times explicitly.
TEST_F(EventAssetSyncTest, TheBackgroundIsUploadedAgainOnlyWhenItChangedOnDisk) {
    const fs::path background = assets_ / "BACK.JPG";
    writeFile(background, "first");
    // Must precede the first push and lie before it; a file time later than the upload would make
    // the next push upload the file again.
    setModified(background, 2020);
    storage::EventAssetStateUpdate update;
    update.backgroundImagePath = pathText(background);
    // The background is a field of the event and not a reference in either text, so it is set on
    // its own.
    repo_->updateEventAssetState(eventId_, update);

    const BoothEventSyncRecord first = push();
    const QString id = first.event.backgroundAssetId;
    ASSERT_FALSE(id.isEmpty());
    ASSERT_EQ(uploads().size(), 1u);
    EXPECT_EQ(uploads()[0]["headers"]["Content-Type"], "image/jpeg");
    EXPECT_EQ(record().event.backgroundAssetId, id);

    struct Step {
        const char* what;
        int modifiedYear;
        std::string bytes;
        size_t uploads;
    };
    // The first push happens between the two years: 2020 is older than the recorded upload and
    // gives no request, 2099 is newer and gives one.
    const Step steps[] = {
        {"unchanged since the upload", 2020, "first", 0},
        {"changed after the upload", 2099, "second", 1},
    };
    for (const Step& step : steps) {
        writeFile(background, step.bytes);
        // Has to follow writeFile, because writing sets the modification time to the present,
        // which is later than the upload, and the "unchanged" step would then upload.
        setModified(background, step.modifiedYear);
        cloud_.clearJournal();
        const BoothEventSyncRecord pushed = push();
        EXPECT_EQ(uploads().size(), step.uploads) << step.what;
        // A changed file keeps its id. The object path is built from the id, so the new bytes
        // replace the old object instead of adding a second one.
        EXPECT_EQ(pushed.event.backgroundAssetId, id) << step.what;
        const EventAssetManifest manifest = decodeEventAssets(pushed.assetsJson.toStdString());
        const EventAssetEntry* entry = findAsset(manifest, id);
        ASSERT_NE(entry, nullptr) << step.what;
        EXPECT_EQ(runTask(storage_.downloadObject(entry->storagePath)),
                  QByteArray::fromStdString(step.bytes))
            << step.what;
    }
}

// "../x" fails isSafeAssetId because of its dots and slash. The push takes a new id in its place,
// stores it and names the rejected one in the diagnostics.
TEST_F(EventAssetSyncTest, ABackgroundIdThatIsNoFileNameIsReplaced) {
    const fs::path background = assets_ / "back.png";
    writeFile(background, "bytes");
    repo_->updateEventAssetState(eventId_, {.backgroundAssetId = QStringLiteral("../x"),
                                            .backgroundImagePath = pathText(background)});
    const BoothEventSyncRecord pushed = push();
    EXPECT_TRUE(isSafeAssetId(pushed.event.backgroundAssetId));
    EXPECT_EQ(record().event.backgroundAssetId, pushed.event.backgroundAssetId);
    EXPECT_TRUE(saidSomethingWith(QStringLiteral("\"../x\"")));
}

TEST_F(EventAssetSyncTest, AFailedUploadFailsTheStepAndStoresNothing) {
    writeFile(assets_ / "a.png", "a");
    writeFile(assets_ / "b.png", "b");
    setTexts(R"([{"assetPath":")" + (assets_ / "a.png").string() + R"("},{"assetPath":")" +
                 (assets_ / "b.png").string() + R"("}])",
             "");
    const BoothEventSyncRecord before = record();
    // The first file is taken, the second refused.
    cloud_.answerNext("POST", "uploadType=media", 200, Json{{"downloadTokens", "t"}});
    cloud_.failNext("POST", "uploadType=media", 503, "busy");
    // The error reaches the caller although a.png was accepted. The row read afterwards must hold
    // no id for a.png either, since ids and manifest are stored only once all uploads have
    // succeeded.
    EXPECT_THROW(push(), StorageRequestException);
    const BoothEventSyncRecord after = record();
    EXPECT_EQ(after.layoutJson, before.layoutJson);
    EXPECT_EQ(after.assetsJson, before.assetsJson);
}

// One event covers the whole download step over three runs: the first fetches asset-a and fails on
// asset-b, the second fetches only asset-b, and the third finds nothing to do.
TEST_F(EventAssetSyncTest, AssetsAreCachedHealedAndResolvedAndAFailedDownloadIsRetried) {
    Json manifest = Json::object();
    manifest["asset-a"] = seedAsset("asset-a", "jpeg-a", "image/jpeg");
    manifest["asset-b"] = seedAsset("asset-b", "clip-b", "video/webm");
    // The object itself exists under the harmless name "x"; only the manifest key is unusable, so
    // a missing object cannot be the reason that nothing is fetched.
    manifest["../x"] = seedAsset("x", "evil", "image/png");
    manifest["asset-unused"] = seedAsset("asset-unused", "u", "image/png");
    const fs::path live = assets_ / "mine.png";
    writeFile(live, "mine");
    // Layout element 0 has a dead path, element 1 shares its id but has a live file, and element 2
    // has the unusable id. The screen holds its id in the path field, as healAssetIdsStoredAsPaths
    // expects to find it.
    setTexts(R"({"elements":[{"assetId":"asset-a","assetPath":"/elsewhere/a.jpg"},)"
             R"({"assetId":"asset-a","assetPath":")" +
                 live.string() + R"("},{"assetId":"../x","assetPath":""}]})",
             R"({"logo":{"asset_id":"","url":"asset-b"}})", design::json::dump(manifest));
    // The background uses the same asset as the layout, so a single download has to serve both.
    repo_->updateEventAssetState(eventId_, {.backgroundAssetId = QStringLiteral("asset-a")});
    const BoothEventSyncRecord before = record();
    cloud_.clearJournal();
    cloud_.failNext("GET", "asset-b?alt=media", 500, "down");

    // True in spite of the failed download, because asset-a arrived and references were rewritten.
    EXPECT_TRUE(ensure());

    const fs::path cachedA = assets_ / "asset-a.jpg";
    // The copy's suffix comes from the content type. video/webm is not in the table of
    // extensionForContentType, so the name ends in ".bin".
    const fs::path cachedB = assets_ / "asset-b.bin";
    EXPECT_EQ(readFile(cachedA), "jpeg-a");
    EXPECT_FALSE(fs::exists(cachedB));
    EXPECT_EQ(downloads().size(), 2u); // asset-a, and asset-b refused
    EXPECT_TRUE(saidSomethingWith(QStringLiteral("Asset asset-b download failed: ")))
        << lines_.join('\n').toStdString();
    // The id that is no file name is never fetched nor written anywhere.
    EXPECT_TRUE(saidSomethingWith(QStringLiteral("\"../x\"")));
    // The slash of an object path is percent-encoded in the request, so this would match a fetch
    // of the object named "x".
    EXPECT_TRUE(requestsTo("%2Fx?alt=media").empty());
    // Joining "../x" and ".png" to the assets folder would have written here, one level above it.
    EXPECT_FALSE(fs::exists(assets_.parent_path() / "x.png"));
    EXPECT_TRUE(requestsTo("asset-unused").empty());

    BoothEventSyncRecord after = record();
    EXPECT_EQ(after.event.backgroundImagePath, pathText(cachedA));
    Json layout = design::json::parse(after.layoutJson.toStdString());
    EXPECT_EQ(layout["elements"][0]["assetPath"], cachedA.string());
    // A live local file keeps its reference although the manifest knows the id.
    EXPECT_EQ(layout["elements"][1]["assetPath"], live.string());
    EXPECT_EQ(layout["elements"][2]["assetPath"], "");
    // Healed: the id moved out of the path; no copy yet to point at.
    EXPECT_EQ(after.screenDesignJson.toStdString(), R"({"logo":{"asset_id":"asset-b","url":""}})");
    EXPECT_EQ(after.updatedAt, before.updatedAt);
    EXPECT_EQ(after.syncDirty, before.syncDirty);

    // The next cycle fetches what failed and points the screen at it.
    cloud_.clearJournal();
    lines_.clear();
    EXPECT_TRUE(ensure());
    // Only asset-b is requested; asset-a already has its copy on disk.
    EXPECT_EQ(downloads().size(), 1u);
    EXPECT_EQ(readFile(cachedB), "clip-b");
    EXPECT_EQ(record().screenDesignJson.toStdString(),
              R"({"logo":{"asset_id":"asset-b","url":")" + cachedB.string() + R"("}})");

    // Then everything is in place.
    cloud_.clearJournal();
    EXPECT_FALSE(ensure());
    EXPECT_TRUE(downloads().empty());
}

// No row of the table may cause a download or alter a text or the background path. The layout's
// asset-q appears in none of the manifests.
TEST_F(EventAssetSyncTest, WithoutAUsableManifestNothingIsTouched) {
    const struct {
        const char* what;
        std::string manifest;
    } cases[] = {
        {"no JSON", "{oops"},
        {"empty", ""},
        {"only ids that are no file names", R"({"../x":{"storagePath":"event-assets/u/e/x"}})"},
        {"nothing referenced", R"({"asset-z":{"storagePath":"event-assets/u/e/z"}})"},
    };
    for (const auto& row : cases) {
        // An id in the path field would be moved by healing if the manifest knew it. The last
        // manifest does know asset-z, so that row gets an empty screen design; the others keep
        // this one to show that it stays unhealed.
        const std::string screen = R"({"logo":{"asset_id":"","url":"asset-z"}})";
        setTexts(R"({"assetId":"asset-q","assetPath":""})",
                 row.manifest.find("asset-z") == std::string::npos ? screen : "{}", row.manifest);
        const BoothEventSyncRecord before = record();
        cloud_.clearJournal();
        EXPECT_FALSE(ensure()) << row.what;
        EXPECT_TRUE(downloads().empty()) << row.what;
        const BoothEventSyncRecord after = record();
        EXPECT_EQ(after.layoutJson, before.layoutJson) << row.what;
        EXPECT_EQ(after.screenDesignJson, before.screenDesignJson) << row.what;
        EXPECT_EQ(after.event.backgroundImagePath, before.event.backgroundImagePath) << row.what;
    }
}

// A layout text nested 100,000 arrays deep, stored as a pull of an older booth would have
// stored it, goes through every asset step: each says it cannot read it, the steps that can
// still run do, and the stored texts stay as they were.
TEST_F(EventAssetSyncTest, ATextNestedTooDeeplyIsReportedAndLeftAsItIs) {
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    const std::string screen = R"({"logo":{"asset_id":"asset-1","url":""}})";
    setTexts(deep, screen,
             Json{{"asset-1", seedAsset(u"asset-1"_qs, "logo-bytes", "image/png")}}.dump());
    // Makes sure the store kept the deep text; had it been dropped on the way in, the steps below
    // would have nothing unreadable to report.
    ASSERT_EQ(record().layoutJson.size(), qsizetype(deep.size())) << "the store keeps it";

    EXPECT_TRUE(ensure()) << "the screen's asset is still fetched";
    // The result is not looked at: the push only has to finish without throwing, and its report is
    // counted below.
    push();

    EXPECT_EQ(record().layoutJson.toStdString(), deep);
    const Json resolved = design::json::parse(record().screenDesignJson.toStdString());
    EXPECT_EQ(readFile(resolved["logo"]["url"].get<std::string>()), "logo-bytes");
    // Two lines in total, one from ensure() and one from push(), each naming the event and the
    // field.
    EXPECT_EQ(std::count_if(lines_.begin(), lines_.end(),
                            [&](const QString& line) {
                                return line.contains(eventId_) &&
                                       line.contains(u"layoutJson cannot be read as JSON"_qs);
                            }),
              2)
        << lines_.join(u'\n').toStdString();
}

// Entries are merged by id, and a remote one replaces the local one only when its time is later.
// An equal time keeps the local entry, while one second more is enough to lose it.
TEST_F(EventAssetSyncTest, TheCloudManifestIsMergedIntoTheRecord) {
    const std::string local =
        R"({"a":{"storagePath":"local-a","updatedAt":"2024-01-01T10:00:00Z"}})";
    const struct {
        const char* what;
        std::optional<QString> remote;
        bool stored;
    } cases[] = {
        {"not in the cloud", std::nullopt, false},
        {"the same entry", QString::fromStdString(local), false},
        {"an older entry",
         QStringLiteral(R"({"a":{"storagePath":"old","updatedAt":"2023-01-01T10:00:00Z"}})"),
         false},
        {"a newer entry and a new one",
         QStringLiteral(R"({"a":{"storagePath":"new","updatedAt":"2024-01-01T10:00:01Z"},)"
                        R"("b":{"storagePath":"b"}})"),
         true},
    };
    for (const auto& row : cases) {
        // Resets the row for each case; otherwise a merge stored by one case would be the starting
        // point of the next.
        setTexts("", "", local);
        const BoothEventSyncRecord given = record();
        const BoothEventSyncRecord merged = service_.mergeRemoteAssets(given, row.remote);
        const EventAssetManifest manifest = decodeEventAssets(record().assetsJson.toStdString());
        // Holds whether or not the merge was stored: the returned record must agree with the row
        // in both cases.
        EXPECT_EQ(merged.assetsJson, record().assetsJson) << row.what;
        EXPECT_EQ(findAsset(manifest, "a")->storagePath,
                  row.stored ? QStringLiteral("new") : QStringLiteral("local-a"))
            << row.what;
        EXPECT_EQ(manifest.size(), row.stored ? 2u : 1u) << row.what;
    }
}

} // namespace
} // namespace mivo::cloud
