/*
 * Tests the dialogs directly and through a complete check against a site that refuses connections.
 * The direct tests build a dialog on the stack, send it keys or clicks and read its visibility and
 * result. The check runs as a coroutine on the test's own event loop, so the test has to keep
 * processing events while it waits for a dialog or for the end. The fixture supplies a visible
 * parent and captured log files.
 */
#include "app/devices/booth_log.h"
#include "app/l10n/localizations.h"
#include "app/shell/update_check.h"
#include "app/shell/update_dialogs.h"
#include "platform/scoped_temp_folder.h"
#include "testing/booth_log_capture.h"
#include "testing/file_text.h"
#include "testing/run_task.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTcpServer>
#include <QTest>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace mivo::shell {
namespace {

using namespace std::chrono_literals;

// Waits up to 10 seconds for a visible top-level dialog of the given type. qWaitFor processes
// events meanwhile, which is what lets a running check advance and open it. Returns null on
// timeout, so callers must test the result.
template <class Dialog>
Dialog* openDialog() {
    Dialog* found = nullptr;
    (void)QTest::qWaitFor(
        [&] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                if (auto* dialog = qobject_cast<Dialog*>(widget); dialog && dialog->isVisible()) {
                    found = dialog;
                }
            }
            return found != nullptr;
        },
        10000);
    return found;
}

// A missing label gives an empty string, so a comparison with expected text fails instead of
// crashing.
QString labelText(QWidget* dialog, const char* name) {
    auto* label = dialog->findChild<QLabel*>(QLatin1String(name));
    return label ? label->text() : QString();
}

class UpdateDialogsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The expected sentences are English, so the language is fixed before each test.
        l10n::setBoothLocalizations(u"en");
        // The check opens dialogs only over a visible context; without this the interactive test
        // would wait for a dialog that never comes.
        screen_.show();
    }

    QWidget screen_;
    mivo::testing::BoothLogCapture logs_;
};

TEST_F(UpdateDialogsTest, AnUpdateThatMayWaitHasLaterAndCanBeDismissed) {
    // The spaces around the notes are deliberate: the label must show them trimmed.
    UpdateAvailableDialog dialog(l10n::boothLocalizations(), QStringLiteral("1.0.23"),
                                 QStringLiteral("  Faster printing.  "), false, &screen_);
    dialog.show();
    EXPECT_EQ(labelText(&dialog, "body"), QStringLiteral("Mivobox 1.0.23 is ready to install."));
    EXPECT_EQ(labelText(&dialog, "notes"), QStringLiteral("Faster printing."));
    ASSERT_NE(dialog.laterButton(), nullptr);
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

TEST_F(UpdateDialogsTest, AMandatoryUpdateOffersOnlyInstallAndStaysOpen) {
    UpdateAvailableDialog dialog(l10n::boothLocalizations(), QStringLiteral("1.0.23"), QString(),
                                 true, &screen_);
    dialog.show();
    EXPECT_EQ(dialog.laterButton(), nullptr);
    EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("notes")), nullptr);
    // The key reaches the overridden reject(), which ignores it, so the dialog must still be
    // visible before the click on install closes it.
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_TRUE(dialog.isVisible());
    QTest::mouseClick(dialog.installButton(), Qt::LeftButton);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

// A site that cannot be reached: the interactive check says so, logs it and reports nothing (a
// network failure); the silent one shows nothing.
TEST_F(UpdateDialogsTest, AnUnreachableSiteFailsTheCheckWithoutAReport) {
    // Listening and closing again yields a local port that was free a moment ago, so the
    // connection is refused at once and no outside network is needed.
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    const quint16 port = server.serverPort();
    server.close();

    UpdateEnvironment environment = UpdateEnvironment::forBooth(QStringLiteral("1.0.22"));
    environment.site.manifestUrl =
        QUrl(QStringLiteral("http://127.0.0.1:%1/download/update-manifest.json").arg(port));
    bool done = false;
    // The lambda's captures live in the closure object, not in the coroutine frame, so check must
    // stay alive until the coroutine has finished. The environment is passed by copy and can be
    // used again for the silent run.
    auto check = [&]() -> QCoro::Task<> {
        co_await mivoCheckForUpdates(&screen_, true, environment);
        done = true;
    };
    auto running = check();
    UpdateInfoDialog* dialog = openDialog<UpdateInfoDialog>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(labelText(dialog, "text"), l10n::boothLocalizations().uiUpdateCheckFailed());
    // showInfo is suspended until this dialog closes; the click lets the check complete and set
    // done.
    QTest::mouseClick(dialog->closeButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 10000));

    const std::string log = mivo::testing::readFileText(logs_.folder() / "updater.log");
    EXPECT_NE(log.find("update check failed error=\""), std::string::npos) << log;
    // The updater log has the failure while the file for handled errors does not exist, which
    // shows that logAndReport returned before reporting.
    EXPECT_FALSE(std::filesystem::exists(logs_.folder() / "handled-error.log"));

    // Nobody clicks here, so the silent check has to finish without waiting for a dialog.
    testing::runTask(mivoCheckForUpdates(&screen_, false, environment));
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        EXPECT_FALSE(qobject_cast<QDialog*>(widget) && widget->isVisible());
    }
}

} // namespace
} // namespace mivo::shell
