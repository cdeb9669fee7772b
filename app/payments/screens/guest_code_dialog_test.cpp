// The session-code dialog as the guest screen opens it, over a page in a navigator, against the
// real session-code store in a temporary folder: codes come from generate, the switches are set
// through the store, the lockout runs on hand-fired timers and everything is clicked or keyed.
#include "app/payments/screens/guest_code_dialog.h"
#include "app/payments/screens/home_page_for_test.h"
#include "app/shell/navigator.h"
#include "app/shell/theme.h"
#include "platform/scoped_temp_folder.h"
#include "testing/data_home_folders.h"
#include "testing/run_task.h"
#include "testing/screenshots.h"
#include "testing/shown_widget.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Transaction.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <set>
#include <string>

namespace mivo::payments {
namespace {

namespace fs = std::filesystem;
using mivo::testing::startTask;
using Shown = mivo::testing::StartedTask<bool>;
using State = GuestCodeDialogState;

// The state holds its own copies of these three texts out of reach, so they must match letter for
// letter.
const QString kCodesOff = QStringLiteral("Kódy pro tuto akci nejsou zapnuté.");
const QString kRefused = QStringLiteral("Kód není platný nebo už byl použitý.");
const QString kNotChecked = QStringLiteral("Kód se nepodařilo ověřit. Zkuste to znovu.");
// Equals the state's kLockTick. The tests name the countdown by this interval when they fire it or
// look for it among the running timers.
constexpr std::chrono::milliseconds kTick{1000};

// Reads the whole file unchanged; one that cannot be opened gives an empty string.
std::string readBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Replaces the whole content. The stream closes on return, so the bytes are written out before the
// store next opens the file.
void writeBytes(const fs::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Gives each test its own store in a temporary folder, a navigator over a home page and timers
// that move only when fired. A test opens the dialog with open(), works it through click() and
// reads the outcome from the widgets, the state and the store. The returned task is finished at
// the end to see which bool the caller would get.
class GuestCodeDialogTest : public ::testing::Test {
  protected:
    GuestCodeDialogTest() {
        shell::applyTheme(*qApp);
        home_ = screens_test::headedHomePage(QStringLiteral("Dotkněte se a začněte"));
        navigator_ = std::make_unique<shell::Navigator>(home_);
        // The geometry tests below count with this window size.
        EXPECT_TRUE(mivo::testing::showExposed(*navigator_, QSize(1280, 800)));
    }

    // Called from the initializer of store_, so folder_ has to be constructed before it.
    platform::KnownFolders folders() const {
        return mivo::testing::dataHomeFolders(folder_.path());
    }

    // Both switches on and the event's codes made; gives one of them.
    QString issueCodes() {
        store_.setGlobalEnabled(true);
        store_.setEventEnabled(event_, true);
        const QStringList codes = store_.generate(event_).codes;
        // Collects the codes of every call in a test, so neverIssued also steers clear of earlier
        // batches.
        issued_ << codes;
        return codes.front();
    }
    // A four-digit code the event was never given.
    QString neverIssued() const {
        // Counts up from 0000 and gives the first free code, padded to the keypad's length: n = 7
        // becomes "0007". It relies on a free code below 10000, as larger numbers would have five
        // digits.
        const std::set<QString> taken(issued_.begin(), issued_.end());
        for (int n = 0;; ++n) {
            const QString code = QStringLiteral("%1").arg(n, 4, 10, QLatin1Char('0'));
            if (!taken.count(code)) {
                return code;
            }
        }
    }

    // The coroutine runs up to its first wait inside startTask, so the dialog is already the
    // topmost route on the next line. The caller keeps the returned task and asks it for the
    // result.
    Shown open() {
        auto shown = startTask(showGuestCodeDialog(home_, store_, event_, timers_));
        dialog_ = qobject_cast<GuestCodeDialog*>(navigator_->topmostRoute());
        EXPECT_NE(dialog_, nullptr);
        return shown;
    }
    // Usable only while the dialog lives, since dialog_ turns null when it is deleted.
    State& state() { return dialog_->state(); }

    QPushButton* button(const QString& name) {
        auto* found = dialog_->findChild<QPushButton*>(name);
        // EXPECT rather than ASSERT, because an ASSERT in GoogleTest can stand only in a function
        // returning void. The name is printed to tell which control was not found.
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }
    // Gives the text even of a hidden label; errorShown is the one that looks at visibility.
    QString label(const char* name) {
        return dialog_->findChild<QLabel*>(QLatin1String(name))->text();
    }
    QString display() { return label("code-display"); }
    // The error line as shown: empty while it is hidden.
    QString errorShown() {
        auto* line = dialog_->findChild<QLabel*>(QStringLiteral("code-error"));
        // Judged relative to the dialog, so the answer depends on the label's own visibility and
        // not on whether the window is showing.
        return line->isVisibleTo(dialog_) ? line->text() : QString();
    }
    // Tracks whether some key and whether all keys are enabled. With nine enabled and one
    // disabled, any is true and all is false, and the comparison fails.
    bool digitsEnabled() {
        bool any = false;
        bool all = true;
        for (int digit = 0; digit <= 9; ++digit) {
            const bool enabled = button(QStringLiteral("code-digit-%1").arg(digit))->isEnabled();
            any = any || enabled;
            all = all && enabled;
        }
        EXPECT_EQ(any, all) << "the digit keys are enabled together";
        return all;
    }
    bool confirmEnabled() { return button(QStringLiteral("code-confirm"))->isEnabled(); }

    // Keys by their faces: digits, "<" delete, "=" confirm. A confirm waits for the redeem.
    void click(const QString& keys) {
        // Real mouse clicks, so a disabled key swallows its click just as it does for a guest.
        // That is how the tests show that a fifth digit or a delete on nothing has no effect.
        for (const QChar key : keys) {
            if (key == u'<') {
                QTest::mouseClick(button(QStringLiteral("code-delete")), Qt::LeftButton);
            } else if (key == u'=') {
                QTest::mouseClick(button(QStringLiteral("code-confirm")), Qt::LeftButton);
                // The null check comes first: an accepted code closes and deletes the dialog, and
                // state() would then go through a null pointer. A confirm that starts no redeem
                // leaves busy false, so the wait ends at once.
                EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog_ || !state().busy(); }, 10000));
            } else {
                QTest::mouseClick(button(QStringLiteral("code-digit-%1").arg(key)), Qt::LeftButton);
            }
        }
    }
    // Runs the lockout out on hand-fired ticks.
    void waitOutTheLock() {
        // Each tick takes one second off, so a lock of 3 needs three. Needed before the next
        // click, as the keys stay disabled until the count reaches zero.
        while (state().lockSeconds() > 0) {
            timers_.fire(kTick);
        }
    }
    // Confirms while another connection holds the database's write lock, so the redeem waits
    // in the store (up to its busy time-out) until meanwhile has run and the lock is let go.
    // The holder waits as well: between its retries the store's connection briefly holds a
    // read lock, and a commit that met it without waiting would fail as "database is locked".
    void confirmWhileLocked(const std::function<void()>& meanwhile) {
        SQLite::Database holder(store_.file().string(), SQLite::OPEN_READWRITE);
        holder.setBusyTimeout(10000);
        // IMMEDIATE takes the write lock right here, before the click. A deferred transaction
        // would take none until its first write, and the redeem would go straight through.
        SQLite::Transaction lock(holder, SQLite::TransactionBehavior::IMMEDIATE);
        QTest::mouseClick(button(QStringLiteral("code-confirm")), Qt::LeftButton);
        // Holds without running the event loop, because submit sets busy before it first waits.
        EXPECT_TRUE(state().busy());
        // Runs with the lock still held, so whatever it checks happens before the store can accept
        // the code.
        meanwhile();
        // Nothing was written; the commit only lets the lock go, so the waiting redeem can
        // continue.
        lock.commit();
    }
    // Maps to the navigator's coordinates, since the dialog, its keys and its labels sit at
    // different depths and their own positions cannot be compared.
    QRect inWindow(const QWidget* widget) {
        return QRect(widget->mapTo(navigator_.get(), QPoint(0, 0)), widget->size());
    }

    // The order of these members matters. store_ is built from folder_, and destruction runs
    // backwards: the navigator goes before timers_, to which the state of an open dialog holds a
    // reference, and the folder goes last.
    platform::ScopedTempFolder folder_{"session-code-dialog"};
    storage::SessionCodeStore store_{folders()};
    const QString event_ = QStringLiteral("evt-1");
    QStringList issued_;
    support::ManualTimerFactory timers_;
    QWidget* home_ = nullptr;
    std::unique_ptr<shell::Navigator> navigator_;
    // A QPointer, because the dialog deletes itself on closing and some tests delete it by hand.
    QPointer<GuestCodeDialog> dialog_;
};

TEST_F(GuestCodeDialogTest, TheKeysFollowTheCode) {
    issueCodes();
    struct Row {
        const char* name;
        QString keys;
        QString shown;
        bool digits;
        bool remove;
        bool confirm;
    };
    // Each row gives the keys clicked, the display expected and whether the digit, delete and
    // confirm keys are enabled. "907<" types 9, 0 and 7 and takes the 7 away, which leaves two
    // digits and two dashes.
    const Row rows[] = {
        {"empty: only digits", "", "–  –  –  –", true, false, false},
        {"three digits: no confirm yet", "123", "1  2  3  –", true, true, false},
        {"four digits: confirm, no more digits", "1234", "1  2  3  4", false, true, true},
        {"a fifth digit is not taken", "12345", "1  2  3  4", false, true, true},
        {"delete takes the last digit", "907<", "9  0  –  –", true, true, false},
        {"delete on nothing does nothing", "<<0", "0  –  –  –", true, true, false},
    };
    // A new dialog for each row, so no digits carry over, closed by its back key with the typed
    // code never confirmed.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Shown shown = open();
        click(row.keys);
        EXPECT_EQ(display(), row.shown);
        EXPECT_EQ(digitsEnabled(), row.digits);
        EXPECT_EQ(button(QStringLiteral("code-delete"))->isEnabled(), row.remove);
        EXPECT_EQ(confirmEnabled(), row.confirm);
        EXPECT_TRUE(button(QStringLiteral("code-back"))->isEnabled());
        EXPECT_EQ(errorShown(), QString());
        QTest::mouseClick(button(QStringLiteral("code-back")), Qt::LeftButton);
        EXPECT_FALSE(shown.finish()) << "\"Zpět\" gives false";
    }
    EXPECT_EQ(store_.status(event_).used, 0) << "nothing was confirmed";
}

// Also covers the way out by Escape: QDialog turns the key into reject(), which goes through
// leave() and ends as false.
TEST_F(GuestCodeDialogTest, TheTextsAreTheFixedCzechOnes) {
    Shown shown = open();
    EXPECT_EQ(label("code-title"), QStringLiteral("Zadejte svůj kód"));
    EXPECT_EQ(dialog_->findChild<QLabel*>(QStringLiteral("code-display"))->accessibleName(),
              QStringLiteral("Zadaný kód"));
    EXPECT_EQ(button(QStringLiteral("code-delete"))->toolTip(), QStringLiteral("Smazat číslici"));
    EXPECT_EQ(button(QStringLiteral("code-back"))->text(), QStringLiteral("Zpět"));
    EXPECT_FALSE(button(QStringLiteral("code-confirm"))->icon().isNull()) << "the arrow";
    QTest::keyClick(dialog_, Qt::Key_Escape);
    EXPECT_FALSE(shown.finish()) << "the back action gives false while input is enabled";
    EXPECT_EQ(navigator_->topmostRoute(), home_);
}

// One dialog, five wrong codes: 3, 3, 30, 30, 30 seconds, each counted down on the 1 s ticks.
TEST_F(GuestCodeDialogTest, WrongCodesLockTheKeypadLongerFromTheThird) {
    issueCodes();
    const QString wrong = neverIssued();
    Shown shown = open();
    // Failures 1 and 2 are below kFailuresBeforeLongLock = 3 and give the short lock; from the
    // third on it is the long one.
    const int lockouts[] = {3, 3, 30, 30, 30};
    // All five go into the same dialog, because the count lives in its state and a new dialog
    // would start again at zero.
    for (int failure = 1; failure <= 5; ++failure) {
        SCOPED_TRACE(failure);
        const int seconds = lockouts[failure - 1];
        click(wrong + u'=');
        EXPECT_EQ(state().failures(), failure);
        EXPECT_EQ(display(), QStringLiteral("–  –  –  –")) << "the code is emptied";
        // Checks the count before each tick: a lock of 3 is seen as 3, 2 and 1, and the third tick
        // brings it to zero, which is checked after the loop.
        for (int left = seconds; left >= 1; --left) {
            // ASSERT, so that a wrong count ends the test instead of failing on each of the
            // remaining seconds.
            ASSERT_EQ(state().lockSeconds(), left);
            EXPECT_EQ(errorShown(), kRefused + QStringLiteral(" Počkejte %1 s.").arg(left));
            EXPECT_FALSE(digitsEnabled());
            EXPECT_FALSE(button(QStringLiteral("code-back"))->isEnabled());
            timers_.fire(kTick);
        }
        EXPECT_EQ(errorShown(), kRefused) << "the message alone once the lock is over";
        EXPECT_TRUE(state().inputEnabled());
        EXPECT_TRUE(digitsEnabled());
        EXPECT_TRUE(timers_.runningIntervals().empty()) << "the countdown stopped itself";
    }
    // Five timers for 3 + 3 + 30 + 30 + 30 = 96 ticks: each wrong code starts one repeating timer
    // rather than one for each second.
    EXPECT_EQ(timers_.startedIntervals(), std::vector<std::chrono::milliseconds>(5, kTick));
    EXPECT_EQ(store_.status(event_).used, 0);
    QTest::mouseClick(button(QStringLiteral("code-back")), Qt::LeftButton);
    EXPECT_FALSE(shown.finish());
}

// Switched off, used or never issued: each is a wrong code, told and locked alike, and the
// unused codes stay unused.
TEST_F(GuestCodeDialogTest, RefusedCodesAreToldAndCounted) {
    // booth and event are the two switches as they stand when the dialog opens; code picks which
    // kind of code is typed.
    struct Row {
        const char* name;
        bool booth;
        bool event;
        enum { unused, used, never } code;
        QString message;
    };
    const Row rows[] = {
        {"codes off for the booth", false, true, Row::unused, kCodesOff},
        {"codes off for the event", true, false, Row::unused, kCodesOff},
        {"a used code", true, true, Row::used, kRefused},
        {"a code never issued", true, true, Row::never, kRefused},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // issueCodes turns both switches on, so the row's own settings have to come after it. The
        // used row also redeems its code before they are applied.
        const QString fresh = issueCodes();
        QString code = row.code == Row::never ? neverIssued() : fresh;
        if (row.code == Row::used) {
            ASSERT_EQ(store_.redeem(event_, code), storage::SessionCodeResult::accepted);
        }
        store_.setGlobalEnabled(row.booth);
        store_.setEventEnabled(event_, row.event);
        // Taken after all the preparation, so the comparison below shows that the refused redeem
        // itself changed nothing in the store.
        const storage::SessionCodeStatus before = store_.status(event_);

        Shown shown = open();
        click(code + u'=');
        // Each row opens a new dialog, so this is its first failure and the lock is the short one.
        EXPECT_EQ(errorShown(), row.message + QStringLiteral(" Počkejte 3 s."));
        EXPECT_EQ(state().failures(), 1);
        EXPECT_EQ(store_.status(event_), before);
        waitOutTheLock();
        EXPECT_EQ(errorShown(), row.message);
        click(QStringLiteral("4"));
        EXPECT_EQ(errorShown(), QString()) << "a digit clears the error line";
        QTest::mouseClick(button(QStringLiteral("code-back")), Qt::LeftButton);
        EXPECT_FALSE(shown.finish());
    }
}

TEST_F(GuestCodeDialogTest, DuringALockoutNothingClosesTheDialog) {
    issueCodes();
    Shown shown = open();
    click(neverIssued() + u'=');
    ASSERT_EQ(state().lockSeconds(), 3);
    // The back key is disabled during the lock, so this click must do nothing.
    QTest::mouseClick(button(QStringLiteral("code-back")), Qt::LeftButton);
    ASSERT_NO_FATAL_FAILURE(screens_test::tryToLeave(*navigator_, *dialog_));
    EXPECT_FALSE(shown.done());
    EXPECT_EQ(navigator_->topmostRoute(), dialog_.data());

    waitOutTheLock();
    // The box is 440 wide in the middle of 1280 and begins at x = 420, so the point (20, 20) lies
    // well beside it.
    QWidget* scrim = navigator_->childAt(QPoint(20, 20));
    ASSERT_NE(scrim, nullptr);
    QTest::mouseClick(scrim, Qt::LeftButton, {}, QPoint(20, 20));
    // Lets queued events run, so that a close set off by the tap would have happened before the
    // check.
    QTest::qWait(50);
    EXPECT_FALSE(shown.done()) << "a tap beside it never closes it";
    // With the lock over, the same back action is taken again and ends the dialog.
    QTest::keyClick(dialog_, Qt::Key_Escape);
    EXPECT_FALSE(shown.finish());
}

TEST_F(GuestCodeDialogTest, ALockoutStopsWithItsDialog) {
    issueCodes();
    Shown shown = open();
    click(neverIssued() + u'=');
    ASSERT_EQ(timers_.runningIntervals(), std::vector<std::chrono::milliseconds>{kTick});
    // Deleted instead of closed, so done() and its call to end() do not run. The countdown has to
    // stop because the state owns its timer and is destroyed with the dialog.
    delete dialog_.data();
    EXPECT_FALSE(shown.finish()) << "any other end counts as false";
    EXPECT_TRUE(timers_.runningIntervals().empty());
    timers_.fireAll(); // nothing left to tick
    EXPECT_EQ(navigator_->topmostRoute(), home_);
}

TEST_F(GuestCodeDialogTest, AnAcceptedCodeClosesWithTrueAndIsUsedUp) {
    const QString code = issueCodes();
    Shown shown = open();
    QStringList linesSeen;
    // Notes the error line at every redraw, so a message that showed only briefly would be caught
    // too. Joined, the lines are empty only if each one was.
    QObject::connect(&state(), &State::changed, [&] { linesSeen << state().errorLine(); });
    click(code + u'=');
    EXPECT_TRUE(shown.finish());
    EXPECT_EQ(linesSeen.join(QString()), QString()) << "no message on the way";
    EXPECT_EQ(navigator_->topmostRoute(), home_);
    // Both switches are on and one code of the batch of 500 is used, which leaves 499.
    EXPECT_EQ(store_.status(event_), (storage::SessionCodeStatus{true, true, 499, 1}));
    // Asked of the store directly: the code is spent there and not just in the closed dialog.
    EXPECT_EQ(store_.redeem(event_, code), storage::SessionCodeResult::used);
}

// The database replaced by something that is no database: the failure is told, the code stays
// and may be confirmed again at once; repaired, the same code is accepted.
TEST_F(GuestCodeDialogTest, AStoreFailureKeepsTheCodeAndLocksNothing) {
    const QString code = issueCodes();
    // Saved after the codes were made, so putting the bytes back also brings back the code typed
    // below.
    const std::string database = readBytes(store_.file());
    // A file of x characters lacks the header SQLite expects. The redeem throws on the worker
    // thread, and the state gets no result instead of a refusal.
    writeBytes(store_.file(), std::string(4096, 'x'));
    // Builds the display text of a complete code, with two spaces between the digits as codeText
    // joins them.
    QStringList characters;
    for (const QChar digit : code) {
        characters << QString(digit);
    }
    const QString shownCode = characters.join(QStringLiteral("  "));

    Shown shown = open();
    for (int attempt = 1; attempt <= 2; ++attempt) {
        SCOPED_TRACE(attempt);
        // The second attempt presses only confirm, since the four digits must still be there from
        // the first.
        click(attempt == 1 ? code + u'=' : QStringLiteral("="));
        EXPECT_EQ(errorShown(), kNotChecked);
        EXPECT_EQ(display(), shownCode);
        EXPECT_EQ(state().failures(), 0);
        EXPECT_EQ(state().lockSeconds(), 0);
        // Looks at the timers ever started, not just the running ones, so a lockout that began and
        // ended would show as well.
        EXPECT_TRUE(timers_.startedIntervals().empty()) << "no lockout";
        EXPECT_TRUE(confirmEnabled()) << "the same code may be confirmed again at once";
    }
    // Delete keeps the error line; a digit clears it.
    click(QStringLiteral("<"));
    EXPECT_EQ(errorShown(), kNotChecked);
    // Puts back the digit just deleted, so the whole code stands again for the last confirm.
    click(code.right(1));
    EXPECT_EQ(errorShown(), QString());
    EXPECT_EQ(display(), shownCode);

    writeBytes(store_.file(), database);
    // Works in the same dialog, because each redeem opens the database file anew.
    click(QStringLiteral("="));
    EXPECT_TRUE(shown.finish());
    EXPECT_EQ(store_.status(event_).used, 1);
}

// The redeem runs off the UI thread: while another connection holds the write lock the dialog
// shows its busy key and takes no input, and the answer arrives when the lock goes.
TEST_F(GuestCodeDialogTest, WhileTheCodeIsCheckedTheDialogIsBusy) {
    // Everything between the click and the release of the lock runs inside confirmWhileLocked, so
    // the busy state lasts as long as the checks need and does not hang on timing.
    const QString code = issueCodes();
    Shown shown = open();
    click(code);
    const QImage arrow = button(QStringLiteral("code-confirm"))->icon().pixmap(30).toImage();
    confirmWhileLocked([&] {
        // Runs the event loop while the worker waits; if the redeem blocked this thread, the
        // checks below would not be reached in time.
        QTest::qWait(100);
        EXPECT_TRUE(state().busy()) << "the store waits for the lock";
        EXPECT_FALSE(confirmEnabled());
        EXPECT_FALSE(button(QStringLiteral("code-delete"))->isEnabled());
        EXPECT_FALSE(button(QStringLiteral("code-back"))->isEnabled());
        EXPECT_NE(
            button(QStringLiteral("code-confirm"))->icon().pixmap(30, QIcon::Disabled).toImage(),
            arrow)
            << "the progress ring instead of the arrow";
        // Escape reaches leave(), which refuses while busy. The direct submit() stands for a
        // second confirm that no disabled key holds back, and canSubmit stops it.
        QTest::keyClick(dialog_, Qt::Key_Escape);
        state().submit(); // a second confirm starts nothing
        QTest::qWait(50);
        EXPECT_FALSE(shown.done());
    });
    EXPECT_TRUE(shown.finish());
    // One used code: the second confirm redeemed nothing.
    EXPECT_EQ(store_.status(event_).used, 1);
}

// The screen goes away while the store is still answering: the dialog ends as false and the
// late answer touches nothing.
TEST_F(GuestCodeDialogTest, ADialogGoneDuringTheCheckEndsQuietly) {
    const QString code = issueCodes();
    Shown shown = open();
    click(code);
    confirmWhileLocked([&] {
        // The submit coroutine is suspended at this moment. When it resumes, its ticket is no
        // longer valid and it returns before it touches the destroyed state.
        delete dialog_.data();
        // Comes while the lock is still held, so the caller gets its answer without waiting for
        // the worker.
        EXPECT_FALSE(shown.finish());
    });
    // The worker still finishes its redeem; its answer reaches a state that is gone.
    EXPECT_TRUE(QTest::qWaitFor([&] { return store_.status(event_).used == 1; }, 10000));
    // Gives the late answer time to reach this thread, so that harm done by it would show within
    // this test.
    QTest::qWait(100);
    EXPECT_EQ(navigator_->topmostRoute(), home_);
}

TEST_F(GuestCodeDialogTest, ANewDialogStartsWithNoFailures) {
    issueCodes();
    const QString wrong = neverIssued();
    {
        Shown first = open();
        click(wrong + u'=');
        // The keys are disabled until the lock is over, so without this the next code would not be
        // typed at all.
        waitOutTheLock();
        click(wrong + u'=');
        EXPECT_EQ(state().failures(), 2);
        waitOutTheLock();
        QTest::mouseClick(button(QStringLiteral("code-back")), Qt::LeftButton);
        EXPECT_FALSE(first.finish());
    }
    // Were the two failures carried over, the next wrong code would be the third and lock for 30
    // seconds instead of 3.
    Shown second = open();
    EXPECT_EQ(state().failures(), 0);
    EXPECT_EQ(errorShown(), QString());
    click(wrong + u'=');
    EXPECT_EQ(state().lockSeconds(), 3) << "a first wrong code again";
    waitOutTheLock();
    QTest::keyClick(dialog_, Qt::Key_Escape);
    EXPECT_FALSE(second.finish());
}

// At most 440 wide, centred, and scrolling in a low window.
TEST_F(GuestCodeDialogTest, BoxWidthAndScrolling) {
    Shown shown = open();
    // Waits, since the navigator may settle the dialog's size only after events have run.
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialog_->width() == GuestCodeDialog::kMaxWidth; }));
    EXPECT_EQ(dialog_->width(), 440);
    // A box 440 wide from x = 420 ends at pixel 859, and QRect's centre is (420 + 859) / 2 = 639
    // in whole numbers, one less than half the window.
    EXPECT_EQ(inWindow(dialog_).center().x(), 1280 / 2 - 1);
    for (const char* name : {"code-digit-5", "code-confirm", "code-back"}) {
        EXPECT_GE(button(QLatin1String(name))->height(), 48) << name;
        EXPECT_TRUE(inWindow(dialog_).contains(inWindow(button(QLatin1String(name))))) << name;
    }
    // Too low for the whole content: four key rows with gaps take 4 * 64 + 3 * 12 = 292, the
    // paddings 42 and the spacings 64. That makes 398 before the ticket, title, display and back
    // key are counted.
    navigator_->resize(1280, 420);
    auto* scroll = dialog_->findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return scroll->verticalScrollBar()->maximum() > 0; }));
    EXPECT_LE(dialog_->height(), 420);
    EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0) << "the keypad scrolls in a low window";
    // QTest sends the click straight to the widget, so the key need not be scrolled into sight.
    QTest::mouseClick(button(QStringLiteral("code-back")), Qt::LeftButton);
    EXPECT_FALSE(shown.finish());
}

// Reuses the fixture's dialog and helpers and adds checks on the picture of the window, for what
// widget values cannot tell: colours and the place of the painted box.
class GuestCodeDialogScreenshotTest : public GuestCodeDialogTest {
  protected:
    // Grabs the whole navigator, so positions from inWindow can be used in the picture as they
    // are.
    QImage grab(const char* name) {
        return mivo::testing::grabScreenshot(*navigator_, QSize(1280, 800),
                                             QStringLiteral("payments"), QLatin1String(name));
    }
    // The dialog's surface: 440 wide, in the middle of the window.
    void expectTheBox(const QImage& image) {
        const std::optional<QRect> box =
            mivo::testing::boundingBoxOf(image, shell::themeColors().surfaceContainerHigh, 4);
        // Leaves only this helper when no box is found, not the test; it also keeps the lines
        // below from reading an empty optional.
        ASSERT_TRUE(box.has_value());
        EXPECT_EQ(box->width(), 440);
        EXPECT_EQ(box->left(), (1280 - 440) / 2);
    }
};

TEST_F(GuestCodeDialogScreenshotTest, Entry) {
    issueCodes();
    Shown shown = open();
    // Two digits, so the picture shows typed places and open ones side by side.
    click(QStringLiteral("12"));
    const QImage image = grab("session-code-entry");
    ASSERT_EQ(image.size(), QSize(1280, 800));
    expectTheBox(image);
    EXPECT_EQ(display(), QStringLiteral("1  2  –  –"));
    // The ticket in the brand red above the title.
    const QRect ticket = inWindow(dialog_->findChild<QLabel*>(QStringLiteral("code-ticket")));
    // Only the ticket's own rectangle is searched, so the same colour elsewhere in the window does
    // not count.
    const std::optional<QRect> red =
        mivo::testing::boundingBoxOf(image, shell::themeColors().primary, 12, ticket);
    ASSERT_TRUE(red.has_value());
    // The drawing need not fill its 56-pixel square, hence a range: 48 to 56 pixels pass.
    EXPECT_NEAR(red->width(), 52, 4);
    EXPECT_NEAR(red->center().x(), 640, 2) << "centred";
    EXPECT_LT(ticket.bottom(),
              inWindow(dialog_->findChild<QLabel*>(QStringLiteral("code-title"))).top());
    EXPECT_EQ(errorShown(), QString());
    QTest::mouseClick(button(QStringLiteral("code-back")), Qt::LeftButton);
    EXPECT_FALSE(shown.finish());
}

TEST_F(GuestCodeDialogScreenshotTest, Locked) {
    issueCodes();
    Shown shown = open();
    click(neverIssued() + u'=');
    // One tick by hand takes the count from 3 to 2, so the picture shows the same number on each
    // run however long the grab takes.
    timers_.fire(kTick);
    const QImage image = grab("session-code-locked");
    expectTheBox(image);
    EXPECT_EQ(errorShown(), kRefused + QStringLiteral(" Počkejte 2 s."));
    // The error line in the theme's error colour, whole inside the box, above the keypad.
    const QRect line = inWindow(dialog_->findChild<QLabel*>(QStringLiteral("code-error")));
    EXPECT_TRUE(inWindow(dialog_).contains(line));
    // Letters cover only a small part of their line, so over 2 percent of its area in the error
    // colour is enough to show that the text is painted in it.
    EXPECT_GT(mivo::testing::shareOfColour(image, line, shell::themeColors().error, 24), 0.02);
    EXPECT_LT(line.bottom(), inWindow(button(QStringLiteral("code-digit-1"))).top());
    // The back key takes no click until the lock is over.
    waitOutTheLock();
    QTest::mouseClick(button(QStringLiteral("code-back")), Qt::LeftButton);
    EXPECT_FALSE(shown.finish());
}

} // namespace
} // namespace mivo::payments
