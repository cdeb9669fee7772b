// The update check against devcloud's stand-in for the maker's web site.
#include "app/design/errors.h"
#include "app/devices/booth_log.h"
#include "app/devices/booth_update_handoff.h"
#include "app/l10n/localizations.h"
#include "app/shell/installer_download.h"
#include "app/shell/update_check.h"
#include "app/shell/update_dialogs.h"
#include "app/support/http_client.h"
#include "app/support/timer_factory.h"
#include "devcloud/test_cloud.h"
#include "platform/scoped_temp_folder.h"
#include "testing/booth_log_capture.h"
#include "testing/file_text.h"
#include "testing/run_task.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace mivo::shell {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using mivo::testing::runTask;

// Finds a shown top-level dialog of the given type, or nullptr. Hidden ones are skipped, so a
// dialog that was answered but not yet destroyed is not answered again.
template <class Dialog>
Dialog* visibleDialog() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<Dialog*>(widget); dialog && dialog->isVisible()) {
            return dialog;
        }
    }
    return nullptr;
}

template <class Dialog>
Dialog* waitForDialog() {
    Dialog* found = nullptr;
    (void)QTest::qWaitFor([&] { return (found = visibleDialog<Dialog>()) != nullptr; }, 15000);
    return found;
}

// A label that is not found gives an empty text, so a changed object name shows up as a failed
// comparison and not as a crash.
QString textOf(QWidget* dialog, const char* name) {
    auto* label = dialog->findChild<QLabel*>(QLatin1String(name));
    return label ? label->text() : QString();
}

// Runs the real update check against a local test cloud, with the steps that would leave the test
// process replaced: starting the installer and exiting the application are only recorded. A test
// configures the published update, calls check(), and then looks at the recorded starts, the
// marker file, the exit code and the logs.
class UpdateSiteTest : public ::testing::Test {
  protected:
    void SetUp() override {
        l10n::setBoothLocalizations(u"en");
        screen_.show();
        // Temporary files of the process now land in a folder of the test's own, which lets a test
        // prove that no download was left behind. TearDown removes the variable again.
        qputenv("TMPDIR", QByteArray::fromStdString(temp_.path().string()));
        // Starts from the booth's own environment and then replaces single parts, so whatever is
        // not replaced below runs as it does on a booth.
        environment_ = UpdateEnvironment::forBooth(QStringLiteral("1.0.22"));
        environment_.site.manifestUrl =
            QUrl(QString::fromStdString(cloud_.baseUrl() + "/download/update-manifest.json"));
        // The hand-off writes its marker below the test's log folder, where the tests look for it
        // through marker_.
        environment_.handoff = [this] {
            return std::make_unique<devices::BoothUpdateHandoff>(
                marker_, std::make_shared<support::SystemClock>());
        };
        environment_.startInstaller = [this](const fs::path& installer,
                                             const QStringList& arguments) {
            // Recorded before the simulated failure, so a start that throws still counts as an
            // attempt in started_.
            started_.push_back({installer, arguments});
            if (failStart_) {
                throw std::runtime_error("cannot start the installer");
            }
        };
        // Keeps the exit code and lets the test process go on; the short delay below keeps the
        // wait for the exit small.
        environment_.exitApplication = [this](int code) { exitCode_ = code; };
        environment_.exitDelay = 10ms;
    }
    void TearDown() override { qunsetenv("TMPDIR"); }

    std::string updaterLog() const {
        return mivo::testing::readFileText(logs_.folder() / "updater.log");
    }
    std::string handledLog() const {
        return mivo::testing::readFileText(logs_.folder() / "handled-error.log");
    }

    // Runs a check; the operator answers the update dialog with `answer` and closes any
    // information dialog. Gives the information text shown, if any.
    QString check(bool interactive, bool install = true) {
        bool done = false;
        // The lambda stays in a named variable because its coroutine reaches the captures through
        // it after each resumption; a temporary would be gone by then.
        auto run = [&]() -> QCoro::Task<> {
            co_await mivoCheckForUpdates(&screen_, interactive, environment_);
            done = true;
        };
        auto running = run();
        QString info;
        // The wait keeps the event loop running and repeats the condition, so the condition itself
        // plays the operator: it answers whatever dialog is visible and ends once the check has
        // finished.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                if (auto* offer = visibleDialog<UpdateAvailableDialog>()) {
                    offered_ = textOf(offer, "body");
                    // A mandatory offer has no later button. Calling check() with install set to
                    // false is therefore only possible for an optional update, as the click below
                    // needs the button to exist.
                    mandatoryOffer_ = offer->laterButton() == nullptr;
                    (install ? offer->installButton() : offer->laterButton())->click();
                }
                if (auto* dialog = visibleDialog<UpdateInfoDialog>()) {
                    // The text is read before the click, since the dialog may not outlive its
                    // closing. With several information dialogs the last text is the one returned.
                    info = textOf(dialog, "text");
                    dialog->closeButton()->click();
                }
                return done;
            },
            30000));
        return info;
    }

    devcloud::TestCloud cloud_;
    QWidget screen_;
    mivo::testing::BoothLogCapture logs_;
    platform::ScopedTempFolder temp_{"update-site-temp"};
    // Built from the folder of logs_, so it must stay declared after that member.
    fs::path marker_ = logs_.folder() / "watchdog" / "update-until.txt";
    UpdateEnvironment environment_;
    std::vector<std::pair<fs::path, QStringList>> started_;
    bool failStart_ = false;
    // Stays empty as long as no exit was requested, which keeps "no exit" apart from exit code 0.
    std::optional<int> exitCode_;
    // The text of the latest offer; empty means that no update was offered.
    QString offered_;
    bool mandatoryOffer_ = false;
};

TEST_F(UpdateSiteTest, TheSameVersionIsSilentlyCurrentAndSaidSoWhenAsked) {
    // The same version without an operator asking: no dialog appears and nothing goes to the
    // updater log. The interactive check that follows does give an answer.
    EXPECT_TRUE(check(false).isEmpty());
    EXPECT_TRUE(updaterLog().empty());
    EXPECT_EQ(check(true), l10n::boothLocalizations().uiUpdateUpToDate(QStringLiteral("1.0.22")));
    // The build number after the plus sign is cut before comparing, so this is still 1.0.22 and no
    // offer appears.
    cloud_.configureUpdate({{"version", "1.0.22+5"}});
    EXPECT_EQ(check(true), l10n::boothLocalizations().uiUpdateUpToDate(QStringLiteral("1.0.22")));
    EXPECT_TRUE(offered_.isEmpty());
}

TEST_F(UpdateSiteTest, ANewerVersionIsDownloadedCheckedAndHandedOver) {
    cloud_.configureUpdate({{"version", "1.0.23"}, {"notes", "Faster printing."}});
    EXPECT_TRUE(check(false).isEmpty());
    EXPECT_EQ(offered_, QStringLiteral("Mivobox 1.0.23 is ready to install."));
    EXPECT_FALSE(mandatoryOffer_);
    ASSERT_EQ(started_.size(), 1u);
    EXPECT_EQ(started_[0].first.filename(), "MivoboxSetup-1.0.23");
    // The installer must get exactly the arguments the updater defines, so a change to them needs
    // no change here.
    EXPECT_EQ(started_[0].second, installerArguments());
    EXPECT_TRUE(fs::exists(started_[0].first));
    // After a successful start both the installer file and the marker have to remain, because the
    // installer takes over once the application has exited.
    EXPECT_TRUE(fs::exists(marker_));
    // Also fails when no exit was requested, since an empty optional does not equal 0.
    EXPECT_EQ(exitCode_, 0);
}

TEST_F(UpdateSiteTest, AMandatoryUpdateCannotBeDeclined) {
    cloud_.configureUpdate({{"version", "1.1"}, {"mandatory", true}, {"sha256", "upper"}});
    check(false);
    EXPECT_TRUE(mandatoryOffer_);
    // The digest in capitals matches the one computed.
    EXPECT_EQ(started_.size(), 1u);
}

TEST_F(UpdateSiteTest, ADeclinedUpdateChangesNothing) {
    cloud_.configureUpdate({{"version", "1.0.23"}});
    // The operator chooses the later button, so the check must end without starting an installer
    // or writing the marker.
    check(false, false);
    EXPECT_TRUE(started_.empty());
    EXPECT_FALSE(fs::exists(marker_));
}

TEST_F(UpdateSiteTest, AnInstallerWithoutAMatchingDigestIsDeletedAndNeverStarted) {
    // A manifest that publishes no digest is treated like one with a wrong digest: the installer
    // is not started in either case.
    for (const char* digest : {"none", "wrong"}) {
        cloud_.configureUpdate({{"version", "1.0.23"}, {"sha256", digest}});
        EXPECT_EQ(check(false), l10n::boothLocalizations().uiUpdateFailed()) << digest;
        EXPECT_TRUE(started_.empty());
        EXPECT_FALSE(fs::exists(marker_));
        EXPECT_NE(
            updaterLog().find("update install failed error=\"Installer checksum does not match.\""),
            std::string::npos);
    }
    // Nothing of the downloads is left in the temporary folder.
    EXPECT_TRUE(fs::is_empty(temp_.path()));
    EXPECT_NE(handledLog().find("operation=updater.install"), std::string::npos);
}

TEST_F(UpdateSiteTest, AnInstallerThatCannotBeStartedLeavesNoMarker) {
    cloud_.configureUpdate({{"version", "1.0.23"}});
    failStart_ = true;
    EXPECT_EQ(check(false), l10n::boothLocalizations().uiUpdateFailed());
    // One attempt was recorded and then threw. No marker may remain and no exit may be requested,
    // so the booth goes on running the present version.
    EXPECT_EQ(started_.size(), 1u);
    EXPECT_FALSE(fs::exists(marker_));
    EXPECT_FALSE(exitCode_);
}

TEST_F(UpdateSiteTest, AMissingManifestIsLoggedAndReported) {
    // Only the next request for the manifest fails. The check is interactive, so the failure is
    // shown to the operator besides being logged.
    cloud_.failNext("GET", "/download/update-manifest.json", 404);
    EXPECT_EQ(check(true), l10n::boothLocalizations().uiUpdateCheckFailed());
    EXPECT_NE(updaterLog().find("update check failed error=\"Update manifest returned 404.\""),
              std::string::npos)
        << updaterLog();
    EXPECT_NE(handledLog().find("operation=updater.check"), std::string::npos) << handledLog();
}

TEST_F(UpdateSiteTest, AHeadThatNeverComesTimesOutButASlowBodyDoesNot) {
    environment_.site.installerHeadTimeout = 1500ms;
    cloud_.configureUpdate({{"version", "1.0.23"}, {"headNeverComes", true}});
    QCoro::Task<MivoUpdateManifest> load = MivoUpdateManifest::load(environment_.site);
    const MivoUpdateManifest manifest = runTask(std::move(load));
    // The head is withheld for longer than the 1500 ms allowed, which must end the download with a
    // network error.
    EXPECT_THROW(runTask(MivoUpdater::downloadInstaller(manifest, environment_.site)),
                 InstallerNetworkError);
    // Now the head comes at once and the body in pieces of 32 KiB, 400 ms apart. Four such pauses
    // already make 1600 ms, more than the head limit, so a limit that also covered the body would
    // end a longer download.
    cloud_.configureUpdate(
        {{"headNeverComes", false}, {"chunkBytes", 32 * 1024}, {"chunkDelayMs", 400}});
    const fs::path installer = runTask(MivoUpdater::downloadInstaller(manifest, environment_.site));
    EXPECT_TRUE(fs::exists(installer));
}

// The head's limit runs on the timers the download is given: a head that never comes ends the
// download when that timer fires, not before.
TEST_F(UpdateSiteTest, TheHeadLimitRunsOnTheGivenTimers) {
    environment_.site.installerHeadTimeout = 100ms;
    cloud_.configureUpdate({{"version", "1.0.23"}, {"headNeverComes", true}});
    QCoro::Task<MivoUpdateManifest> load = MivoUpdateManifest::load(environment_.site);
    const MivoUpdateManifest manifest = runTask(std::move(load));
    const auto timers = std::make_shared<support::ManualTimerFactory>();
    auto downloading = mivo::testing::startTask(
        MivoUpdater::downloadInstaller(manifest, environment_.site, timers));
    // Starting the task runs it as far as its first wait, by which time the head limit must be the
    // one timer running on the given factory.
    EXPECT_EQ(timers->runningIntervals(), std::vector<std::chrono::milliseconds>{100ms});
    // Five times the limit passes in real time. A download that also used a timer of its own would
    // have ended by now.
    QTest::qWait(500);
    EXPECT_FALSE(downloading.done()) << "no limit but the given timer";
    timers->fire(100ms);
    // Empty when the download has not failed, so it is checked before being rethrown.
    const std::exception_ptr failure = downloading.failure();
    ASSERT_TRUE(failure);
    EXPECT_THROW(std::rethrow_exception(failure), InstallerNetworkError);
}

} // namespace
} // namespace mivo::shell
