// The result's download line at work on the shown screen: a session finished through the real
// finish, its package uploaded to devcloud after the first result frame, the QR dialog and the
// e-mail dialog opened from the result's buttons.
#include "app/editor/editor_text_input.h"
#include "app/guest/guest_email_dialog.h"
#include "app/guest/guest_qr_dialog.h"
#include "app/guest/guest_result_idle.h"
#include "app/guest/guest_screen_fixture.h"
#include "app/guest/guest_session_upload.h"
#include "app/guest/stage/designed_button.h"
#include "app/guest/stage/designed_screen_stage.h"
#include "app/shell/booth_editor_text_input.h"
#include "app/shell/booth_keyboard_dialog.h"
#include "app/shell/navigator.h"
#include "testing/qr_reader.h"
#include "testing/screenshots.h"

#include <QAbstractButton>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <algorithm>
#include <gtest/gtest.h>

namespace mivo::guest {
namespace {

using namespace testing;
using namespace std::chrono_literals;
using cloud::testsupport::qs;
using mivo::testing::runTask;

const QSize kScreen(1280, 720);

class GuestResultDownloadTest : public GuestScreenTest {
  protected:
    // The screen in a navigator with a one-photo session captured; beforeFinish may change the
    // files before the finish runs.
    GuestBoothScreen& finishedOnScreen(
        const std::function<void(const storage::LayoutCapturePlan&)>& beforeFinish = {}) {
        GuestBoothScreenEnvironment env = environment();
        // No queue of the screen's own: its 45 s pass would tick with the idle period.
        env.onSignOut = [] {};
        auto* screen = new GuestBoothScreen(std::move(env));
        navigator_ = std::make_unique<shell::Navigator>(screen);
        navigator_->resize(kScreen);
        navigator_->show();
        EXPECT_TRUE(waitFor([&] { return screen->state().snapshotLoaded(); }));
        GuestBoothScreenState& state = screen->state();
        const storage::LayoutCapturePlan plan =
            repository_->sessionPhotos().createLayoutCapturePlan({1});
        GuestSessionData& session = state.sessionData();
        session.capturePlan = plan;
        QImage photo(600, 400, QImage::Format_RGB32);
        photo.fill(QColor(40, 120, 200));
        EXPECT_TRUE(photo.save(plan.photos.front().finalPath, "JPG"));
        session.capturedPhotos.insert_or_assign(
            1, devices::CapturedPhoto(plan.photos.front().finalPath, QByteArray(),
                                      QStringLiteral("image/jpeg")));
        if (beforeFinish) {
            beforeFinish(plan);
        }
        runTask(state.finishLayoutSession(plan));
        return *screen;
    }

    void tap(GuestBoothScreen& screen, const QString& id) {
        auto* button = qobject_cast<DesignedButton*>(
            screen.stage().element(QStringLiteral("result-button-") + id));
        ASSERT_NE(button, nullptr) << id.toStdString();
        QTest::mouseClick(screen.stage().viewport(), Qt::LeftButton, {},
                          screen.stage().viewCentre(button));
    }

    template <typename Dialog>
    Dialog* open() const {
        for (QDialog* dialog : navigator_->dialogs()) {
            if (auto* found = qobject_cast<Dialog*>(dialog)) {
                return found;
            }
        }
        return nullptr;
    }

    // How often the result's idle period (45 s) has been armed so far.
    std::size_t idleArmings() const {
        const auto started = timers_->startedIntervals();
        return std::size_t(std::count(started.begin(), started.end(),
                                      std::chrono::milliseconds(GuestResultIdle::kDefaultIdle)));
    }

    // The result's idle period runs out and the still-here countdown after it.
    void idleReturn(GuestBoothScreenState& state) {
        timers_->fire(GuestResultIdle::kDefaultIdle);
        QCoreApplication::processEvents();
        ASSERT_TRUE(state.resultIdle().stillHereVisible());
        for (int tick = 0; tick < 15; ++tick) {
            timers_->fire(GuestResultIdle::kTick);
            QCoreApplication::processEvents();
        }
        ASSERT_EQ(state.phase(), GuestBoothPhase::start);
    }

    std::unique_ptr<shell::Navigator> navigator_;
};

TEST_F(GuestResultDownloadTest, TheQrCodeWorksOnceThePackageIsUp) {
    createEvent();
    GuestBoothScreen& screen = finishedOnScreen();
    GuestBoothScreenState& state = screen.state();
    const l10n::AppLocalizations& strings = state.strings();
    const QString page = *state.session().downloadUrl;
    // At once: the code's page and the progress line, the package step after the first frame.
    EXPECT_EQ(state.downloadMessage(), strings.guestPreparingQrCode());
    ASSERT_TRUE(waitFor([&] { return !state.session().uploading; }));
    EXPECT_EQ(state.downloadMessage(), strings.guestPhotosReadyToDownload());
    EXPECT_EQ(state.resultDownloadUrl(), page);
    EXPECT_TRUE(page.startsWith(qs(cloud_.publicSiteUrl()) + QStringLiteral("/f/")));
    EXPECT_FALSE(requestsTo("uploadBoothPhoto").empty());

    tap(screen, QStringLiteral("qr"));
    ASSERT_TRUE(waitFor([&] { return open<GuestQrDialog>() != nullptr; }));
    GuestQrDialog* dialog = open<GuestQrDialog>();
    EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("guestQrMessage"))->text(),
              strings.guestPhotosReadyToDownload());
    EXPECT_EQ(dialog->findChild<QPushButton*>(QStringLiteral("guestQrRetry")), nullptr);
    const QImage image = mivo::testing::grabScreenshot(
        *navigator_, kScreen, QStringLiteral("guest"), QStringLiteral("result-qr-ready"));
    const QRect panel(dialog->findChild<QWidget*>(QStringLiteral("guestQrCode"))
                          ->mapTo(navigator_.get(), QPoint(0, 0)),
                      QSize(260, 260));
    EXPECT_EQ(mivo::testing::readQrCodes(image.copy(panel)),
              std::vector<std::string>({page.toStdString()}));
    // devcloud's page of the code serves the session's files.
    auto client = cloud_.client();
    const std::string path = page.mid(qs(cloud_.publicSiteUrl()).size()).toStdString();
    const auto answer = client->Get(path);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
    EXPECT_NE(answer->body.find("final-print-layout.png"), std::string::npos) << answer->body;
    EXPECT_NE(answer->body.find("photos/photo-01.jpg"), std::string::npos) << answer->body;
}

TEST_F(GuestResultDownloadTest, AnUnwrittenPackageKeepsTheQrAndOffersNoRetryWhileItHasAnAddress) {
    createEvent();
    GuestBoothScreen& screen = finishedOnScreen([](const storage::LayoutCapturePlan& plan) {
        ASSERT_TRUE(QDir().mkpath(plan.packagePath));
    });
    GuestBoothScreenState& state = screen.state();
    ASSERT_TRUE(waitFor(
        [&] { return state.downloadMessage() == state.strings().guestDownloadUnavailable(); }));
    EXPECT_FALSE(state.session().uploading);
    ASSERT_TRUE(state.resultDownloadUrl().has_value());
    // The idle period runs again after the failed packaging.
    EXPECT_TRUE(state.resultIdle().idleTimerArmed());
    tap(screen, QStringLiteral("qr"));
    ASSERT_TRUE(waitFor([&] { return open<GuestQrDialog>() != nullptr; }));
    EXPECT_EQ(open<GuestQrDialog>()->findChild<QPushButton*>(QStringLiteral("guestQrRetry")),
              nullptr);
    EXPECT_TRUE(requestsTo("uploadBoothPhoto").empty());
}

TEST_F(GuestResultDownloadTest, TheQrDialogsRetrySendsThePrintWhenThePackageCouldNotBeWritten) {
    // QR off: no address before the upload, so the failed package leaves none and the dialog
    // offers the retry.
    createEvent([](storage::EventSettingsUpdate& update) { update.qrEnabled = false; });
    GuestBoothScreen& screen = finishedOnScreen([](const storage::LayoutCapturePlan& plan) {
        ASSERT_TRUE(QDir().mkpath(plan.packagePath));
    });
    GuestBoothScreenState& state = screen.state();
    ASSERT_TRUE(waitFor(
        [&] { return state.downloadMessage() == state.strings().guestDownloadUnavailable(); }));
    ASSERT_FALSE(state.resultDownloadUrl().has_value());
    // The design hides the QR button of an event without QR: the dialog as the button opens it.
    (void)showGuestQrDialog(
        screen.state().view(), state.strings(),
        {state.resultDownloadUrl(), state.downloadMessage(), state.session().uploading},
        [&state] { state.retryUpload(); }, nullptr);
    ASSERT_TRUE(waitFor([&] { return open<GuestQrDialog>() != nullptr; }));
    auto* retry = open<GuestQrDialog>()->findChild<QPushButton*>(QStringLiteral("guestQrRetry"));
    ASSERT_NE(retry, nullptr);
    QTest::mouseClick(retry, Qt::LeftButton);
    ASSERT_TRUE(waitFor(
        [&] { return state.downloadMessage() == state.strings().guestPhotoReadyToDownload(); }));
    ASSERT_TRUE(state.resultDownloadUrl().has_value());
    EXPECT_TRUE(
        state.resultDownloadUrl()->startsWith(qs(cloud_.publicSiteUrl()) + QStringLiteral("/f/")));
    EXPECT_FALSE(state.session().uploading);
    EXPECT_TRUE(state.resultIdle().idleTimerArmed());
}

TEST_F(GuestResultDownloadTest, TheEmailButtonOpensTheDialogAndItsEndIsActivity) {
    createEvent([](storage::EventSettingsUpdate& update) { update.emailEnabled = true; });
    GuestBoothScreen& screen = finishedOnScreen();
    GuestBoothScreenState& state = screen.state();
    ASSERT_TRUE(waitFor([&] { return !state.session().uploading; }));
    const std::size_t armedBefore = idleArmings();
    tap(screen, QStringLiteral("send_email"));
    ASSERT_TRUE(waitFor([&] { return open<GuestEmailDialog>() != nullptr; }));
    // The tap re-armed the idle period, and so does every change of the address.
    EXPECT_EQ(idleArmings(), armedBefore + 1);
    GuestEmailDialog* dialog = open<GuestEmailDialog>();
    QTest::keyClicks(dialog->findChild<QLineEdit*>(QStringLiteral("guestEmailField")),
                     QStringLiteral("a@b.cz"));
    EXPECT_EQ(idleArmings(), armedBefore + 7);
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("guestEmailSend")),
                      Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return dialog->sent(); }));
    ASSERT_EQ(cloud_.outbox().size(), 1u);
    EXPECT_EQ(cloud_.outbox()[0].value("email", ""), "a@b.cz");
    const std::size_t beforeClose = idleArmings();
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("guestEmailClose")),
                      Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return open<GuestEmailDialog>() == nullptr; }));
    EXPECT_TRUE(waitFor([&] { return idleArmings() == beforeClose + 1; }));
    EXPECT_TRUE(state.resultIdle().idleTimerArmed());
}

TEST_F(GuestResultDownloadTest, TheIdleReturnClosesTheQrDialogTheResultOpened) {
    createEvent();
    GuestBoothScreen& screen = finishedOnScreen();
    GuestBoothScreenState& state = screen.state();
    ASSERT_TRUE(waitFor([&] { return !state.session().uploading; }));
    tap(screen, QStringLiteral("qr"));
    ASSERT_TRUE(waitFor([&] { return open<GuestQrDialog>() != nullptr; }));

    idleReturn(state);
    // The next guest finds the start screen, with no code of the last guest's photos over it.
    EXPECT_TRUE(waitFor([&] { return navigator_->dialogs().empty(); }));
    EXPECT_EQ(open<GuestQrDialog>(), nullptr);
    EXPECT_NE(screen.stage().element(QStringLiteral("guest-start-button")), nullptr);
}

TEST_F(GuestResultDownloadTest, TypingOnTheBoothKeyboardIsActivityAndTheIdleReturnForgetsIt) {
    createEvent([](storage::EventSettingsUpdate& update) { update.emailEnabled = true; });
    // The booth's own keyboard edits the address, as in the kiosk.
    editor::installEditorTextInput(
        std::make_unique<shell::BoothEditorTextInput>(localeScope_, *timers_, *clock_));
    const auto plainAgain = qScopeGuard([] { editor::installEditorTextInput(nullptr); });
    GuestBoothScreen& screen = finishedOnScreen();
    GuestBoothScreenState& state = screen.state();
    ASSERT_TRUE(waitFor([&] { return !state.session().uploading; }));
    tap(screen, QStringLiteral("send_email"));
    ASSERT_TRUE(waitFor([&] { return open<GuestEmailDialog>() != nullptr; }));
    QTest::mouseClick(
        open<GuestEmailDialog>()->findChild<QLineEdit*>(QStringLiteral("guestEmailField")),
        Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return open<shell::BoothKeyboardDialog>() != nullptr; }));
    shell::BoothKeyboardDialog* keyboard = open<shell::BoothKeyboardDialog>();

    // Every key is activity: the idle period starts again with each, so the still-here
    // countdown cannot rise over a guest who is typing.
    for (const char* key : {"a", "n", "n", "a"}) {
        const std::size_t armedBefore = idleArmings();
        auto* button =
            keyboard->findChild<QAbstractButton*>(QStringLiteral("boothKey:") + QLatin1String(key));
        ASSERT_NE(button, nullptr) << key;
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_GT(idleArmings(), armedBefore) << key;
        EXPECT_FALSE(state.resultIdle().stillHereVisible());
    }
    EXPECT_EQ(keyboard->state().value().toLower(), QStringLiteral("anna"));

    // The guest walks away with the keyboard open: the return closes it and the dialog, and
    // what was typed is gone with them.
    idleReturn(state);
    EXPECT_TRUE(waitFor([&] { return navigator_->dialogs().empty(); }));
    EXPECT_EQ(open<GuestEmailDialog>(), nullptr);
    EXPECT_EQ(open<shell::BoothKeyboardDialog>(), nullptr);
    QTest::qWait(50);
    EXPECT_TRUE(cloud_.outbox().empty());
}

} // namespace
} // namespace mivo::guest
