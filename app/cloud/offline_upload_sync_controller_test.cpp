/*
 * Runs the upload controller end to end and judges it from four sides: the row's status in the
 * database, the requests the server journal holds, the snapshots, and the log files. Each test
 * queues rows with addQueued, builds a controller through the fixture and drives passes with
 * syncNow() or the manual timers. Server answers are queued beforehand, so their order has to
 * match the order in which the rows are sent. The journal and the logs grow during a test, which
 * is why some tests clear the journal between passes or count log lines over several cases.
 */
#include "app/cloud/cloud_test_fixture.h"
#include "app/cloud/http_photo_upload_client.h"
#include "app/cloud/offline_upload_sync_controller.h"
#include "app/devices/booth_log.h"
#include "app/devices/handled_error_reporter.h"
#include "app/l10n/localizations.h"
#include "app/storage/sql.h"
#include "app/storage/store_fixture.h"
#include "app/support/timer_factory.h"
#include "platform/scoped_temp_folder.h"
#include "testing/file_text.h"

#include <QTest>
#include <filesystem>
#include <map>

namespace mivo::cloud {
namespace {

using namespace std::chrono;
using namespace testsupport;
namespace fs = std::filesystem;

// Moves on by one character after a hit, so overlapping matches count too: "aa" occurs twice in
// "aaa".
int countOf(const std::string& text, const std::string& part) {
    int count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

// The controller over a real store and devcloud; the logs go to a private folder, the timers
// tick only when told to.
class OfflineUploadTest : public CloudTest {
  protected:
    // The log writer and the error reporter are process-wide, so the previous ones are kept for
    // the destructor. The language is set to match en(), against which the messages are compared.
    OfflineUploadTest() {
        l10n::setBoothLocalizations(u"en");
        previousWriter_ = devices::setBoothLogWriter(std::make_shared<devices::BoothLogWriter>(
            logs_.path(), std::make_shared<support::SystemClock>(), nullptr));
        previousReporter_ =
            devices::setHandledErrorReporter(std::make_shared<devices::HandledErrorReporter>(
                std::make_shared<support::SystemClock>()));
        // The rows added later by plain SQL need an existing event; its name reappears in the
        // upload request.
        repo_->events().createAndSelectEvent({.name = QStringLiteral("Ples"), .language = "cs"});
        eventId_ = repo_->events().loadAdminSnapshot().currentEvent->id;
    }
    ~OfflineUploadTest() override {
        // Runs before the members go, so the private writer is no longer installed when its log
        // folder is removed.
        devices::setHandledErrorReporter(previousReporter_);
        devices::setBoothLogWriter(previousWriter_);
    }

    // A new bundle for each call, signed in by default; tests that need another situation copy it
    // and replace single members.
    std::shared_ptr<const CloudUploadAuth> auth() const {
        auto bundle = std::make_shared<CloudUploadAuth>();
        bundle->endpoint = qs(cloud_.uploadFunctionUrl());
        bundle->currentIdToken = currentToken();
        bundle->forceRefreshIdToken = refreshToken();
        bundle->hasSession = []() -> QCoro::Task<std::optional<bool>> {
            co_return std::optional<bool>(true);
        };
        return bundle;
    }

    std::unique_ptr<OfflineUploadSyncController>
    controller(std::shared_ptr<const CloudUploadAuth> cloudAuth) {
        // All controllers of a test share the snapshot list, the client and the timers, so the
        // list mixes their snapshots when there is more than one.
        return std::make_unique<OfflineUploadSyncController>(
            [this](const OfflineUploadSyncSnapshot& snapshot) { snapshots_.push_back(snapshot); },
            repo_->sessionPhotos(), client_, std::move(cloudAuth), timers_);
    }

    // A session's print layout queued for upload with its file on disk.
    void addQueued(const QString& id, int attempts = 0, bool withFile = true,
                   const QString& kind = QStringLiteral("original")) {
        const QString session = QStringLiteral("s-") + id;
        // The running number becomes the seconds, so each row is one second younger than the one
        // before: the third gets 10:00:02. This gives valid times for up to 60 rows per test.
        const QString created =
            QStringLiteral("2024-05-01T10:00:%1.000Z").arg(rows_++, 2, 10, QChar(u'0'));
        // The session outlives a deletion of the photo rows, so an insert that ignores duplicates
        // lets the same id be queued again.
        storage::sql::run(db_,
                          "insert or ignore into sessions values (?, ?, 'guest', 'completed', 'x')",
                          session, eventId_);
        // The photo's own path leads nowhere on purpose; the file to send is the separate one
        // given to queuePhotoUpload below.
        storage::sql::run(db_,
                          "insert into photos (id, event_id, session_id, kind, path, mime_type, "
                          "created_at) values (?, ?, ?, 'print_layout', ?, 'image/jpeg', ?)",
                          id, eventId_, session, QStringLiteral("/photos/") + id, created);
        const fs::path file = files_.path() / (id.toStdString() + ".jpg");
        // Without the file the row still names its path, which is the case of a photo deleted
        // after it was queued.
        if (withFile) {
            mivo::testing::writeFileText(file, "jpeg of " + id.toStdString());
        }
        repo_->sessionPhotos().queuePhotoUpload(id, QStringLiteral("code-") + id,
                                                QString::fromStdString(file.string()), kind);
        // Set after queueing, so that nothing queuePhotoUpload writes to the count can replace it.
        storage::sql::run(db_, "update photos set upload_attempt_count = ? where id = ?", attempts,
                          id);
    }
    QString status(const QString& id) {
        return storage::sql::firstText(db_, "select upload_status from photos where id = ?", id)
            .value_or(QStringLiteral("<none>"));
    }
    // The photo ids of the uploads devcloud received, in order.
    std::vector<std::string> uploadedIds() {
        // Reads the server's journal, so it covers the requests since the last clearJournal() and
        // includes those that were answered with an error.
        std::vector<std::string> ids;
        for (const Json& call : requestsTo("uploadBoothPhoto")) {
            for (const Json& part : call["parts"]) {
                if (part["name"] == "photoId") {
                    ids.push_back(part["value"]);
                }
            }
        }
        return ids;
    }
    std::string authLog() const {
        return mivo::testing::readFileText(logs_.path() / devices::kAuthLog);
    }
    std::string handledLog() const {
        return mivo::testing::readFileText(logs_.path() / devices::kHandledErrorLog);
    }
    static const l10n::AppLocalizations& en() { return l10n::lookupAppLocalizations(u"en"); }

    platform::ScopedTempFolder logs_{"mivo-offline-logs"};
    platform::ScopedTempFolder files_{"mivo-offline-files"};
    storage::testing::StoreFixture store_;
    // Has to follow store_, which opens it; the same holds for the inspecting connection below.
    std::unique_ptr<storage::LocalBoothRepository> repo_ = store_.open();
    SQLite::Database db_ = store_.inspect();
    QString eventId_;
    int rows_ = 0;
    HttpPhotoUploadClient client_{{qs(cloud_.baseUrl()), qs(cloud_.settings().bucket), nullptr}};
    std::shared_ptr<support::ManualTimerFactory> timers_ =
        std::make_shared<support::ManualTimerFactory>();
    std::vector<OfflineUploadSyncSnapshot> snapshots_;
    std::shared_ptr<devices::BoothLogWriter> previousWriter_;
    std::shared_ptr<devices::HandledErrorReporter> previousReporter_;
};

// One pass takes at most 20 rows, so 25 rows need two passes, and a third finds the queue empty.
TEST_F(OfflineUploadTest, TwentyFiveRowsGoAsTwentyAndThenFiveFewestAttemptsFirst) {
    // p00..p24; the five with the most attempts wait for the second pass.
    std::vector<std::string> lastFive;
    for (int i = 0; i < 25; ++i) {
        const QString id = QStringLiteral("p%1").arg(i, 2, 10, QChar(u'0'));
        // The five rows tried before, p00 to p04, are also the oldest, so age alone would put them
        // first. Only sorting by attempts leaves them for the second pass.
        const int attempts = i < 5 ? 4 : 0;
        // One row has an empty kind, to see below what the request makes of it.
        addQueued(id, attempts, true, i == 7 ? QString() : QStringLiteral("original"));
        if (attempts > 0) {
            lastFive.push_back(id.toStdString());
        }
    }
    auto sync = controller(auth());
    EXPECT_EQ(sync->snapshot(), (OfflineUploadSyncSnapshot{0, false, en().syncReady()}));

    runTask(sync->syncNow());
    std::vector<std::string> sent = uploadedIds();
    ASSERT_EQ(sent.size(), 20u);
    for (const std::string& id : lastFive) {
        EXPECT_EQ(std::count(sent.begin(), sent.end(), id), 0) << id;
    }
    ASSERT_FALSE(snapshots_.empty());
    // The pending count is not capped by the pass limit: it says 25 although this pass will send
    // 20.
    EXPECT_EQ(snapshots_.front(), (OfflineUploadSyncSnapshot{25, true, en().syncInProgress()}));
    EXPECT_EQ(sync->snapshot(),
              (OfflineUploadSyncSnapshot{5, false, en().syncPartialItemsWaiting(5)}));
    EXPECT_EQ(status("p10"), "uploaded");
    EXPECT_EQ(status("p00"), "queued");

    // The request of one row: its fields, and an empty kind sent as "original".
    for (const Json& call : requestsTo("uploadBoothPhoto")) {
        std::map<std::string, std::string> fields;
        for (const Json& part : call["parts"]) {
            // The file part carries a file name and is left out, so the map holds just the text
            // fields.
            if (part["filename"] == "") {
                fields[part["name"]] = part["value"];
            }
        }
        if (fields["photoId"] == "p07") {
            EXPECT_EQ(fields["uploadKind"], "original");
            EXPECT_EQ(fields["eventId"], eventId_.toStdString());
            EXPECT_EQ(fields["eventName"], "Ples");
            EXPECT_EQ(fields["sessionId"], "s-p07");
            EXPECT_EQ(fields["downloadCode"], "code-p07");
            EXPECT_EQ(fields["aiEnabled"], "false");
            EXPECT_EQ(fields.count("aiPrompt"), 0u);
        }
    }

    // Cleared so that the ids read next belong to the second pass alone.
    cloud_.clearJournal();
    runTask(sync->syncNow());
    sent = uploadedIds();
    // lastFive was filled in ascending order, so sorting compares which rows went and leaves their
    // order open.
    std::sort(sent.begin(), sent.end());
    EXPECT_EQ(sent, lastFive);
    EXPECT_EQ(sync->snapshot(), (OfflineUploadSyncSnapshot{0, false, en().syncFinished()}));

    cloud_.clearJournal();
    runTask(sync->syncNow());
    EXPECT_TRUE(uploadedIds().empty());
    // An empty queue at the start gives another message than a pass that emptied it.
    EXPECT_EQ(sync->snapshot(), (OfflineUploadSyncSnapshot{0, false, en().syncAllUploaded()}));
}

TEST_F(OfflineUploadTest, ThreeFailuresInARowEndThePass) {
    struct Case {
        const char* name;
        std::string answers; // F: status 500, S: success, in the order of the rows
        int rows;
        std::size_t attempted;
        int uploaded;
    };
    // In the first case the count goes 1, 2, 3 and the last two of five rows are never tried. In
    // the second it goes 1, 2, 0, 1, 2 and back to 0 with the sixth row, which has no queued
    // answer and succeeds; so all six are tried and two arrive.
    const std::vector<Case> cases = {
        {"three failures first", "FFF", 5, 3, 0},
        {"a success in between resets the count", "FFSFF", 6, 6, 2},
    };
    for (std::size_t index = 0; index < cases.size(); ++index) {
        const Case& c = cases[index];
        SCOPED_TRACE(c.name);
        // Failed rows remain in the queue, so those of the previous case would otherwise be sent
        // again and use up this case's answers.
        storage::sql::run(db_, "delete from photos");
        cloud_.clearJournal();
        for (int i = 0; i < c.rows; ++i) {
            addQueued(QStringLiteral("c%1-r%2").arg(index).arg(i));
        }
        for (const char answer : c.answers) {
            if (answer == 'F') {
                cloud_.failNext("POST", "uploadBoothPhoto", 500, R"({"error":"down"})");
            } else {
                // A success needs an entry of its own: the delay of 1 ms takes up one turn, so the
                // failures queued after it meet the later rows.
                cloud_.inject(
                    {{"method", "POST"}, {"targetContains", "uploadBoothPhoto"}, {"delayMs", 1}});
            }
        }
        auto sync = controller(auth());
        runTask(sync->syncNow());
        EXPECT_EQ(requestsTo("uploadBoothPhoto").size(), c.attempted);
        // Failed rows are still to do, so only the uploaded ones are subtracted: 5 - 0 = 5 and 6 -
        // 2 = 4.
        const int remaining = c.rows - c.uploaded;
        const QString message = c.uploaded == 0 ? en().syncPhotosWaitingForInternet()
                                                : en().syncPartialItemsWaiting(remaining);
        EXPECT_EQ(sync->snapshot(), (OfflineUploadSyncSnapshot{remaining, false, message}));
        EXPECT_EQ(storage::sql::firstText(db_, "select upload_error from photos where "
                                               "upload_status = 'failed' limit 1"),
                  QStringLiteral("PhotoUploadRequestException(500): Upload selhal (500)."));
    }
    // The log covers both cases: only the first reaches the limit, and the failures add up to 3 +
    // 4 = 7.
    const std::string log = authLog();
    EXPECT_EQ(countOf(log, "offline sync: stopping cycle after 3 consecutive failures (likely "
                           "offline)"),
              1);
    EXPECT_EQ(countOf(log, "offline sync: upload failed photo="), 7);
    EXPECT_EQ(countOf(log, "error=\"PhotoUploadRequestException(500): Upload selhal (500).\""), 7);
    // Failures of the function are reported.
    EXPECT_EQ(countOf(handledLog(), "operation=photo.offline_upload"), 7);
}

TEST_F(OfflineUploadTest, NetworkFailuresAreLoggedButNotReported) {
    addQueued(QStringLiteral("n1"));
    addQueued(QStringLiteral("n2"));
    // A copy of the working bundle with only the endpoint changed, so the pass has its token and
    // fails at the connection itself.
    auto unreachable = std::make_shared<CloudUploadAuth>(*auth());
    // Nothing listens on port 1 of loopback: the connection is refused.
    unreachable->endpoint = QStringLiteral("http://127.0.0.1:1/uploadBoothPhoto");
    auto sync = controller(unreachable);
    runTask(sync->syncNow());
    EXPECT_EQ(status("n1"), "failed");
    EXPECT_EQ(status("n2"), "failed");
    EXPECT_EQ(countOf(authLog(), "offline sync: upload failed photo="), 2);
    EXPECT_EQ(countOf(handledLog(), "photo.offline_upload"), 0);
    // Two failures stay below the limit of 3, so both rows were tried and both still wait.
    EXPECT_EQ(sync->snapshot(),
              (OfflineUploadSyncSnapshot{2, false, en().syncPhotosWaitingForInternet()}));
}

TEST_F(OfflineUploadTest, AFileGoneFromDiskBecomesMissingAndLeavesTheQueue) {
    // Queued first, so the pass meets the missing file before the good row and has to carry on
    // past it.
    addQueued(QStringLiteral("gone"), 0, false);
    addQueued(QStringLiteral("here"));
    auto sync = controller(auth());
    runTask(sync->syncNow());
    EXPECT_EQ(status("gone"), "missing_file");
    EXPECT_EQ(status("here"), "uploaded");
    EXPECT_EQ(uploadedIds(), (std::vector<std::string>{"here"}));
    // The missing row no longer counts as pending, so the pass ends as finished and not as partly
    // done.
    EXPECT_EQ(sync->snapshot(), (OfflineUploadSyncSnapshot{0, false, en().syncFinished()}));
}

TEST_F(OfflineUploadTest, WithoutATokenThePassWaitsForSignInOrInternet) {
    addQueued(QStringLiteral("w1"));
    struct Case {
        const char* name;
        bool withAuth;
        bool session;
        const char* logLine;
        QString message;
    };
    const std::vector<Case> cases = {
        {"local mode", false, false,
         "offline sync: no upload token (logged_in=false) \u2014 pending=1",
         en().syncSignInRequired()},
        {"signed out", true, false,
         "offline sync: no upload token (logged_in=false) \u2014 pending=1",
         en().syncSignInRequired()},
        {"session without token", true, true,
         "offline sync: no upload token (logged_in=true) \u2014 pending=1",
         en().syncWaitingForInternet()},
    };
    // With no current token even the signed-in case gets no usable config, which leaves the
    // session as the only difference between the cases with a bundle.
    tokens_->current.reset();
    for (const Case& c : cases) {
        std::shared_ptr<CloudUploadAuth> bundle;
        if (c.withAuth) {
            // In local mode the bundle stays null, and the controller has to cope without asking
            // it anything.
            bundle = std::make_shared<CloudUploadAuth>(*auth());
            const bool session = c.session;
            bundle->hasSession = [session]() -> QCoro::Task<std::optional<bool>> {
                co_return std::optional<bool>(session);
            };
        }
        auto sync = controller(bundle);
        runTask(sync->syncNow());
        EXPECT_EQ(sync->snapshot(), (OfflineUploadSyncSnapshot{1, false, c.message})) << c.name;
        // At least one, since the first two cases write the same line to the same log; the exact
        // totals follow after the loop.
        EXPECT_GE(countOf(authLog(), c.logLine), 1) << c.name;
    }
    EXPECT_EQ(countOf(authLog(), "logged_in=false"), 2);
    EXPECT_EQ(countOf(authLog(), "logged_in=true"), 1);
    EXPECT_TRUE(requestsTo("uploadBoothPhoto").empty());
    // The pass gave up before it loaded the rows, so the row was neither claimed nor marked.
    EXPECT_EQ(status("w1"), "queued");
}

TEST_F(OfflineUploadTest, ARowInFlightIsNotSentTwice) {
    for (int i = 0; i < 4; ++i) {
        addQueued(QStringLiteral("f%1").arg(i));
    }
    // The guest screen's and the admin console's controllers, the first one slowed down on its
    // first row so that the second runs its pass meanwhile.
    auto guest = controller(auth());
    auto admin = controller(auth());
    // Long enough for the second controller to run its whole pass while the first row is still
    // waiting for its answer.
    cloud_.delayNext("POST", "uploadBoothPhoto", 1500ms);
    // The task starts running here, before anyone awaits it; the wait below lets the event loop
    // carry it on until the request has reached the server.
    auto first = guest->syncNow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !requestsTo("uploadBoothPhoto").empty(); }, 20000));
    EXPECT_EQ(status("f0"), "uploading");
    runTask(admin->syncNow());
    // The second pass spared the row in flight: it neither turned it back into "queued" nor
    // sent it.
    EXPECT_EQ(status("f0"), "uploading");
    // Lets the first controller finish. It loaded all four rows before the second one ran, so it
    // now comes to rows that have been sent already.
    runTask(std::move(first));

    std::vector<std::string> sent = uploadedIds();
    std::sort(sent.begin(), sent.end());
    // Comparing the full sorted list also catches duplicates: a row sent twice would show up
    // twice.
    EXPECT_EQ(sent, (std::vector<std::string>{"f0", "f1", "f2", "f3"}));
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(status(QStringLiteral("f%1").arg(i)), "uploaded");
    }
    // One attempt at most per row shows that the passing over of claimed rows did not touch their
    // counters.
    EXPECT_EQ(storage::sql::firstText(db_, "select max(upload_attempt_count) from photos"),
              QStringLiteral("1"));
}

TEST_F(OfflineUploadTest, StartRunsAPassAndThenOneEveryFortyFiveSeconds) {
    auto sync = controller(auth());
    sync->start();
    // The snapshot is not syncing before the first pass either, so a published one is needed as
    // proof that the pass ran.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !sync->snapshot().syncing && !snapshots_.empty(); }, 20000));
    EXPECT_EQ(sync->snapshot().message, en().syncAllUploaded());
    EXPECT_EQ(timers_->runningIntervals(), (std::vector<milliseconds>{45s}));
    sync->start(); // no second timer
    EXPECT_EQ(timers_->runningIntervals().size(), 1u);

    addQueued(QStringLiteral("t1"));
    // A tick during a running pass starts nothing, so the pass from the second start() has to be
    // over before the timers fire.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sync->snapshot().syncing; }, 20000));
    timers_->fireAll();
    ASSERT_TRUE(QTest::qWaitFor([&] { return status("t1") == "uploaded"; }, 20000));
    // The status is stored before the closing snapshot is published, so seeing "uploaded" does not
    // yet mean that the pass has ended.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sync->snapshot().syncing; }, 20000));
    EXPECT_EQ(sync->snapshot().message, en().syncFinished());

    // Remembered so that a snapshot published after disposal would show as a longer list.
    const std::size_t published = snapshots_.size();
    sync->dispose();
    EXPECT_TRUE(timers_->runningIntervals().empty());
    addQueued(QStringLiteral("t2"));
    // Completes at once on a disposed controller, and the row queued after disposal stays where it
    // is.
    runTask(sync->syncNow());
    EXPECT_EQ(status("t2"), "queued");
    EXPECT_EQ(snapshots_.size(), published);
}

} // namespace
} // namespace mivo::cloud
