// The card-terminal panel over the real payment controller on a private payments folder, which
// talks to terminal simulators on pseudo-terminals (or runs the file-driven rehearsal); the
// controller's timers are fired by hand. Driven like an operator: switches, buttons and the
// adapter list; the outcome read from what the panel shows and what the controller stored.
#include "app/admin/admin_payment_panel.h"
#include "app/admin/admin_payment_panel_state.h"
#include "app/admin/payment_state_text.h"
#include "app/l10n/localizations.h"
#include "app/payments/payment_controller_fixture_for_test.h"
#include "app/shell/booth_keyboard_dialog.h"
#include "app/shell/navigator.h"
#include "app/shell/theme.h"
#include "testing/run_task.h"
#include "testing/screenshots.h"
#include "testing/shown_widget.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>

namespace mivo::admin {
namespace {

using namespace payments::controller_test;
using payments::FilePaymentStore;
using payments::PaymentAdapter;
using payments::PaymentConfig;
using payments::PaymentController;
using payments::PaymentState;
using payments::PaymentTransaction;
using Scenario = Simulator::Scenario;

// The panel and the expectations take their texts from the same English localisation, so a
// comparison checks which text was chosen, not how it is worded.
const l10n::AppLocalizations& en() {
    return l10n::lookupAppLocalizations(u"en");
}

// Sets only the adapter and the port and leaves the rest at the defaults. The tests that switch
// payments on need those defaults to be off and not simulated, since otherwise no search would
// start.
PaymentConfig offConfig(PaymentAdapter adapter, const std::string& port) {
    PaymentConfig config = PaymentConfig::defaults();
    config.adapter = adapter;
    config.port = port;
    return config;
}

// Puts the panel in a window on top of the controller fixture. A test first opens a configuration,
// then calls showPanel, then taps widgets found by object name and waits for idle() before it
// reads the outcome. The panel refers to the controller, so the controller has to exist before
// showPanel.
class AdminPaymentPanelTest : public payments::controller_test::ControllerTest {
  protected:
    // The theme has to be in place before widgets are built, because the screenshot check compares
    // a button with the theme's primary colour.
    void SetUp() override { shell::applyTheme(*qApp); }
    void TearDown() override {
        // The window goes before the base fixture is torn down: the panel's state holds a
        // reference to the controller and must not outlive it.
        navigator_.reset();
        ControllerTest::TearDown();
    }

    // panel_ is only borrowed; the panel belongs to the widget tree under the navigator and goes
    // with it.
    AdminPaymentPanel& showPanel() {
        auto* page = new QWidget;
        auto* column = new QVBoxLayout(page);
        column->setContentsMargins(24, 24, 24, 24);
        // The keyboard gets screenTimers_, a factory separate from the controller's timers_, so a
        // controller deadline fired by hand does not set off anything in the on-screen keyboard.
        panel_ = new AdminPaymentPanel(en(), {en(), *screenTimers_, *clock_}, *controller_);
        panel_->setFixedWidth(560);
        column->addWidget(panel_);
        column->addStretch(1);
        navigator_ = std::make_unique<shell::Navigator>(page);
        EXPECT_TRUE(mivo::testing::showExposed(*navigator_, kWindow));
        // The ports listed at the start.
        QCoreApplication::processEvents();
        return *panel_;
    }
    AdminPaymentPanelState& state() { return panel_->state(); }
    // Waits for both sides. The controller's configuration can already hold the new value while
    // the panel's operation is still finishing, and until running() drops the widgets are drawn
    // locked and the working values may not be read back yet.
    bool idle() {
        return waitFor([&] { return !state().running() && !controller_->busy(); });
    }

    template <typename W = QWidget>
    W* find(const QString& name) const {
        // A missing widget is recorded as a failure here, unlike in shown() and enabled(), which
        // answer false for it. Callers still get the null pointer and have to cope with it.
        W* found = navigator_->findChild<W*>(name);
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }
    // False both for a hidden widget and for one that does not exist, which suits the port
    // drop-down that is made anew. isVisibleTo also takes hidden parents below the navigator into
    // account, so hiding a row hides its control.
    bool shown(const QString& name) const {
        const QWidget* widget = navigator_->findChild<QWidget*>(name);
        return widget && widget->isVisibleTo(navigator_.get());
    }
    // isEnabled is also false when a parent is disabled, so locking a whole row counts. For a name
    // that several widgets share, only the one findChild returns is looked at.
    bool enabled(const QString& name) const {
        const QWidget* widget = navigator_->findChild<QWidget*>(name);
        return widget && widget->isEnabled();
    }
    QString text(const QString& name) const {
        const auto* label = navigator_->findChild<QLabel*>(name);
        // The marker keeps a missing label apart from one that is there but empty.
        return label ? label->text() : QStringLiteral("<none>");
    }
    // The enable row and the simulation row use the same object name for their toggles, so the
    // search starts at the row and not at the window.
    QCheckBox* toggleOf(const QString& row) const {
        QWidget* holder = find(row);
        return holder ? holder->findChild<QCheckBox*>(QStringLiteral("adminSettingSwitchToggle"))
                      : nullptr;
    }
    // Sends a real mouse click, so a disabled widget does not react, just as for an operator. A
    // null widget fails the test but leaves only this function; the test body runs on.
    void tap(QWidget* widget) {
        ASSERT_NE(widget, nullptr);
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
        QCoreApplication::processEvents();
    }
    // The search on a disabled configuration checks each port; a silent one ends at the setup
    // deadline.
    void passSilentPort(const Simulator& silent) {
        // Both conditions are needed: the port shows that the search has reached this simulator,
        // and the running timer shows that there is a deadline to fire. Firing earlier would miss
        // the wait that is meant.
        ASSERT_TRUE(waitFor([&] {
            return controller_->config().port == silent.ttyPath() &&
                   timerRuns(PaymentController::kQibixxSetupDeadline);
        }));
        timers_->fire(PaymentController::kQibixxSetupDeadline);
    }

    static constexpr QSize kWindow{620, 1000};
    std::shared_ptr<support::ManualTimerFactory> screenTimers_ =
        std::make_shared<support::ManualTimerFactory>();
    AdminPaymentPanel* panel_ = nullptr;
    std::unique_ptr<shell::Navigator> navigator_;
};

TEST_F(AdminPaymentPanelTest, SwitchingOnWithoutAPortFindsTheTerminalFirst) {
    // The order matters: the search has to get past a silent port, stop at the one that answers
    // and leave the third alone.
    Simulator& silent = simulator(Simulator::Dialect::wafer);
    Simulator& answering = simulator(Simulator::Dialect::qibixx);
    Simulator& unused = simulator(Simulator::Dialect::qibixx);
    open(offConfig(PaymentAdapter::qibixx, ""));
    runTask(controller_->initialize());
    showPanel();
    EXPECT_TRUE(state().ports().isEmpty());
    // Filled only after the panel has loaded its empty list, so the ports seen later can only come
    // from the reload after the search.
    ports_ = {tty(silent), tty(answering), tty(unused)};

    tap(toggleOf(QStringLiteral("paymentEnable")));
    ASSERT_TRUE(waitFor([&] { return controller_->searching(); }));
    EXPECT_EQ(text(QStringLiteral("paymentTerminalLine")), en().paymentSearchingTerminal());
    EXPECT_FALSE(toggleOf(QStringLiteral("paymentEnable"))->isChecked()) << "not on before saved";
    EXPECT_FALSE(enabled(QStringLiteral("paymentRefreshPorts")));
    passSilentPort(silent);

    // The search alone leaves payments off; enabled turns true only with the save that follows it,
    // so this waits for both steps.
    ASSERT_TRUE(waitFor([&] { return controller_->config().enabled; }));
    ASSERT_TRUE(idle());
    EXPECT_EQ(state().port(), tty(answering));
    EXPECT_EQ(state().ports(), ports_) << "reloaded after the search";
    // Read from the store and not from the controller's memory, to show that the change was really
    // written.
    const PaymentConfig stored = controller_->store().loadConfig();
    EXPECT_TRUE(stored.enabled);
    EXPECT_EQ(stored.port, answering.ttyPath());
    EXPECT_EQ(controller_->state(), PaymentState::ready) << controller_->message();
    EXPECT_TRUE(toggleOf(QStringLiteral("paymentEnable"))->isChecked());
    EXPECT_EQ(text(QStringLiteral("paymentStateLine")), en().paymentReady());
    EXPECT_EQ(text(QStringLiteral("paymentTerminalLine")),
              en().paymentTerminalFound(tty(answering)));
    EXPECT_FALSE(shown(QStringLiteral("paymentError")));
    // Nothing was sent to the third simulator, so the search ended at the first answer.
    EXPECT_TRUE(unused.received().empty());

    // The manual choice lists the reloaded ports with the found one chosen.
    tap(find(QStringLiteral("paymentChoosePort")));
    // The drop-down's name contains the port, so finding it under this name also shows that it was
    // built for the port just found.
    const QString pickerName = QStringLiteral("payment-port-") + tty(answering);
    ASSERT_TRUE(shown(pickerName));
    EXPECT_EQ(find<QComboBox>(pickerName)->currentText(), tty(answering));
    EXPECT_FALSE(shown(QStringLiteral("paymentChoosePort")));
    const QImage shot = mivo::testing::grabScreenshot(*navigator_, kWindow, QStringLiteral("admin"),
                                                      QStringLiteral("card-terminal-ready"));
    // The filled Find terminal button in the brand red, inside the panel's card.
    const QRect findBox(
        find(QStringLiteral("paymentRefreshPorts"))->mapTo(navigator_.get(), QPoint(0, 0)),
        find(QStringLiteral("paymentRefreshPorts"))->size());
    // Measured inside the button's own rectangle, mapped to window coordinates to match the
    // screenshot; more than 0.4 of it has to be close to the primary colour.
    EXPECT_GT(mivo::testing::shareOfColour(shot, findBox, shell::themeColors().primary, 16), 0.4);
}

TEST_F(AdminPaymentPanelTest, SwitchingOnWithNoTerminalAnsweringSavesNothing) {
    Simulator& silent = simulator(Simulator::Dialect::wafer);
    const PaymentConfig start = offConfig(PaymentAdapter::qibixx, "");
    open(start);
    runTask(controller_->initialize());
    showPanel();
    ports_ = {tty(silent)};

    tap(toggleOf(QStringLiteral("paymentEnable")));
    passSilentPort(silent);
    // An exhausted search is the controller's own result; idle() then waits for the panel to
    // reload its ports and finish.
    ASSERT_TRUE(waitFor([&] { return controller_->searchExhausted(); }));
    ASSERT_TRUE(idle());
    // Compares the whole configuration, port included: the candidate the search tried must not
    // stay behind in the store.
    EXPECT_EQ(controller_->store().loadConfig(), start);
    EXPECT_FALSE(state().enabled());
    EXPECT_TRUE(state().trimmedPort().isEmpty());
    EXPECT_FALSE(toggleOf(QStringLiteral("paymentEnable"))->isChecked());
    EXPECT_EQ(text(QStringLiteral("paymentTerminalLine")), en().paymentTerminalNotFound());
    // Finding nothing is an ordinary empty result and not an exception, so run sets no error line.
    EXPECT_FALSE(shown(QStringLiteral("paymentError")));
}

TEST_F(AdminPaymentPanelTest, WaferstarPaymentsWaitForTheNayaxCoreCheck) {
    Simulator& terminal = simulator(Simulator::Dialect::wafer);
    PaymentConfig config = liveConfig(PaymentAdapter::wafer, terminal.ttyPath());
    // The only thing changed in an otherwise live configuration, so the missing check alone
    // explains the warning text.
    config.coreSettingsVerified = false;
    open(config);
    runTask(controller_->initialize());
    showPanel();
    EXPECT_EQ(text(QStringLiteral("paymentStateLine")), en().paymentCoreNotVerified());
    EXPECT_TRUE(shown(QStringLiteral("paymentCoreVerified")));
    EXPECT_FALSE(shown(QStringLiteral("paymentAdapter")));

    // The tap saves at once, without a separate save button: the working value, the controller's
    // configuration and the store all have to follow.
    tap(find(QStringLiteral("paymentCoreVerified")));
    ASSERT_TRUE(waitFor([&] { return controller_->config().coreSettingsVerified; }));
    ASSERT_TRUE(idle());
    EXPECT_TRUE(controller_->store().loadConfig().coreSettingsVerified);
    EXPECT_EQ(controller_->state(), PaymentState::ready) << controller_->message();
    EXPECT_EQ(text(QStringLiteral("paymentStateLine")), en().paymentReady());
    EXPECT_TRUE(find<QCheckBox>(QStringLiteral("paymentCoreVerified"))->isChecked());
}

TEST_F(AdminPaymentPanelTest, TheRehearsalAsksForNoCoreCheck) {
    // The marker has to exist before open(), which sets the controller up on this folder. The file
    // is empty; its presence is enough. The temporary stream closes at the end of the statement.
    std::ofstream(folder() / payments::kRehearsalMarkerFileName) << "";
    open();
    ASSERT_TRUE(controller_->rehearsalDirectory().has_value());
    showPanel();
    // With this adapter and no confirmed settings the check would normally be asked for, so these
    // two preconditions make the rehearsal the reason it stays hidden.
    ASSERT_EQ(state().adapter(), PaymentAdapter::wafer);
    ASSERT_FALSE(state().coreSettingsVerified());
    EXPECT_FALSE(shown(QStringLiteral("paymentCoreVerified")));

    tap(toggleOf(QStringLiteral("paymentEnable")));
    ASSERT_TRUE(waitFor([&] { return controller_->config().enabled; }));
    ASSERT_TRUE(idle());
    EXPECT_EQ(controller_->state(), PaymentState::ready) << controller_->message();
    EXPECT_EQ(text(QStringLiteral("paymentStateLine")), en().paymentReady());
    EXPECT_FALSE(shown(QStringLiteral("paymentCoreVerified")));
    // Only the first line is compared; what follows the line break is left open.
    EXPECT_TRUE(text(QStringLiteral("paymentDiagnostics"))
                    .startsWith(QStringLiteral("Wafer rehearsal • simulated payments only.\n")));
}

TEST_F(AdminPaymentPanelTest, AnOpenPaymentUnderReviewIsReleasedOnlyWithTheReaderIdle) {
    // Local time for the pending line: Prague is two hours ahead in June.
    qputenv("TZ", "Europe/Prague");
    ::tzset();
    Simulator& terminal = simulator(Simulator::Dialect::qibixx);
    PaymentTransaction open;
    open.id = "p1";
    open.priceMinor = 1234;
    open.productId = 1;
    // A journal that ends with an approved payment leaves it open, and the controller starts in
    // needsReview because of it.
    open.stage = payments::PaymentJournalStage::approved;
    // 12:03 plus 7123 ms is 12:03:07.123 UTC, shown as 14:03:07.123 in Prague's summer time.
    open.updatedAt = std::chrono::sys_days{std::chrono::year{2025} / 6 / 1} +
                     std::chrono::hours{12} + std::chrono::minutes{3} +
                     std::chrono::milliseconds{7123};
    // Written before the controller opens, since it is the journal found at opening that puts it
    // under review. The local variable open hides the fixture's method, hence this->open below.
    FilePaymentStore(folder()).append(open);
    this->open(liveConfig(PaymentAdapter::qibixx, terminal.ttyPath()));
    ASSERT_EQ(controller_->state(), PaymentState::needsReview);
    showPanel();
    // Opens the manual port choice before the lock is checked, so the port controls are on screen
    // too.
    tap(find(QStringLiteral("paymentChoosePort")));

    for (const char* control : {"adminSettingSwitchToggle", "paymentCoreVerified", "paymentAdapter",
                                "paymentRefreshPorts", "paymentPortField"}) {
        EXPECT_FALSE(enabled(QLatin1String(control))) << control;
    }
    // Stays usable during a review: the release needs a connected reader, and with the other
    // controls locked this button is the way to get one.
    EXPECT_TRUE(enabled(QStringLiteral("paymentCheckConnection")));
    EXPECT_EQ(text(QStringLiteral("paymentStateLine")), en().paymentReview());
    EXPECT_TRUE(shown(QStringLiteral("paymentReviewHelp")));
    EXPECT_EQ(text(QStringLiteral("paymentPendingTransaction")),
              QStringLiteral("12.34 CZK • 2025-06-01 14:03:07.123"));
    EXPECT_FALSE(enabled(QStringLiteral("paymentReviewConfirm"))) << "not connected";

    // The connection check connects the reader; the confirmation waits until it is idle.
    tap(find(QStringLiteral("paymentCheckConnection")));
    ASSERT_TRUE(waitFor([&] { return controller_->connected(); })) << controller_->message();
    ASSERT_TRUE(idle());
    EXPECT_FALSE(shown(QStringLiteral("paymentError")));
    // Whether the reader is already idle at this moment is not fixed, so the test asks only that
    // the button agrees with it. Expecting one of the two values would make the result depend on
    // timing.
    EXPECT_EQ(controller_->readerIdle(), enabled(QStringLiteral("paymentReviewConfirm")));
    // Ends the reader's session so that it can become idle, the last condition the confirmation
    // waits for.
    terminal.endSession();
    // The reader's setup comes after the connection; the release checks it, so a confirmation
    // before it arrives (on a loaded machine) would leave the terminal unavailable instead.
    ASSERT_TRUE(waitFor([&] { return controller_->readerIdle() && controller_->setup(); }));
    EXPECT_TRUE(enabled(QStringLiteral("paymentReviewConfirm")));
    const QImage shot = mivo::testing::grabScreenshot(*navigator_, kWindow, QStringLiteral("admin"),
                                                      QStringLiteral("card-terminal-review"));
    EXPECT_FALSE(shot.isNull());

    // The release has to do three things: clear the pending payment, take the review widgets away
    // and unlock the configuration controls again.
    tap(find(QStringLiteral("paymentReviewConfirm")));
    ASSERT_TRUE(waitFor([&] { return controller_->state() != PaymentState::needsReview; }));
    ASSERT_TRUE(idle());
    EXPECT_EQ(controller_->state(), PaymentState::ready) << controller_->message();
    EXPECT_FALSE(controller_->pendingTransaction().has_value());
    EXPECT_FALSE(shown(QStringLiteral("paymentReviewHelp")));
    EXPECT_FALSE(shown(QStringLiteral("paymentReviewConfirm")));
    EXPECT_TRUE(enabled(QStringLiteral("paymentRefreshPorts")));
}

TEST_F(AdminPaymentPanelTest, ChoosingWaferstarHidesTheAdapterList) {
    open(offConfig(PaymentAdapter::qibixx, "/dev/null-terminal"));
    runTask(controller_->initialize());
    showPanel();
    ASSERT_TRUE(shown(QStringLiteral("paymentAdapter")));
    EXPECT_FALSE(shown(QStringLiteral("paymentCoreVerified")));
    auto* adapter = find<QComboBox>(QStringLiteral("paymentAdapter"));
    EXPECT_EQ(adapter->currentText(), QStringLiteral("Qibixx MDB-USB"));

    // The Up key moves a closed drop-down to the entry above and saves it like a choice from the
    // list. This relies on Waferstar standing above Qibixx.
    QTest::keyClick(adapter, Qt::Key_Up);
    ASSERT_TRUE(waitFor([&] { return controller_->config().adapter == PaymentAdapter::wafer; }));
    ASSERT_TRUE(idle());
    EXPECT_EQ(controller_->store().loadConfig().adapter, PaymentAdapter::wafer);
    // The list hides itself after this choice, and the Nayax Core check appears in its place.
    EXPECT_FALSE(shown(QStringLiteral("paymentAdapter")));
    EXPECT_TRUE(shown(QStringLiteral("paymentCoreVerified")));
}

TEST_F(AdminPaymentPanelTest, ASimulationCanOnlyBeSwitchedOff) {
    Simulator& terminal = simulator(Simulator::Dialect::qibixx);
    PaymentConfig config = liveConfig(PaymentAdapter::qibixx, terminal.ttyPath());
    // Everything else describes a working live terminal, so switching the simulation off can lead
    // straight to ready on the same port.
    config.simulation = true;
    open(config);
    runTask(controller_->initialize());
    showPanel();
    // These belong to a real terminal and are hidden during a simulation, while the controls in
    // the second list stay.
    for (const char* gone : {"paymentRefreshPorts", "paymentTerminalLine", "paymentChoosePort",
                             "paymentPortField", "paymentCoreVerified"}) {
        EXPECT_FALSE(shown(QLatin1String(gone))) << gone;
    }
    for (const char* kept : {"paymentSimulation", "paymentSimulationNotice", "paymentEnable",
                             "paymentCheckConnection", "paymentAdapter"}) {
        EXPECT_TRUE(shown(QLatin1String(kept))) << kept;
    }
    EXPECT_EQ(text(QStringLiteral("paymentSimulationNotice")), en().paymentSimulationNotice());
    QCheckBox* simulation = toggleOf(QStringLiteral("paymentSimulation"));
    ASSERT_TRUE(simulation->isChecked());

    tap(simulation);
    ASSERT_TRUE(waitFor([&] { return !controller_->config().simulation; }));
    ASSERT_TRUE(idle());
    EXPECT_FALSE(controller_->store().loadConfig().simulation);
    EXPECT_EQ(controller_->state(), PaymentState::ready) << controller_->message();
    // The row disappears once the simulation is off, which leaves the operator no switch to turn
    // it on again.
    EXPECT_FALSE(shown(QStringLiteral("paymentSimulation")));
    EXPECT_TRUE(shown(QStringLiteral("paymentRefreshPorts")));
    EXPECT_TRUE(shown(QStringLiteral("paymentTerminalLine")));
}

TEST_F(AdminPaymentPanelTest, ARefusedChangeShowsTheSavedValuesAgain) {
    readyOnQibixx();
    // Set before the payment is requested, so that the terminal goes on waiting for a card and the
    // payment stays open for the rest of the test.
    simulators_.front().setScenario(Scenario::waitForCard);
    showPanel();
    // Starts the payment without waiting for it, because it has to be still open while the change
    // is tried.
    mivo::testing::StartedTask<bool> paying(controller_->requestPayment());
    ASSERT_TRUE(waitForState(PaymentState::waitingForCard));
    EXPECT_FALSE(enabled(QStringLiteral("adminSettingSwitchToggle"))) << "locked while busy";

    // A change that reaches the controller while the payment is open, as one the operator
    // confirmed just before the guest started paying.
    runTask(state().setEnabled(false));
    EXPECT_EQ(text(QStringLiteral("paymentError")), en().paymentOperationFailed());
    EXPECT_TRUE(shown(QStringLiteral("paymentError")));
    EXPECT_TRUE(state().enabled()) << "back to the saved configuration";
    EXPECT_TRUE(toggleOf(QStringLiteral("paymentEnable"))->isChecked());
    EXPECT_TRUE(controller_->config().enabled);

    // Cancelling lets the started payment finish before the fixture is torn down; a cancelled
    // payment returns false.
    runTask(controller_->cancelPayment());
    EXPECT_FALSE(paying.finish());
}

// The booth keyboard over the port field: what the operator types and confirms is saved as the
// port; a cancelled keyboard leaves everything.
TEST_F(AdminPaymentPanelTest, APortTypedOnTheBoothKeyboardIsSaved) {
    Simulator& terminal = simulator(Simulator::Dialect::qibixx);
    open(offConfig(PaymentAdapter::qibixx, ""));
    runTask(controller_->initialize());
    showPanel();
    tap(find(QStringLiteral("paymentChoosePort")));
    ASSERT_TRUE(shown(QStringLiteral("paymentPortField"))) << "no ports listed: the field";
    // This pointer is used until the end of the test, which works because the field itself
    // survives the panel's redraws; only the drop-down is replaced.
    auto* field = find<QLineEdit>(QStringLiteral("paymentPortField"));
    EXPECT_EQ(field->placeholderText(), QStringLiteral("/dev/ttyUSB0"));
    EXPECT_TRUE(field->isReadOnly());

    // Looked up anew each time, because every tap on the field opens another dialog. The last one
    // in the list is taken, and null means that no keyboard is open.
    const auto keyboard = [&]() -> shell::BoothKeyboardDialog* {
        const std::vector<QDialog*> open = navigator_->dialogs();
        return open.empty() ? nullptr : qobject_cast<shell::BoothKeyboardDialog*>(open.back());
    };
    // Types on the keyboard's own keys, turning to the symbols page for a symbol and back.
    const auto type = [&](const QString& text) {
        const auto symbols = [&] {
            return keyboard()->findChild<QWidget*>(QStringLiteral("boothKeyboardSymbols"));
        };
        const auto turnPage = [&] {
            tap(keyboard()->findChild<QAbstractButton*>(QStringLiteral("boothKeySymbols")));
        };
        // Keys on the hidden page can be found too, so isVisible decides whether to turn the page
        // first. After a symbol the keyboard is turned back, so each character starts from the
        // same page.
        for (const QChar key : text) {
            auto* button =
                keyboard()->findChild<QAbstractButton*>(QStringLiteral("boothKey:") + key);
            // Leaves only this lambda when a key is missing; the checks on the saved port then
            // fail as well.
            ASSERT_NE(button, nullptr) << QString(key).toStdString();
            if (!button->isVisible()) {
                turnPage();
            }
            tap(button);
            if (symbols()->isVisible()) {
                turnPage();
            }
        }
    };
    tap(field);
    ASSERT_TRUE(waitFor([&] { return keyboard() && keyboard()->isVisible(); }))
        << "a tap opens the booth keyboard";
    QCoreApplication::processEvents();
    EXPECT_EQ(keyboard()->findChild<QLabel*>(QStringLiteral("boothKeyboardTitle"))->text(),
              en().paymentPort());
    type(tty(terminal));
    tap(keyboard()->findChild<QAbstractButton*>(QStringLiteral("boothKeyboardDone")));
    ASSERT_TRUE(waitFor([&] { return controller_->config().port == terminal.ttyPath(); }));
    ASSERT_TRUE(idle());
    EXPECT_EQ(controller_->store().loadConfig().port, terminal.ttyPath());
    EXPECT_EQ(field->text(), tty(terminal));

    tap(field);
    ASSERT_NE(keyboard(), nullptr);
    // Typed and then cancelled: the 9 must reach neither the field nor the working port.
    type(QStringLiteral("9"));
    tap(keyboard()->findChild<QAbstractButton*>(QStringLiteral("boothKeyboardCancel")));
    ASSERT_TRUE(waitFor([&] { return keyboard() == nullptr; }));
    EXPECT_EQ(field->text(), tty(terminal));
    EXPECT_EQ(state().port(), tty(terminal));
}

TEST(PaymentStateTextTest, EveryStateHasItsText) {
    const l10n::AppLocalizations& texts = en();
    // disconnected and unavailable share one text on purpose of the table; the other states each
    // expect their own.
    const std::vector<std::pair<PaymentState, QString>> table = {
        {PaymentState::disabled, texts.paymentDisabled()},
        {PaymentState::ready, texts.paymentReady()},
        {PaymentState::initializing, texts.paymentConnecting()},
        {PaymentState::waitingForCard, texts.paymentWaiting()},
        {PaymentState::approved, texts.paymentApproved()},
        {PaymentState::completing, texts.paymentCompleting()},
        {PaymentState::cancelling, texts.paymentCancelling()},
        {PaymentState::declined, texts.paymentDeclined()},
        {PaymentState::cancelled, texts.paymentCancelled()},
        {PaymentState::needsReview, texts.paymentReview()},
        {PaymentState::disconnected, texts.paymentUnavailable()},
        {PaymentState::unavailable, texts.paymentUnavailable()},
    };
    for (const auto& [state, expected] : table) {
        EXPECT_EQ(paymentStateText(texts, state), expected) << int(state);
    }
    // The table compares localised texts with each other, so this one literal ties it to wording
    // that is really shown.
    EXPECT_EQ(paymentStateText(texts, PaymentState::disabled),
              QStringLiteral("Payments are disabled"));
}

TEST(PaymentReviewLineTest, AmountsKeepAtLeastOneDecimalPlace) {
    // 5000 leaves no cents and still prints one 0, 1230 drops its last zero, and 5 keeps the zero
    // in front, without which 0.05 would read as 0.5. -250 shows the sign added after the
    // division.
    const std::vector<std::pair<std::int64_t, QString>> table = {
        {5000, "50.0"}, {1234, "12.34"}, {1230, "12.3"}, {5, "0.05"}, {0, "0.0"}, {-250, "-2.5"},
    };
    for (const auto& [minor, expected] : table) {
        EXPECT_EQ(reviewAmountText(minor), expected) << minor;
    }
}

TEST(PaymentReviewLineTest, TimesAreLocalWithMicrosecondsOnlyWhenSet) {
    // The expected texts are local times, so the zone is fixed first: 12:03:07 UTC is 14:03:07 in
    // Prague on that day.
    qputenv("TZ", "Europe/Prague");
    ::tzset();
    using std::chrono::microseconds;
    const auto noon = std::chrono::sys_days{std::chrono::year{2025} / 6 / 1} +
                      std::chrono::hours{12} + std::chrono::minutes{3} + std::chrono::seconds{7};
    // Whole milliseconds end after three digits. 123456 microseconds split into 123 and 456, and 5
    // microseconds give .000 followed by 005, padded so that the digits keep their place value.
    const std::vector<std::pair<std::chrono::system_clock::time_point, QString>> table = {
        {noon, "2025-06-01 14:03:07.000"},
        {noon + microseconds{123000}, "2025-06-01 14:03:07.123"},
        {noon + microseconds{123456}, "2025-06-01 14:03:07.123456"},
        {noon + microseconds{5}, "2025-06-01 14:03:07.000005"},
    };
    for (const auto& [at, expected] : table) {
        EXPECT_EQ(reviewTimeText(at), expected) << expected.toStdString();
    }
}

} // namespace
} // namespace mivo::admin
