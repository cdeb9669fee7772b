// The security area driven like an operator over a real store: the PIN and 24/7 switches with
// their refusals, what the save stores, the restart offer and its command, the controls while an
// action runs, and the screenshot with a new PIN waiting to be saved.
#include "app/admin/admin_security_fixture.h"
#include "app/devices/handled_error_reporter.h"
#include "app/l10n/app_localizations.h"
#include "app/storage/sql.h"
#include "app/support/pending_completion.h"
#include "testing/screenshots.h"

#include <QDialog>
#include <QDirIterator>

namespace mivo::admin {
namespace {

using testsupport::SecurityConsoleTest;

// Adds to the console fixture what the security tests repeat: opening the area over a prepared
// store, moving a switch and reading back the two stored settings.
class SecurityAreaTest : public SecurityConsoleTest {
  public:
    // The settings are written before the console opens, so its first load already finds them.
    // False writes nothing at all, which leaves the setting absent rather than stored as off.
    void openSecurity(bool storedPin, bool storedUnattended,
                      AdminSecurityOptions security = AdminSecurityOptions{}) {
        if (storedPin) {
            repo_->settings().updateAdminPin(true, QStringLiteral("1234"));
        }
        if (storedUnattended) {
            repo_->settings().updateUnattendedMode(true);
        }
        open(true, std::move(security));
        goTo(AdminArea::security);
        ASSERT_TRUE(shows(QStringLiteral("adminSecurityScreen")));
    }
    void flip(const QString& name) {
        auto* box = find<QCheckBox>(name);
        ASSERT_NE(box, nullptr) << name.toStdString();
        // A click on a disabled box does nothing, so without this check a blocked switch would
        // look like one that had no effect.
        ASSERT_TRUE(box->isEnabled()) << name.toStdString();
        box->click();
        settle();
    }
    // The PIN switch first, then 24/7 mode, as the raw text of the store: "1", "0", or empty when
    // the setting was never written.
    std::pair<QString, QString> stored() const {
        return {setting("admin_pin_enabled"), setting("unattended_mode_enabled")};
    }
    bool restartOffered() const { return shows(QStringLiteral("adminUnattendedRestartDialog")); }
};

// One case of the table: what is stored beforehand, what the operator does, and what the status,
// the two switches and the store show afterwards.
struct SwitchRow {
    const char* name;
    bool storedPin;
    bool storedUnattended;
    // Gets the running test as its argument, since the rows are built without one and can capture
    // nothing.
    std::function<void(SecurityAreaTest&)> act;
    QString status;
    bool pinSwitch;
    bool unattendedSwitch;
    // What the store holds afterwards; empty: what it held before.
    std::optional<std::pair<QString, QString>> stored;
};

// GoogleTest calls this to print a row; otherwise a failure would show the struct's bytes.
void PrintTo(const SwitchRow& row, std::ostream* out) {
    *out << row.name;
}

class SecuritySwitchTest : public SecurityAreaTest,
                           public ::testing::WithParamInterface<SwitchRow> {};

const l10n::AppLocalizations& en() {
    return l10n::lookupAppLocalizations(u"en");
}

TEST_P(SecuritySwitchTest, TheSwitchesAndTheSaveActAsTheOperatorExpects) {
    const SwitchRow& row = GetParam();
    openSecurity(row.storedPin, row.storedUnattended);
    // Read after the console has opened and before the row acts, so that a row without a stored
    // pair proves that its actions wrote nothing.
    const auto before = stored();
    row.act(*this);
    EXPECT_EQ(state().status(), row.status);
    // The operator reads it over the area: a refusal as a failure.
    const bool refusal = row.status == en().adminStatusUnattendedPinRequired() ||
                         row.status == en().adminStatusPinRequired();
    // The snack bar's tone is read as a prefix: a refused save must show "error: " followed by the
    // status, any other row the bare status.
    EXPECT_EQ(snackBarShown(*navigator_),
              (refusal ? QStringLiteral("error: ") : QString()) + row.status);
    EXPECT_EQ(checked(QStringLiteral("adminRequirePinSwitch")), row.pinSwitch);
    EXPECT_EQ(checked(QStringLiteral("adminUnattendedSwitch")), row.unattendedSwitch);
    EXPECT_EQ(stored(), row.stored.value_or(before));
}

INSTANTIATE_TEST_SUITE_P(
    Rows, SecuritySwitchTest,
    ::testing::Values(
        SwitchRow{"StoredPinOn24x7OnNeedsNoNewPin", true, false,
                  [](SecurityAreaTest& t) {
                      // The stored PIN is in use, so the draft turns on without asking for another
                      // one.
                      t.flip(QStringLiteral("adminUnattendedSwitch"));
                      EXPECT_FALSE(t.shows(QStringLiteral("pinPadOk"))) << "no PIN pad";
                      t.tap(QStringLiteral("adminSaveSecurityButton"));
                      ASSERT_TRUE(t.restartOffered());
                      // The question has to be answered before the row ends, as it lies over the
                      // area.
                      t.tap(QStringLiteral("adminUnattendedRestartLater"));
                  },
                  en().adminStatusSecuritySaved(), true, true,
                  std::pair{QStringLiteral("1"), QStringLiteral("1")}},
        SwitchRow{"NoPinCancellingThePadLeaves24x7Off", false, false,
                  [](SecurityAreaTest& t) {
                      t.flip(QStringLiteral("adminUnattendedSwitch"));
                      ASSERT_TRUE(t.shows(QStringLiteral("pinPadOk"))) << "the PIN pad opens";
                      // The draft was never switched on, so the refusal leaves both switches off.
                      t.tap(QStringLiteral("pinPadCancel"));
                  },
                  en().adminStatusUnattendedPinRequired(), false, false, std::nullopt},
        SwitchRow{"NoPinEnteringAPinTurnsBothOn", false, false,
                  [](SecurityAreaTest& t) {
                      t.flip(QStringLiteral("adminUnattendedSwitch"));
                      // Nothing is saved in this row: both switches are on as drafts, while the
                      // store stays as it was.
                      t.typePin(QStringLiteral("2580"));
                      EXPECT_EQ(t.text(QStringLiteral("adminPinLine")), en().adminPinPendingSave());
                  },
                  en().adminStatusPinReady(), true, true, std::nullopt},
        SwitchRow{"PinOnWithoutAPinStoresNothing", false, false,
                  [](SecurityAreaTest& t) {
                      // Moving this switch opens no pad, so the refusal comes only with the save,
                      // and the switch stays on as the operator left it.
                      t.flip(QStringLiteral("adminRequirePinSwitch"));
                      t.tap(QStringLiteral("adminSaveSecurityButton"));
                  },
                  en().adminStatusPinRequired(), true, false, std::nullopt},
        SwitchRow{"PinOffWith24x7OnStoresNothing", true, true,
                  [](SecurityAreaTest& t) {
                      // The stored PIN still counts as available here, so it is the check of 24/7
                      // mode against the PIN switch that refuses.
                      t.flip(QStringLiteral("adminRequirePinSwitch"));
                      t.tap(QStringLiteral("adminSaveSecurityButton"));
                      EXPECT_FALSE(t.restartOffered());
                  },
                  en().adminStatusUnattendedPinRequired(), false, true, std::nullopt},
        SwitchRow{"PinOffAndSavedStoresTheSwitchOnly", true, false,
                  [](SecurityAreaTest& t) {
                      t.flip(QStringLiteral("adminRequirePinSwitch"));
                      t.tap(QStringLiteral("adminSaveSecurityButton"));
                      // 24/7 mode is not on, so a successful save has no restart to offer. The
                      // save writes both settings all the same, which is why the second one
                      // becomes "0".
                      EXPECT_FALSE(t.restartOffered());
                  },
                  en().adminStatusSecuritySaved(), false, false,
                  std::pair{QStringLiteral("0"), QStringLiteral("0")}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SecurityAreaTest, SwitchingThePinOffKeepsTheStoredPin) {
    openSecurity(true, false);
    flip(QStringLiteral("adminRequirePinSwitch"));
    tap(QStringLiteral("adminSaveSecurityButton"));
    ASSERT_EQ(setting("admin_pin_enabled"), QStringLiteral("0"));
    // Switched on again without a new PIN, the old one is the one that opens the console.
    repo_->settings().updateAdminPin(true, std::nullopt);
    // Checking a wrong PIN as well shows that the check really compares, and does not merely let
    // everyone in while no new PIN was given.
    EXPECT_TRUE(repo_->settings().verifyAdminPin(QStringLiteral("1234")));
    EXPECT_FALSE(repo_->settings().verifyAdminPin(QStringLiteral("9999")));
}

TEST_F(SecurityAreaTest, ANewPinIsStoredProtectedAndNeverShownOrLogged) {
    openSecurity(false, false);
    tap(QStringLiteral("adminSetPinButton"));
    typePin(QStringLiteral("97531"));
    // Before the save the PIN is held by the state, in clear, as the save needs it to store it.
    EXPECT_EQ(state().pendingPin(), std::optional<QString>(QStringLiteral("97531")));
    tap(QStringLiteral("adminSaveSecurityButton"));
    EXPECT_EQ(state().status(), en().adminStatusSecuritySaved());
    EXPECT_EQ(state().pendingPin(), std::nullopt) << "the reload drops the pending PIN";
    EXPECT_EQ(text(QStringLiteral("adminPinLine")), en().adminPinUnchanged());
    EXPECT_TRUE(repo_->settings().verifyAdminPin(QStringLiteral("97531")));
    // What is stored must not contain the digits as typed.
    EXPECT_FALSE(setting("admin_pin_hash").contains(QStringLiteral("97531")));
    // Goes through the log files in all folders below the test's log folder, after the PIN was
    // both typed and saved.
    QDirIterator logs(QString::fromStdString(logs_.folder().string()), QDir::Files,
                      QDirIterator::Subdirectories);
    while (logs.hasNext()) {
        const std::string path = logs.next().toStdString();
        EXPECT_EQ(mivo::testing::readFileText(path).find("97531"), std::string::npos) << path;
    }
}

TEST_F(SecurityAreaTest, WhileAnActionRunsOnlyThePinSwitchStaysUsable) {
    openSecurity(true, false);
    // Holds the action open until the test completes it, so that the busy state can be looked at
    // for as long as needed. The action's copy and this one share the same completion.
    support::PendingCompletion<bool> release;
    QCoro::Task<> running = state().run(
        [release]() -> QCoro::Task<> { co_await release.wait(std::chrono::milliseconds(-1)); });
    settle();
    ASSERT_TRUE(state().busy());
    EXPECT_FALSE(find<QAbstractButton>(QStringLiteral("adminSetPinButton"))->isEnabled());
    EXPECT_FALSE(find<QAbstractButton>(QStringLiteral("adminUnattendedSwitch"))->isEnabled());
    EXPECT_FALSE(find<QAbstractButton>(QStringLiteral("adminSaveSecurityButton"))->isEnabled());
    // The draft must move even now; flip itself already fails if the switch is disabled.
    flip(QStringLiteral("adminRequirePinSwitch"));
    EXPECT_FALSE(state().pinEnabledDraft());
    release.complete(true);
    // The action resumes through the event loop, so the end of the busy state has to be waited
    // for.
    ASSERT_TRUE(waitFor([&] { return !state().busy(); }));
    EXPECT_TRUE(find<QAbstractButton>(QStringLiteral("adminSaveSecurityButton"))->isEnabled());
}

TEST_F(SecurityAreaTest, RestartNowRunsTheCommandOnceAndASecondSaveOffersNothing) {
    openSecurity(true, false);
    flip(QStringLiteral("adminUnattendedSwitch"));
    tap(QStringLiteral("adminSaveSecurityButton"));
    ASSERT_TRUE(restartOffered());
    EXPECT_EQ(text(QStringLiteral("adminUnattendedRestartDialogTitle")),
              en().adminUnattendedRestartTitle());
    tap(QStringLiteral("adminUnattendedRestartNow"));
    // The command runs on a worker thread, so its record appears some time after the tap.
    ASSERT_TRUE(waitFor([&] { return !restartCalls().empty(); }));
    // One line for each argument: "5 s" stays on one line, which shows that no shell has split it
    // at the space.
    EXPECT_EQ(restartCalls(), "--in\n5 s\n");
    // By now the reloaded snapshot has 24/7 mode on, so this save switches nothing on.
    tap(QStringLiteral("adminSaveSecurityButton"));
    EXPECT_EQ(state().status(), en().adminStatusSecuritySaved());
    EXPECT_FALSE(restartOffered()) << "24/7 mode was on already";
    // Leaves time for a command started by mistake to write its lines. The script appends, so a
    // second run would show up as four lines instead of two.
    QTest::qWait(200);
    EXPECT_EQ(restartCalls(), "--in\n5 s\n");
}

TEST_F(SecurityAreaTest, LaterAndADismissedOfferRunNothing) {
    for (const bool dismiss : {false, true}) {
        SCOPED_TRACE(dismiss ? "dismissed" : "Later");
        // The first pass leaves 24/7 mode stored as on; without this reset the second pass would
        // have nothing to switch on and would get no offer.
        repo_->settings().updateUnattendedMode(false);
        openSecurity(true, false);
        flip(QStringLiteral("adminUnattendedSwitch"));
        tap(QStringLiteral("adminSaveSecurityButton"));
        ASSERT_TRUE(restartOffered());
        if (dismiss) {
            // Closes the dialog without choosing either answer, as the Escape key does.
            find<QDialog>(QStringLiteral("adminUnattendedRestartDialog"))->reject();
            settle();
        } else {
            tap(QStringLiteral("adminUnattendedRestartLater"));
        }
        EXPECT_FALSE(restartOffered());
        QTest::qWait(200);
        EXPECT_EQ(restartCalls(), "");
        // Declining the restart does not undo the save that came before it.
        EXPECT_EQ(setting("unattended_mode_enabled"), QStringLiteral("1"));
        // Takes the first console down before the next pass opens its own over the same store.
        navigator_.reset();
    }
}

TEST_F(SecurityAreaTest, ARestartCommandThatCannotStartIsReportedAndTheSettingsStay) {
    AdminSecurityOptions security;
    // Nothing was created at this path, so the start itself fails. As the command differs from the
    // default, the fixture keeps it instead of putting in its recording script.
    security.restartCommand = {(scripts_.path() / "no-such-restart").string(), "now"};
    openSecurity(true, false, security);
    flip(QStringLiteral("adminUnattendedSwitch"));
    tap(QStringLiteral("adminSaveSecurityButton"));
    tap(QStringLiteral("adminUnattendedRestartNow"));
    // The failure comes back from the worker thread first, so the report is polled for rather than
    // read at once.
    ASSERT_TRUE(waitFor([&] {
        for (const std::string& line : handledErrors()) {
            if (line.find("operation=admin.unattended_restart") != std::string::npos) {
                return true;
            }
        }
        return false;
    }));
    // The save was complete before the restart was tried, so the failed command changes neither
    // the store nor the status.
    EXPECT_EQ(setting("unattended_mode_enabled"), QStringLiteral("1"));
    EXPECT_EQ(state().status(), en().adminStatusSecuritySaved());
}

TEST_F(SecurityAreaTest, AStoreThatRefusesTheSaveLeavesTheDraftsAndOffersNoRestart) {
    openSecurity(true, false);
    flip(QStringLiteral("adminUnattendedSwitch"));
    {
        // A second connection to the same database, closed at the end of the block, before the
        // save needs to write.
        SQLite::Database db = store_.inspect();
        // From here on every update of a settings row fails with this message, as if the store
        // itself had refused the write.
        db.exec("create trigger refuse_settings before update on app_settings "
                "begin select raise(fail, 'the disk is full'); end");
        // A setting that was never written is inserted rather than updated, so new rows need a
        // trigger of their own.
        db.exec("create trigger refuse_new_settings before insert on app_settings "
                "begin select raise(fail, 'the disk is full'); end");
    }
    tap(QStringLiteral("adminSaveSecurityButton"));
    // The console's words for it, never the store's own text.
    EXPECT_EQ(state().status(), en().adminStatusActionFailed()) << state().status().toStdString();
    // The store's message belongs in the report and not before the operator.
    EXPECT_FALSE(state().status().contains(QStringLiteral("the disk is full")));
    // The reload that would reset the drafts was not reached, so the operator can simply save
    // again.
    EXPECT_TRUE(state().unattendedDraft()) << "the draft stays changed";
    EXPECT_FALSE(restartOffered());
    EXPECT_FALSE(state().busy());
    // Empty rather than "0": the row was never written, neither now nor before.
    EXPECT_EQ(setting("unattended_mode_enabled"), QString());
    bool reported = false;
    for (const std::string& line : handledErrors()) {
        // The report carries the name of the console's general action and not one of the security
        // area.
        reported = reported || line.find("operation=admin.action") != std::string::npos;
    }
    EXPECT_TRUE(reported);
}

TEST_F(SecurityAreaTest, CheckForUpdatesTellsTheOperatorTheInstalledVersionIsTheNewest) {
    AdminSecurityOptions security;
    // Builds the environment the booth itself would use for this version and replaces just the
    // manifest's address, so that the check asks the test's own server.
    security.updates = [this] {
        shell::UpdateEnvironment environment =
            shell::UpdateEnvironment::forBooth(QStringLiteral("1.0.22"));
        environment.site.manifestUrl =
            QUrl(QString::fromStdString(cloud_.baseUrl() + "/download/update-manifest.json"));
        return environment;
    };
    openSecurity(false, false, security);
    tap(QStringLiteral("adminCheckForUpdatesButton"));
    ASSERT_TRUE(waitFor([&] { return shows(QStringLiteral("updateInfoDialog")); }));
    // The version in the text is the one passed to forBooth above.
    EXPECT_EQ(text(QStringLiteral("text")), en().uiUpdateUpToDate(QStringLiteral("1.0.22")));
    tap(QStringLiteral("close"));
}

TEST_F(SecurityAreaTest, ScreenshotWithAPendingPin) {
    openSecurity(false, false);
    tap(QStringLiteral("adminSetPinButton"));
    // The PIN is typed but not saved, so that the picture shows the line about a PIN waiting to be
    // saved.
    typePin(QStringLiteral("4711"));
    // The column must keep its width however wide the window is, here 1600.
    EXPECT_EQ(find(QStringLiteral("adminSecurityColumn"))->width(), 520);
    EXPECT_EQ(text(QStringLiteral("adminInstalledVersion")),
              en().adminInstalledVersion(QStringLiteral("1.0.22")));
    // The tour points at the two sections.
    EXPECT_EQ(tour_.anchors().visibleContext(tutorial::TutorialTarget::securityPin),
              find(QStringLiteral("adminSecurityPinSection")));
    EXPECT_EQ(tour_.anchors().visibleContext(tutorial::TutorialTarget::securityUnattended),
              find(QStringLiteral("adminSecurityUnattendedSection")));
    // The wrapped hint and the button under it get all the height they need.
    QLabel* hint = nullptr;
    // The hint has no object name, so it is found by its text; with several matches the last one
    // counts.
    for (QLabel* label : navigator_->findChildren<QLabel*>()) {
        hint = label->text() == en().adminUnattendedModeHint() ? label : hint;
    }
    ASSERT_NE(hint, nullptr);
    // heightForWidth gives the height of the wrapped text at the label's real width; anything less
    // would cut off its last line.
    EXPECT_GE(hint->height(), hint->heightForWidth(hint->width()));
    auto* save = find(QStringLiteral("adminSaveSecurityButton"));
    // A column that is too low would squeeze the button as well, so its height is compared with
    // its size hint.
    EXPECT_GE(save->height(), save->sizeHint().height());
    mivo::testing::grabScreenshot(*navigator_, QSize(1600, 900), QStringLiteral("admin"),
                                  QStringLiteral("security-area"));
}

} // namespace
} // namespace mivo::admin
