// The session package and its upload, the manual retry and the e-mail, against the real store
// and devcloud in this process: a session is planned and recorded in the store as the capture and
// the finish leave it, and the result's download line is read from the screen's state.
#include "app/cloud/offline_upload_sync_controller.h"
#include "app/design/errors.h"
#include "app/editor/editor_text_input.h"
#include "app/guest/guest_email_dialog.h"
#include "app/guest/guest_screen_fixture.h"
#include "app/guest/guest_session_finish.h"
#include "app/guest/guest_session_upload.h"
#include "app/l10n/localizations.h"
#include "app/shell/booth_editor_text_input.h"
#include "app/shell/booth_keyboard_dialog.h"
#include "app/shell/navigator.h"
#include "devcloud/stored_zip.h"
#include "testing/screenshots.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace mivo::guest {
namespace {

using namespace testing;
using cloud::testsupport::qs;
using mivo::testing::runTask;
using mivo::testing::startTask;

// The download code that the sessions here are shown under, unless a test passes none. The
// download page's address ends in it, so the tests can work out the expected address before
// anything is uploaded.
constexpr char kCode[] = "mk3x9v1q2w";

// What one session leaves behind: the plan fixes the file paths, the record's photoId is the key
// of its row in the store, and photos pairs each photo number with its final path in the plan's
// order, as the package step takes them.
struct RecordedSession {
    storage::LayoutCapturePlan plan;
    storage::CapturedPhotoRecord record;
    design::SessionPhotoPaths photos;
};

// The parent directory is made first, because QImage::save creates none. A failed ASSERT ends only
// this helper and not the calling test, which goes on with the failure recorded.
void writeImage(const QString& path, const char* format, Qt::GlobalColor colour) {
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(colour);
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    ASSERT_TRUE(image.save(path, format));
}

// The helpers build on each other in a fixed order: stateOnEvent loads the event, recordSession
// writes files and rows, showResult puts the session on the screen, and jobFor copies what the
// screen then holds. A job built before showResult would lack the code and the address.
class GuestUploadTest : public GuestScreenTest {
  protected:
    // A session of two photos as the capture and the finish leave it: the final photos and the
    // print written, the rows recorded.
    RecordedSession recordSession() {
        RecordedSession session;
        // The plan comes first because it decides where the files below go. For the numbers 1 and
        // 2 it lists two photos, which the package later holds as photos/photo-01.jpg and
        // photos/photo-02.jpg.
        session.plan = repository_->sessionPhotos().createLayoutCapturePlan({1, 2});
        for (const storage::LayoutPhotoCapturePlan& photo : session.plan.photos) {
            writeImage(photo.finalPath, "JPG", Qt::darkCyan);
            session.photos.emplace_back(int(photo.photoNumber), photo.finalPath);
        }
        // Saved as a PNG to agree with the image/png that the record is given below.
        writeImage(session.plan.layoutPath, "PNG", Qt::white);
        session.record = repository_->sessionPhotos().recordLayoutCapturedPhoto(
            session.plan, {}, QStringLiteral("layout-primary"), QStringLiteral("image/png"));
        return session;
    }

    // The state as the finish leaves it on the result: the session's plan, record and code, and
    // the upload-progress texts.
    void showResult(GuestBoothScreenState& state, const RecordedSession& session,
                    std::optional<QString> code = QString::fromLatin1(kCode)) {
        // Fills the session directly instead of running a capture. A call without a code leaves an
        // address set earlier in place, so a state that has already shown a code needs
        // returnToStart, or a new state, before it is shown without one.
        GuestSessionData& data = state.sessionData();
        data.capturePlan = session.plan;
        data.resultRecord = session.record;
        data.downloadCode = code;
        const bool qr = state.adminSnapshot()->currentEvent->qrEnabled;
        // With the QR code switched off the session keeps its code but has no address yet; the
        // address then appears only once the upload has succeeded.
        if (code && qr) {
            data.downloadUrl = state.upload().downloadUrlForCode(*code);
        }
        // With uploads wanted this also turns the session's uploading flag on, although nothing is
        // running yet. Tests that start with a manual retry therefore clear the flag themselves.
        state.upload().showUploadProgress(state.upload().uploadsWanted(), false);
        state.setPhase(GuestBoothPhase::result, nullptr);
    }

    // Copies the session's code and address as they are now, so later changes on the screen do not
    // reach the job. The current event is dereferenced, which needs a loaded snapshot. aiPrompt
    // and aiPending keep their defaults, so no AI step is pending.
    LayoutPackageJob jobFor(GuestBoothScreenState& state, const RecordedSession& session) {
        return LayoutPackageJob{
            .uploadConfig = runTask(state.sessionFinish().loadCloudConfig()),
            .downloadCode = state.session().downloadCode,
            .event = *state.adminSnapshot()->currentEvent,
            .layout = design::PrintLayout::defaultPage(),
            .photos = session.photos,
            .record = session.record,
            .plan = session.plan,
            .downloadUrl = state.session().downloadUrl,
            .uploadsWanted = state.upload().uploadsWanted(),
        };
    }

    // withQueue false: a screen of a booth that retries its queued uploads elsewhere (the
    // console's queue), so that a failed row stays as the upload left it.
    std::unique_ptr<GuestBoothScreenState> stateOnEvent(bool qrEnabled = true,
                                                        bool withQueue = true) {
        // The event has to exist before the state starts, so that the snapshot loaded below
        // already contains it with the wanted QR setting.
        createEvent([&](storage::EventSettingsUpdate& update) { update.qrEnabled = qrEnabled; });
        GuestBoothScreenEnvironment env = environment();
        if (!withQueue) {
            // Having a sign-out callback is what makes this the screen of a booth with its own
            // console queue; the callback itself has nothing to do here.
            env.onSignOut = [] {};
        }
        auto state = std::make_unique<GuestBoothScreenState>(std::move(env));
        state->start();
        // EXPECT and not ASSERT, because a function that returns a value cannot use ASSERT. The
        // wait matters to the callers: showResult and jobFor dereference the snapshot.
        EXPECT_TRUE(waitFor([&] { return state->snapshotLoaded(); }));
        return state;
    }

    // Reads one column of a photo's row as text, so an attempt count of 1 compares as "1". The
    // column name is joined into the statement because SQL cannot bind names; callers pass
    // literals. The database is asked anew on each call, which lets waitFor poll a changing
    // status.
    std::string stored(const QString& photoId, const char* column) {
        SQLite::Database db = store_.inspect();
        SQLite::Statement query(db, std::string("select ") + column + " from photos where id = ?");
        query.bind(1, photoId.toStdString());
        EXPECT_TRUE(query.executeStep());
        return query.getColumn(0).getString();
    }

    // The upload function's JSON calls of one action, oldest first.
    std::vector<devcloud::Json> calls(const std::string& action) {
        // The function also receives multipart bodies, which are not JSON. With exceptions turned
        // off, parse returns a discarded value for them, is_object is false and the entry is
        // skipped; a body with the action "begin" is kept for calls("begin").
        std::vector<devcloud::Json> found;
        for (const devcloud::Json& entry : requestsTo("uploadBoothPhoto")) {
            const auto body =
                devcloud::Json::parse(entry["body"].get<std::string>(), nullptr, false);
            if (body.is_object() && body.value("action", "") == action) {
                found.push_back(body);
            }
        }
        return found;
    }

    // The counterpart of calls(): the requests that the journal lists with parts, which is how a
    // single file is sent without begin and finalize.
    std::vector<devcloud::Json> multipartUploads() {
        std::vector<devcloud::Json> found;
        for (const devcloud::Json& entry : requestsTo("uploadBoothPhoto")) {
            if (entry.contains("parts")) {
                found.push_back(entry);
            }
        }
        return found;
    }

    // An unanswered request and any status other than 200 both give an empty string, so an empty
    // result means that the code has no page to show.
    std::string pageOf(const std::string& code) {
        auto client = cloud_.client();
        const auto answer = client->Get("/f/" + code);
        return answer && answer->status == 200 ? answer->body : std::string();
    }
};

TEST_F(GuestUploadTest, TheDownloadLineFollowsThePackageUpTheStoreAndDevcloud) {
    struct Row {
        bool qr;
        QString progress;
        QString done;
    };
    const l10n::AppLocalizations& cs = l10n::boothLocalizations();
    // Both rows go through the same upload and differ in the texts and in when the address
    // appears: with the QR code at once, without it after the upload.
    for (const Row& row : {Row{true, cs.guestPreparingQrCode(), cs.guestPhotosReadyToDownload()},
                           Row{false, cs.guestBackingUpPhotos(), cs.guestPhotosBackedUp()}}) {
        SCOPED_TRACE(row.qr);
        auto state = stateOnEvent(row.qr);
        const RecordedSession session = recordSession();
        showResult(*state, session);
        // Before any upload: the QR of the code's page (QR events only) and the progress line.
        EXPECT_EQ(state->downloadMessage(), row.progress);
        EXPECT_TRUE(state->session().uploading);
        // Put together by hand and not with downloadUrlForCode, so that the comparison also checks
        // how that method builds the address.
        const QString page = qs(cloud_.publicSiteUrl()) + QStringLiteral("/f/") + kCode;
        EXPECT_EQ(state->upload().resultDownloadUrl(),
                  row.qr ? std::optional<QString>(page) : std::nullopt);

        // Holds the answer back for 400 ms so that the row stays "uploading" long enough for the
        // poll below to see it. The task is started and not run to its end for the same reason.
        cloud_.delayNext("POST", "uploadBoothPhoto", std::chrono::milliseconds(400));
        auto packaging = startTask(state->upload().packageAndUploadLayout(jobFor(*state, session)));
        ASSERT_TRUE(waitFor(
            [&] { return stored(session.record.photoId, "upload_status") == "uploading"; }));
        // Queued for the package under the code, then one attempt.
        EXPECT_EQ(stored(session.record.photoId, "download_code"), kCode);
        EXPECT_EQ(qs(stored(session.record.photoId, "upload_path")), session.plan.packagePath);
        EXPECT_EQ(stored(session.record.photoId, "upload_kind"), "original");
        EXPECT_EQ(stored(session.record.photoId, "upload_attempt_count"), "1");
        // From here on the upload has ended, so the row, the address and the line can be read
        // without polling.
        packaging.finish();

        EXPECT_EQ(stored(session.record.photoId, "upload_status"), "uploaded");
        EXPECT_EQ(qs(stored(session.record.photoId, "download_url")), page);
        EXPECT_EQ(state->upload().resultDownloadUrl(), page);
        EXPECT_EQ(state->downloadMessage(), row.done);
        EXPECT_FALSE(state->session().uploading);
        EXPECT_EQ(state->session().packagePath, session.plan.packagePath);
        EXPECT_TRUE(state->upload().canSendResultEmail());

        // The package: the photos and the print, stored; devcloud's page serves them one by one.
        QFile zip(session.plan.packagePath);
        ASSERT_TRUE(zip.open(QIODevice::ReadOnly));
        const QByteArray bytes = zip.readAll();
        const auto entries = devcloud::readStoredZip(std::string_view(bytes.data(), bytes.size()));
        ASSERT_TRUE(entries.has_value());
        std::vector<std::string> names;
        for (const devcloud::ZipEntry& entry : *entries) {
            names.push_back(entry.name);
        }
        // The order counts too: the photos in capture order, then the print. The comparison fails
        // on an additional entry as well as on a missing one.
        EXPECT_EQ(names, (std::vector<std::string>{"photos/photo-01.jpg", "photos/photo-02.jpg",
                                                   "final-print-layout.png"}));
        const std::string html = pageOf(kCode);
        EXPECT_NE(html.find("photos/photo-01.jpg"), std::string::npos) << html;
        EXPECT_NE(html.find("photos/photo-02.jpg"), std::string::npos) << html;
        EXPECT_NE(html.find("final-print-layout.png"), std::string::npos) << html;
        ASSERT_EQ(calls("begin").size(), 1u);
        EXPECT_EQ(calls("begin")[0].value("downloadCode", ""), kCode);
        EXPECT_NE(guestFlowLog().find("layout_upload_background finish elapsed_ms="),
                  std::string::npos);
        // The next row expects exactly one begin call again; with this row's requests still in the
        // journal it would count two.
        cloud_.clearJournal();
    }
}

TEST_F(GuestUploadTest, AFailedUploadKeepsTheCodesQrAndTheOfflinePassSendsItUnderTheSameCode) {
    auto state = stateOnEvent();
    const RecordedSession session = recordSession();
    showResult(*state, session);
    const QString page = state->upload().downloadUrlForCode(QString::fromLatin1(kCode));
    // Only the next request is refused. The later attempt of the offline pass therefore gets
    // through without any further setup.
    cloud_.failNext("POST", "uploadBoothPhoto", 500);
    runTask(state->upload().packageAndUploadLayout(jobFor(*state, session)));

    EXPECT_EQ(state->downloadMessage(), l10n::boothLocalizations().uiOfflineQrMessage());
    EXPECT_EQ(state->upload().resultDownloadUrl(), page);
    EXPECT_FALSE(state->session().uploading);
    // The match includes elapsed_ms=0, so it holds only while the flow's measured time does not
    // advance during the upload. Where the request is delayed on purpose, the first test leaves
    // the number out.
    EXPECT_NE(
        guestFlowLog().find("layout_upload_background upload_failed elapsed_ms=0 "
                            "error=\"PhotoUploadRequestException(500): Upload selhal (500).\""),
        std::string::npos)
        << guestFlowLog();

    // The pass asked for takes the failed row and uploads the package under the same code.
    ASSERT_TRUE(
        waitFor([&] { return stored(session.record.photoId, "upload_status") != "failed"; }));
    ASSERT_TRUE(
        waitFor([&] { return stored(session.record.photoId, "upload_status") == "uploaded"; }));
    // One attempt by the guest's upload, which failed, and one by the pass.
    EXPECT_EQ(stored(session.record.photoId, "upload_attempt_count"), "2");
    const auto begins = calls("begin");
    // The journal keeps the refused call too: begins[0] is the one answered with 500, begins[1]
    // the one from the pass. Looking at the second shows that the code was not replaced on the
    // way.
    ASSERT_EQ(begins.size(), 2u);
    EXPECT_EQ(begins[1].value("downloadCode", ""), kCode);
    EXPECT_FALSE(pageOf(kCode).empty());
}

TEST_F(GuestUploadTest, AFailedUploadLeavesTheRowFailedWithTheErrorText) {
    // Without the queue no pass picks the row up again; with it, the status could already have
    // moved on from "failed" when it is read below.
    auto state = stateOnEvent(true, false);
    const RecordedSession session = recordSession();
    showResult(*state, session);
    cloud_.failNext("POST", "uploadBoothPhoto", 500);
    runTask(state->upload().packageAndUploadLayout(jobFor(*state, session)));
    EXPECT_EQ(stored(session.record.photoId, "upload_status"), "failed");
    EXPECT_EQ(stored(session.record.photoId, "upload_error"),
              "PhotoUploadRequestException(500): Upload selhal (500).");
}

TEST_F(GuestUploadTest, APackageThatCannotBeWrittenIsNotQueuedAndKeepsTheQr) {
    auto state = stateOnEvent();
    const RecordedSession session = recordSession();
    showResult(*state, session);
    // A directory placed at the package's own path makes writing the zip fail, since a file cannot
    // be written where a directory stands.
    ASSERT_TRUE(QDir().mkpath(session.plan.packagePath));
    runTask(state->upload().packageAndUploadLayout(jobFor(*state, session)));

    EXPECT_EQ(state->downloadMessage(), l10n::boothLocalizations().guestDownloadUnavailable());
    EXPECT_FALSE(state->session().uploading);
    // The address was set from the code when the result was shown, and a failed package does not
    // take it back.
    EXPECT_EQ(state->upload().resultDownloadUrl(),
              state->upload().downloadUrlForCode(QString::fromLatin1(kCode)));
    EXPECT_FALSE(state->session().packagePath.has_value());
    // The row is still as recordSession left it: without a package there is nothing to queue, so
    // neither the status nor the code has been written.
    EXPECT_EQ(stored(session.record.photoId, "upload_status"), "pending");
    EXPECT_EQ(stored(session.record.photoId, "download_code"), "");
    EXPECT_TRUE(requestsTo("uploadBoothPhoto").empty());
    EXPECT_NE(guestFlowLog().find("layout_package zip_failed elapsed_ms=0 error=\""),
              std::string::npos);
}

TEST_F(GuestUploadTest, AGuestUploadAndAnOfflinePassStartedTogetherSendThePackageOnce) {
    for (const bool passFirst : {false, true}) {
        SCOPED_TRACE(passFirst);
        // The state runs without its own queue, so that the controller made below is the only one
        // that could take the row beside the guest's upload.
        auto state = stateOnEvent(true, false);
        const RecordedSession session = recordSession();
        showResult(*state, session);
        const LayoutPackageJob job = jobFor(*state, session);
        // uploadLayoutPackageInBackground starts after the package step, so the test does that
        // step's work itself: it writes the zip and queues the row under the code. The offline
        // pass needs the queued row as well.
        runTask(design::SessionPackageService::instance().createZip(
            session.plan.layoutPath, session.plan.packagePath, session.photos));
        repository_->sessionPhotos().queuePhotoUpload(
            session.record.photoId, QString::fromLatin1(kCode), session.plan.packagePath,
            QStringLiteral("original"));

        cloud::OfflineUploadSyncController queue({}, repository_->sessionPhotos(), uploadClient_,
                                                 state->environment().cloudAuth, timers_);
        // Keeps the first upload in flight for 300 ms, so that the second one starts while the row
        // is already taken.
        cloud_.delayNext("POST", "uploadBoothPhoto", std::chrono::milliseconds(300));
        // Optional, so that either task can be started first. They are declared after the queue
        // and so are destroyed before it.
        std::optional<mivo::testing::StartedTask<void>> pass;
        std::optional<mivo::testing::StartedTask<void>> guest;
        if (passFirst) {
            pass.emplace(queue.syncNow());
            guest.emplace(state->upload().uploadLayoutPackageInBackground(job));
        } else {
            guest.emplace(state->upload().uploadLayoutPackageInBackground(job));
            pass.emplace(queue.syncNow());
        }
        guest->finish();
        pass->finish();
        ASSERT_TRUE(
            waitFor([&] { return stored(session.record.photoId, "upload_status") == "uploaded"; }));
        // Whoever starts first claims the row and the other sends nothing: one begin, one finalize
        // and one counted attempt in both orders.
        EXPECT_EQ(calls("begin").size(), 1u);
        EXPECT_EQ(calls("finalize").size(), 1u);
        EXPECT_EQ(stored(session.record.photoId, "upload_attempt_count"), "1");
        if (passFirst) {
            // Left to the queue: the line as after a failed upload, nothing marked failed.
            EXPECT_EQ(state->downloadMessage(), l10n::boothLocalizations().uiOfflineQrMessage());
            EXPECT_NE(guestFlowLog().find("layout_upload_background claimed_elsewhere"),
                      std::string::npos);
        } else {
            EXPECT_EQ(state->downloadMessage(),
                      l10n::boothLocalizations().guestPhotosReadyToDownload());
        }
        cloud_.clearJournal();
    }
}

TEST_F(GuestUploadTest, TheManualRetryOfAnUnpackagedSessionSendsThePrintWithoutACode) {
    auto state = stateOnEvent();
    const RecordedSession session = recordSession();
    showResult(*state, session, std::nullopt);
    // showResult left the flag on although no upload is running; the retry should start from an
    // idle result.
    state->sessionData().uploading = false;

    runTask(state->upload().retryUpload());

    const auto uploads = multipartUploads();
    ASSERT_EQ(uploads.size(), 1u);
    bool codeSent = false;
    std::string filename;
    // Looks through the parts of the one request for two things: whether a code was sent along,
    // and the name of the file, which shows that the print itself was sent and not a package.
    for (const devcloud::Json& part : uploads[0]["parts"]) {
        codeSent = codeSent || part["name"] == "downloadCode";
        if (part["name"] == "photo") {
            filename = part["filename"].get<std::string>();
        }
    }
    EXPECT_FALSE(codeSent);
    EXPECT_EQ(qs(filename), QFileInfo(session.plan.layoutPath).fileName());
    EXPECT_EQ(stored(session.record.photoId, "upload_status"), "uploaded");
    // No code was sent, so the test cannot know the page in advance. It checks the start of the
    // address and that the store and the screen agree on the rest.
    const std::optional<QString> url = state->upload().resultDownloadUrl();
    ASSERT_TRUE(url.has_value());
    EXPECT_TRUE(url->startsWith(qs(cloud_.publicSiteUrl()) + QStringLiteral("/f/")))
        << url->toStdString();
    EXPECT_EQ(qs(stored(session.record.photoId, "download_url")), *url);
    // The line for a single photo; a package gets guestPhotosReadyToDownload instead.
    EXPECT_EQ(state->downloadMessage(), l10n::boothLocalizations().guestPhotoReadyToDownload());
    EXPECT_FALSE(state->session().uploading);
}

TEST_F(GuestUploadTest, ARetryThatEndsAfterTheGuestLeftLeavesTheNextResultAlone) {
    auto state = stateOnEvent();
    const RecordedSession first = recordSession();
    showResult(*state, first, std::nullopt);
    state->sessionData().uploading = false;
    cloud_.delayNext("POST", "uploadBoothPhoto", std::chrono::milliseconds(400));
    auto retrying = startTask(state->upload().retryUpload());
    // The flag is already on when startTask returns, which shows that the retry is under way and
    // waiting for the delayed answer.
    ASSERT_TRUE(state->session().uploading);

    // The guest leaves and the next one's session reaches its result meanwhile.
    state->returnToStart();
    const RecordedSession next = recordSession();
    showResult(*state, next);
    // Remembered before the old retry ends, so that any change it made to the new guest's result
    // would show in the comparisons below.
    const std::optional<QString> nextUrl = state->upload().resultDownloadUrl();
    const std::optional<QString> nextLine = state->downloadMessage();
    retrying.finish();
    EXPECT_EQ(stored(first.record.photoId, "upload_status"), "uploaded");
    EXPECT_EQ(state->upload().resultDownloadUrl(), nextUrl);
    EXPECT_EQ(state->downloadMessage(), nextLine);
    // showResult turned the flag on for the new session. A late retry that reset it on the screen
    // would end the progress of a session that is not its own.
    EXPECT_TRUE(state->session().uploading);
}

TEST_F(GuestUploadTest, AScreenClosedAfterTheFinishLetsThePackageReachTheStoreAndTheCloud) {
    auto state = stateOnEvent();
    const RecordedSession session = recordSession();
    showResult(*state, session);
    auto packaging = startTask(state->upload().packageAndUploadLayout(jobFor(*state, session)));
    // The state goes while the task is still open. The task has its own copy of the job, so the
    // row and the upload can be completed without the screen.
    state.reset();
    packaging.finish();
    EXPECT_EQ(stored(session.record.photoId, "upload_status"), "uploaded");
    EXPECT_EQ(calls("finalize").size(), 1u);
    EXPECT_FALSE(pageOf(kCode).empty());
}

TEST_F(GuestUploadTest, TheEmailNeedsACodeAndAConnectionAndReachesTheOutbox) {
    auto state = stateOnEvent();
    const RecordedSession session = recordSession();
    // Returns the StateError's text, or an empty string when the mail was sent. An exception of
    // another type is not caught here and fails the test.
    const auto failureOf = [&] {
        try {
            runTask(state->upload().sendPhotoEmail(QStringLiteral("guest@example.test"), false));
        } catch (const design::StateError& error) {
            return std::string(error.what());
        }
        return std::string();
    };
    showResult(*state, session, std::nullopt);
    EXPECT_EQ(failureOf(), "Fotky ještě nejsou nahrané.");
    EXPECT_FALSE(state->upload().canSendResultEmail());

    showResult(*state, session);
    runTask(state->upload().packageAndUploadLayout(jobFor(*state, session)));
    // The sign-in is taken away only after the upload, which needs it too. The code is there by
    // now, so the missing connection is what remains to be reported.
    tokens_->current.reset();
    EXPECT_EQ(failureOf(), "Fotokoutek není připojený.");
    tokens_->current = qs(cloud_.account().idToken);

    runTask(state->upload().sendPhotoEmail(QStringLiteral("guest@example.test"), true));
    const std::vector<devcloud::Json> mails = cloud_.outbox();
    // Exactly one mail: the two refused calls before it left nothing in the outbox.
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0].value("email", ""), "guest@example.test");
    const devcloud::Json& payload = mails[0]["payload"];
    EXPECT_EQ(payload.value("downloadCode", ""), kCode);
    EXPECT_EQ(payload.value("marketingOptIn", false), true);
}

// The e-mail dialog over the screen, sending through the screen's state.
class GuestEmailDialogTest : public GuestUploadTest {
  protected:
    // Members are destroyed in reverse order, so the closed task goes before the navigator that
    // shows the dialog. The navigator owns the screen, which is why screen is a plain pointer, and
    // the QPointer turns null should the dialog be deleted first.
    struct Shown {
        std::unique_ptr<shell::Navigator> navigator;
        GuestBoothScreen* screen = nullptr;
        QPointer<GuestEmailDialog> dialog;
        std::optional<mivo::testing::StartedTask<int>> closed;
        int activity = 0;
    };

    // Takes the struct by reference and not as a return value because the dialog's activity
    // callback keeps a reference to it; the struct must stay in place while the dialog lives.
    void open(Shown& shown) {
        createEvent();
        auto screen = std::make_unique<GuestBoothScreen>(environment());
        shown.screen = screen.get();
        shown.navigator = std::make_unique<shell::Navigator>(screen.release());
        shown.navigator->resize(1280, 800);
        shown.navigator->show();
        GuestBoothScreenState& state = shown.screen->state();
        ASSERT_TRUE(waitFor([&] { return state.snapshotLoaded(); }));
        auto* dialog = new GuestEmailDialog(
            [&state](QString email, bool optIn) {
                return state.upload().sendPhotoEmail(std::move(email), optIn);
            },
            [&shown] { ++shown.activity; }, state.strings(), shown.screen);
        shown.dialog = dialog;
        shown.closed.emplace(shown.navigator->showDialog(dialog));
        QCoreApplication::processEvents();
    }

    // Finds the button by its object name and gives null when there is none, so a renamed button
    // shows up as a crash in the test that uses it.
    static QPushButton* button(GuestEmailDialog* dialog, const char* name) {
        return dialog->findChild<QPushButton*>(QString::fromLatin1(name));
    }
    static QLineEdit* field(GuestEmailDialog* dialog) {
        return dialog->findChild<QLineEdit*>(QStringLiteral("guestEmailField"));
    }
};

TEST(GuestEmailAddressCheck, NeedsTextBeforeTheAtSignAndAFullStopInsideTheDomainWithoutSpaces) {
    struct Row {
        const char* address;
        bool accepted;
    };
    for (const Row& row : {Row{"a@b.c", true}, Row{"  a@b.c \t", true}, Row{"a@b.c@d", true},
                           Row{"jan.novak@example.cz", true}, Row{"@b.c", false},
                           Row{"a@.c", false}, Row{"a@bc", false}, Row{"a@b.c.", false},
                           Row{"a b@c.d", false}, Row{"", false}, Row{"a.b@c", false}}) {
        EXPECT_EQ(looksLikeEmail(QString::fromUtf8(row.address)), row.accepted) << row.address;
    }
}

TEST_F(GuestEmailDialogTest, WithoutACodeTheSendFailsWithTheFixedLine) {
    Shown shown;
    open(shown);
    GuestEmailDialog* dialog = shown.dialog;
    QPushButton* send = button(dialog, "guestEmailSend");
    EXPECT_FALSE(send->isEnabled());
    QTest::keyClicks(field(dialog), QStringLiteral("guest@example.test"));
    EXPECT_EQ(shown.activity, 18);
    ASSERT_TRUE(send->isEnabled());
    // No result is shown, so there is no code and sendPhotoEmail throws before anything is sent.
    // The dialog shows its own fixed text and not that of the exception.
    QTest::mouseClick(send, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !dialog->sending(); }));
    EXPECT_FALSE(dialog->sent());
    EXPECT_EQ(dialog->errorText(), shown.screen->state().strings().guestEmailFailed());
    EXPECT_TRUE(dialog->findChild<QLabel*>(QStringLiteral("guestEmailError"))->isVisible());
    EXPECT_TRUE(cloud_.outbox().empty());
}

TEST_F(GuestEmailDialogTest, SendingDisablesBothButtonsAndAFailureClearsOnTheNextSend) {
    Shown shown;
    open(shown);
    GuestBoothScreenState& state = shown.screen->state();
    const RecordedSession session = recordSession();
    showResult(state, session);
    // Done before the failure is set up, so that the session has an uploaded code and the refused
    // request below is the e-mail's and not one of the upload's.
    runTask(state.upload().packageAndUploadLayout(jobFor(state, session)));
    GuestEmailDialog* dialog = shown.dialog;
    QPushButton* send = button(dialog, "guestEmailSend");
    QPushButton* cancel = button(dialog, "guestEmailCancel");
    QWidget* spinner = dialog->findChild<QWidget*>(QStringLiteral("guestEmailSending"));
    // The blanks at both ends are deliberate: the confirmation and the outbox are later expected
    // to have the address without them.
    QTest::keyClicks(field(dialog), QStringLiteral(" guest@example.test "));
    ASSERT_TRUE(dialog->isVisible());
    // The text beside the box ticks it too.
    QTest::mouseClick(dialog->findChild<QLabel*>(QStringLiteral("guestEmailOptInText")),
                      Qt::LeftButton);
    EXPECT_TRUE(dialog->marketingOptIn());
    const QImage compose =
        mivo::testing::grabScreenshot(*shown.navigator, QSize(1280, 800), QStringLiteral("guest"),
                                      QStringLiteral("email-compose"));
    EXPECT_EQ(compose.size(), QSize(1280, 800));

    // The e-mail goes through the same function as the uploads, so this refuses the next send.
    cloud_.failNext("POST", "uploadBoothPhoto", 500);
    QTest::mouseClick(send, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return dialog->errorText().has_value(); }));
    EXPECT_FALSE(dialog->sending());

    // The next send clears the line first; while it runs nothing can be pressed.
    cloud_.delayNext("POST", "uploadBoothPhoto", std::chrono::milliseconds(400));
    // The click runs the handler up to its first wait before it returns, so the sending state can
    // be checked right away while the answer is held back.
    QTest::mouseClick(send, Qt::LeftButton);
    EXPECT_TRUE(dialog->sending());
    EXPECT_FALSE(dialog->errorText().has_value());
    EXPECT_FALSE(send->isEnabled());
    EXPECT_FALSE(cancel->isEnabled());
    EXPECT_TRUE(spinner->isVisible());
    EXPECT_TRUE(send->text().isEmpty());
    ASSERT_TRUE(waitFor([&] { return dialog->sent(); }));
    EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("guestEmailSentBody"))->text(),
              state.strings().guestEmailSentBody(QStringLiteral("guest@example.test")));
    mivo::testing::grabScreenshot(*shown.navigator, QSize(1280, 800), QStringLiteral("guest"),
                                  QStringLiteral("email-sent"));

    const std::vector<devcloud::Json> mails = cloud_.outbox();
    // The refused first send left no mail, so the one found here is from the second.
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0].value("email", ""), "guest@example.test");
    EXPECT_EQ(mails[0]["payload"].value("marketingOptIn", false), true);
    QTest::mouseClick(button(dialog, "guestEmailClose"), Qt::LeftButton);
    EXPECT_EQ(shown.closed->finish(), QDialog::Accepted);
}

TEST_F(GuestEmailDialogTest, UnderTheBoothKeyboardATapOnTheFieldOpensItAndItsChangesAreActivity) {
    // This replaces the text input for the whole process and not just for this test, so it has to
    // be undone at the end.
    editor::installEditorTextInput(
        std::make_unique<shell::BoothEditorTextInput>(localeScope_, *timers_, *clock_));
    // A destructor puts the plain input back even when a failed ASSERT leaves the test early.
    // Being declared before shown, it runs after the dialog and the screen are gone.
    struct PlainAgain {
        ~PlainAgain() { editor::installEditorTextInput(nullptr); }
    } plainAgain;
    Shown shown;
    open(shown);
    GuestEmailDialog* dialog = shown.dialog;
    QLineEdit* address = field(dialog);
    // The field takes no typing or focus of its own under the booth keyboard; its text comes from
    // the keyboard dialog that a tap opens.
    EXPECT_TRUE(address->isReadOnly());
    EXPECT_EQ(address->focusPolicy(), Qt::NoFocus);
    QTest::mouseClick(address, Qt::LeftButton);
    shell::BoothKeyboardDialog* keyboard = nullptr;
    ASSERT_TRUE(waitFor([&] {
        // The e-mail dialog is in this list as well. While it is the last entry the cast gives
        // null and the wait goes on, until the keyboard lies on top.
        const std::vector<QDialog*> open = shown.navigator->dialogs();
        keyboard = open.empty() ? nullptr : qobject_cast<shell::BoothKeyboardDialog*>(open.back());
        return keyboard != nullptr;
    }));
    EXPECT_EQ(keyboard->windowTitle(), shown.screen->state().strings().guestEmailFieldLabel());
    QTest::mouseClick(keyboard->findChild<QAbstractButton*>(QStringLiteral("boothKey:a")),
                      Qt::LeftButton);
    QTest::mouseClick(keyboard->findChild<QAbstractButton*>(QStringLiteral("boothKeyboardDone")),
                      Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return address->text() == QStringLiteral("a"); }));
    // At least one, because the test does not fix how many changes the keyboard reports for one
    // key and Done.
    EXPECT_GE(shown.activity, 1);
    // The text "a" has arrived in the field but is no address, so the button stays disabled just
    // as it does for typed text.
    EXPECT_FALSE(button(dialog, "guestEmailSend")->isEnabled());
}

} // namespace
} // namespace mivo::guest
