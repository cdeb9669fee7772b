/*
 * Runs event duplication against a store on disk and an HTTP server on loopback, then checks the
 * new row, the copied files and the number of requests. Tests arrange the source event by writing
 * its columns through a second database handle, then call duplicate(), which runs the coroutine to
 * its end. Failures are judged by what they leave behind as much as by their error: the number of
 * events, the current event and the folders must be as before.
 */
#include "app/l10n/localizations.h"
#include "app/storage/booth_repository_exception.h"
#include "app/storage/sql.h"
#include "app/storage/store_fixture.h"
#include "testing/run_task.h"

#include <QString>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <httplib.h>
#include <iterator>
#include <map>
#include <mutex>
#include <thread>

namespace mivo::storage {
namespace {

using testing::StoreFixture;

// The cloud's file store on loopback: serves fixed bodies by path, 404 for anything else, and
// counts what it was asked for.
class FakeAssetServer {
  public:
    FakeAssetServer() {
        // The handler runs on the server's threads while the test fills bodies_ and reads
        // requests_ on its own, so both sides take the lock.
        server_.Get(R"(/(.*))", [this](const httplib::Request& in, httplib::Response& out) {
            const std::lock_guard lock(mutex_);
            // Counted before the lookup, so that requests answered with 404 count too.
            ++requests_[in.path];
            const auto body = bodies_.find(in.path);
            if (body == bodies_.end()) {
                out.status = 404;
                out.set_content("missing", "text/plain");
                return;
            }
            out.set_content(body->second, "application/octet-stream");
        });
        // Bound before the thread starts, so that port_ is set when url() is first called. The
        // system picks a free port, which lets several runs share a machine.
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        // stop() only reaches a server that is already listening: a test that makes no request
        // would otherwise leave the listener running and the join waiting for ever.
        while (!server_.is_running()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    ~FakeAssetServer() {
        // Has to come before join, as the thread ends only when the listener returns; destroying a
        // thread that was not joined would end the program.
        server_.stop();
        thread_.join();
    }

    void serve(const std::string& path, const std::string& body) {
        const std::lock_guard lock(mutex_);
        bodies_[path] = body;
    }
    int requests(const std::string& path) {
        const std::lock_guard lock(mutex_);
        // A path that was not asked for is added with a zero, so the answer is 0 and not an error.
        return requests_[path];
    }
    // The path brings its own leading slash, as in /a1.
    QString url(const std::string& path) const {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(QString::fromStdString(path));
    }

  private:
    httplib::Server server_;
    std::mutex mutex_;
    std::map<std::string, std::string> bodies_;
    std::map<std::string, int> requests_;
    int port_ = 0;
    std::thread thread_;
};

std::string readFile(const std::filesystem::path& path) {
    // Binary mode keeps line ends as they are on disk, so the content compares byte for byte.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class EventDuplicationTest : public ::testing::Test {
  protected:
    // The order matters: repo and db are opened from store, so they are built after it and
    // destroyed before it.
    StoreFixture store;
    std::unique_ptr<LocalBoothRepository> repo = store.open();
    SQLite::Database db = store.inspect();
    FakeAssetServer server;
    QString source;

    void SetUp() override {
        repo->events().createAndSelectEvent(
            {.name = "Summer Gala", .language = "de", .qrEnabled = true});
        source = *sql::firstText(db, "select id from events where is_current = 1");
        // Gives the source values that tell copied columns from reset ones: print_copies and
        // ai_prompt must reach the copy, while the cover, the consent and the remote time must
        // not. sync_dirty starts at 0, so a later 1 in the copy and 0 in the source both come from
        // the duplication.
        sql::run(db,
                 "update events set print_copies = 3, auto_print_copies = 3, ai_prompt = 'oil', "
                 "cover_image_url = 'https://cover.test/c.jpg', gdpr_enabled = 1, "
                 "gdpr_text = 'Consent', remote_updated_at = 'r', sync_dirty = 0 where id = ?",
                 source);
    }

    void setSource(const char* column, const QString& value) {
        // SQL has no placeholder for a column name, so the name goes into the text and has to be a
        // literal from the test; the value is bound.
        const std::string text = std::string("update events set ") + column + " = ? where id = ?";
        sql::run(db, text.c_str(), value, source);
    }
    QString column(const char* name, const QString& id) {
        const std::string text = std::string("select ") + name + " from events where id = ?";
        // The placeholder tells a missing event from an empty column.
        return sql::firstText(db, text.c_str(), id).value_or(QStringLiteral("<no row>"));
    }
    // A file under the booth's own pictures folder, as the admin console leaves them.
    std::filesystem::path localFile(const std::string& name, const std::string& body) {
        // summer-gala is the slug of the fixture's event. The file counts as copyable because it
        // lies below the pictures folder.
        const std::filesystem::path file = repo->eventsRoot() / "summer-gala" / "assets" / name;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << body;
        return file;
    }
    QString manifest(std::initializer_list<std::pair<const char*, QString>> entries) {
        QString text = "{";
        for (const auto& [id, url] : entries) {
            // The text is longer than its opening brace once an entry is in, so the comma comes
            // between entries and not before the first. One arg call fills all three places, so a
            // percent sign in an address is not taken for a placeholder.
            text += QStringLiteral(R"(%1"%2":{"downloadUrl":"%3","contentType":"image/png"})")
                        .arg(text.size() > 1 ? "," : "", id, url);
        }
        return text + "}";
    }
    // The spaces around the email and the location are there to be trimmed. An exception from the
    // coroutine comes out of this call, where the failure tests catch it.
    QString duplicate(const QString& name = "Copy") {
        return mivo::testing::runTask(
            repo->events().duplicateAndSelectEvent({.sourceEventId = source,
                                                    .name = name,
                                                    .clientEmail = " a@b.test ",
                                                    .eventDate = "2026-07-01",
                                                    .eventLocation = " Hall ",
                                                    .status = "active"}));
    }
    int eventCount() { return sql::firstText(db, "select count(*) from events")->toInt(); }
};

// The image a1 is used by the background, both layouts and the screen design, yet must be fetched
// once and become one file. The image a2 has a local file as well as a download and must come from
// the local one. The web address without an id must stay as it is.
TEST_F(EventDuplicationTest, EveryImageIsCopiedOnceIntoTheCopysOwnFolder) {
    server.serve("/a1", "remote-png");
    server.serve("/a2", "remote-copy-of-local");
    const std::filesystem::path logo = localFile("logo.JPG", "local-jpg");
    setSource("assets_json", manifest({{"a1", server.url("/a1")}, {"a2", server.url("/a2")}}));
    setSource("background_asset_id", "a1");
    // No such file exists, so a1 has to come from the server although the reference has a path.
    setSource("background_image_path", "/elsewhere/bg.png");
    setSource("layout_json",
              QStringLiteral(R"({"layouts":[{"id":"l1","elements":[)"
                             R"({"assetId":"a1","assetPath":"/gone.png"},)"
                             R"({"assetId":"a2","assetPath":"%1"},)"
                             R"({"assetId":"","assetPath":"https://web.test/x.png"}]},)"
                             R"({"id":"l2","elements":[{"assetId":"a1","assetPath":""}]}]})")
                  .arg(QString::fromStdString(logo.string())));
    setSource("screen_design_json",
              R"({"start":{"backgroundAssetId":"a1","backgroundPath":"/gone.png"}})");

    // The spaces are trimmed before the slug is made, so the name is Copy and the folder is copy.
    const QString copy = duplicate(" Copy ");

    EXPECT_EQ(server.requests("/a1"), 1);
    EXPECT_EQ(server.requests("/a2"), 0);
    const QString background = column("background_image_path", copy);
    const std::filesystem::path assets = repo->eventsRoot() / "copy" / "assets";
    EXPECT_EQ(std::filesystem::path(background.toStdString()).parent_path(), assets);
    // For a download the extension comes from the content type in the manifest, here image/png.
    EXPECT_EQ(std::filesystem::path(background.toStdString()).extension(), ".png");
    EXPECT_EQ(readFile(background.toStdString()), "remote-png");

    const design::Json layouts = design::json::parse(column("layout_json", copy).toStdString());
    const design::Json& elements = layouts["layouts"][0]["elements"];
    EXPECT_EQ(design::json::toQString(elements[0]["assetPath"]), background);
    EXPECT_EQ(design::json::toQString(layouts["layouts"][1]["elements"][0]["assetPath"]),
              background);
    const std::filesystem::path logoCopy = elements[1]["assetPath"].get<std::string>();
    EXPECT_EQ(logoCopy.parent_path(), assets);
    // A local copy keeps the extension as written, capitals included.
    EXPECT_EQ(logoCopy.extension(), ".JPG");
    EXPECT_EQ(readFile(logoCopy), "local-jpg");
    // The copy has an empty manifest, so an id left here would point to nothing.
    EXPECT_EQ(elements[0]["assetId"], "");
    EXPECT_EQ(elements[2]["assetPath"], "https://web.test/x.png");
    const design::Json screens =
        design::json::parse(column("screen_design_json", copy).toStdString());
    EXPECT_EQ(design::json::toQString(screens["start"]["backgroundPath"]), background);
    // Five references to two images make two files; the web address makes none.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(assets),
                            std::filesystem::directory_iterator()),
              2);

    EXPECT_EQ(column("name", copy), "Copy");
    EXPECT_EQ(column("slug", copy), "copy");
    EXPECT_EQ(column("is_current", copy), "1");
    EXPECT_EQ(column("is_current", source), "0");
    EXPECT_EQ(column("print_copies", copy), "3");
    EXPECT_EQ(column("ai_prompt", copy), "oil");
    EXPECT_EQ(column("language", copy), "de");
    EXPECT_EQ(column("client_email", copy), "a@b.test");
    EXPECT_EQ(column("event_location", copy), "Hall");
    EXPECT_EQ(column("event_date", copy), "2026-07-01");
    EXPECT_EQ(column("status", copy), "active");
    // The source holds a value in cover_image_url, background_asset_id, assets_json,
    // remote_updated_at and gdpr_text, so an empty text here shows that it was not carried over.
    for (const char* empty : {"cover_image_url", "background_asset_id", "assets_json",
                              "remote_updated_at", "archived_at", "gdpr_text"}) {
        EXPECT_EQ(column(empty, copy), "") << empty;
    }
    EXPECT_EQ(column("gdpr_enabled", copy), "0");
    EXPECT_EQ(column("sync_dirty", copy), "1");
    EXPECT_EQ(column("sync_dirty", source), "0");
}

// Spaces alone and an empty text both count as blank. The two copies may share a name but not a
// slug, so the second slug gets -2.
TEST_F(EventDuplicationTest, ABlankNameTakesTheNewEventNameAndAUsedSlugGetsANumber) {
    const QString first = duplicate("  ");
    const QString second = duplicate("");
    const QString name = column("name", first);
    EXPECT_FALSE(name.isEmpty());
    EXPECT_EQ(column("name", second), name);
    EXPECT_EQ(column("slug", second), column("slug", first) + "-2");
}

// What every failure leaves: the events as they were, the source current, nothing new on disk.
TEST_F(EventDuplicationTest, AFailureAddsNothingAndLeavesNoNewFolder) {
    struct Case {
        const char* label;
        std::function<void()> arrange;
        // The expected code and detail; none for a failure that is not the store's own.
        std::optional<std::pair<BoothRepositoryErrorCode, QString>> error;
        const char* englishMessage;
    };
    const std::filesystem::path outside = store.root() / "outside.png";
    // The file does exist, so it is refused for where it lies and not for being absent.
    std::ofstream(outside) << "not ours";
    const Case cases[] = {
        {"download answered 404",
         [&] {
             // a1 comes first and is written in full before a2 fails, so there is a finished copy
             // and a new folder to take back.
             server.serve("/a1", "fine");
             setSource("assets_json",
                       manifest({{"a1", server.url("/a1")}, {"a2", server.url("/missing")}}));
             setSource("layout_json", R"({"layouts":[{"assetId":"a1"},{"assetId":"a2"}]})");
         },
         std::pair(BoothRepositoryErrorCode::eventAssetDownloadFailed, QString("404")),
         "Couldn't download the event's graphics (404)."},
        {"asset neither local nor in the manifest",
         [&] {
             // With a9 missing from the manifest and no file at the path, neither source is left,
             // and the path becomes the detail.
             setSource("layout_json", R"({"layouts":[{"assetId":"a9","assetPath":"/gone.png"}]})");
         },
         std::pair(BoothRepositoryErrorCode::eventAssetUnavailable, QString("/gone.png")),
         "The event's graphics aren't available: /gone.png"},
        {"local file outside the booth's folders",
         [&] { setSource("background_image_path", QString::fromStdString(outside.string())); },
         std::pair(BoothRepositoryErrorCode::eventAssetUnavailable,
                   QString::fromStdString(outside.string())),
         nullptr},
        {"insert refused by the database",
         [&] {
             // This image can be copied, so the failure comes at the insert, when the file is
             // already on disk.
             localFile("bg.png", "png");
             setSource("background_image_path",
                       QString::fromStdString(localFile("bg.png", "png").string()));
             // abort undoes only the refused insert. The source is current again only if the
             // rollback also undoes the update that ran before it.
             db.exec("create trigger refuse before insert on events "
                     "begin select raise(abort, 'refused'); end");
         },
         std::nullopt, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The cases share one source event, so each starts without references and without the
        // trigger. The manifest of the first case stays, but the second asks for a9, which it does
        // not hold.
        setSource("layout_json", "{}");
        setSource("background_image_path", "");
        db.exec("drop trigger if exists refuse");
        c.arrange();
        const int events = eventCount();
        try {
            duplicate();
            ADD_FAILURE() << "the duplication succeeded";
        } catch (const BoothRepositoryException& error) {
            ASSERT_TRUE(c.error.has_value()) << error.what();
            EXPECT_EQ(error.code(), c.error->first);
            EXPECT_EQ(error.detail(), c.error->second);
            if (c.englishMessage) {
                EXPECT_EQ(repositoryErrorMessage(error, l10n::lookupAppLocalizations(u"en")),
                          QString::fromUtf8(c.englishMessage));
            }
        } catch (const SQLite::Exception& error) {
            // A database error is right only for the case that names no error of the store's own.
            EXPECT_FALSE(c.error.has_value()) << error.what();
        }
        EXPECT_EQ(eventCount(), events);
        EXPECT_EQ(column("is_current", source), "1");
        EXPECT_FALSE(std::filesystem::exists(repo->eventsRoot() / "copy"));
    }
}

// The background is copied into copy/assets first, then a9 fails. As the copy folder was there
// before, it must stay with its file, and only the copied image and the emptied assets folder go.
TEST_F(EventDuplicationTest, AFolderLeftFromEarlierKeepsItsContentWhenTheCopyFails) {
    const std::filesystem::path earlier = repo->eventsRoot() / "copy";
    std::filesystem::create_directories(earlier);
    std::ofstream(earlier / "keep.txt") << "earlier";
    localFile("bg.png", "png");
    setSource("background_image_path",
              QString::fromStdString((repo->eventsRoot() / "summer-gala/assets/bg.png").string()));
    setSource("layout_json", R"({"layouts":[{"assetId":"a9","assetPath":"/gone.png"}]})");
    EXPECT_THROW(duplicate(), BoothRepositoryException);
    EXPECT_EQ(readFile(earlier / "keep.txt"), "earlier");
    EXPECT_FALSE(std::filesystem::exists(earlier / "assets"));
}

TEST_F(EventDuplicationTest, AMissingSourceIsNamedAsSuch) {
    // No row has this id, so the call throws before any folder or file is touched.
    source = "event-nobody";
    try {
        duplicate();
        FAIL() << "the duplication succeeded";
    } catch (const BoothRepositoryException& error) {
        EXPECT_STREQ(error.what(), "BoothRepositoryException(sourceEventMissing)");
        EXPECT_EQ(repositoryErrorMessage(error, l10n::lookupAppLocalizations(u"en")),
                  "That event no longer exists.");
    }
    // Built directly to show the form with a detail: it follows a colon, while the text above has
    // neither.
    EXPECT_EQ(
        BoothRepositoryException(BoothRepositoryErrorCode::eventAssetDownloadFailed, "503").what(),
        std::string("BoothRepositoryException(eventAssetDownloadFailed): 503"));
}

} // namespace
} // namespace mivo::storage
