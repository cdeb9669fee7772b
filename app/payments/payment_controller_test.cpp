/*
 * Runs a payment controller against simulated terminals and checks its state, its message, the
 * lines the terminal received and what is left in the settings and journal files. Timers are fired
 * by hand through their interval, so a test waits until the timer it needs is running, fires it,
 * and then waits for the state that follows. Setup that cannot finish by itself is started as a
 * task and finished after its deadline has been fired. Where the order of serial work matters, a
 * test holds a write or a close, lets other events queue up behind it, and then releases it.
 */
#include "app/payments/payment_controller_fixture_for_test.h"

namespace mivo::payments {
namespace {

using namespace controller_test;
using namespace std::chrono_literals;
using testing::runTask;

TEST_F(ControllerTest, QibixxHandshakeLeadsToReadyAndThePollKeepsAsking) {
    readyOnQibixx();
    const Simulator& terminal = simulators_.front();
    // The list is compared whole, so an extra, missing or reordered setup line fails the test. The
    // handshake begins and ends with a status question.
    EXPECT_EQ(terminal.received(), (Commands{"D,STATUS", "D,2", "D,READER,1", "D,STATUS"}));
    EXPECT_EQ(controller_->message(), kReadyText);
    EXPECT_TRUE(controller_->canPay());
    EXPECT_TRUE(controller_->readerIdle());
    EXPECT_EQ(controller_->diagnostics(), kReadyText);

    timers_->fire(PaymentController::kStatusPollInterval);
    // Four lines came from the handshake, so the fifth can only be the poll's.
    ASSERT_TRUE(terminal.waitForReceived(5, std::chrono::milliseconds{kPeerWaitMs}));
    EXPECT_EQ(terminal.received().back(), "D,STATUS");
    EXPECT_EQ(controller_->state(), PaymentState::ready);
}

TEST_F(ControllerTest, WaferAdapterNeedsTheCoreSettingsVerifiedForLivePayments) {
    // Both rounds use a reader that answers; the flag is the sole difference, so the refusal in
    // the second round comes from the flag and not from the connection.
    for (const bool verified : {true, false}) {
        SCOPED_TRACE(verified);
        Simulator& terminal = simulator(Simulator::Dialect::wafer);
        PaymentConfig config = liveConfig(PaymentAdapter::wafer, terminal.ttyPath());
        config.coreSettingsVerified = verified;
        open(config);
        runTask(controller_->initialize());
        if (verified) {
            EXPECT_EQ(controller_->state(), PaymentState::ready) << controller_->message();
            EXPECT_TRUE(controller_->canPay());
            // The Waferstar diagnostics run over more than one line, while the Qibixx diagnostics
            // in the test above are just the message.
            EXPECT_NE(controller_->diagnostics().find("\n"), std::string::npos);
        } else {
            EXPECT_EQ(controller_->state(), PaymentState::unavailable);
            // The message confirms that the reader was reached, although the state is unavailable.
            EXPECT_TRUE(controller_->message().starts_with("Reader connected. Verify merchant"));
            EXPECT_FALSE(controller_->canPay());
        }
        // The controller is shut down to the end before it is freed, and the next round then opens
        // one of its own on a new simulator.
        runTask(controller_->shutdown());
        controller_.reset();
    }
}

TEST_F(ControllerTest, SilentPortTimesOutThenSearchesEveryPort) {
    // A Waferstar reader does not answer Qibixx lines.
    Simulator& silent = simulator(Simulator::Dialect::wafer);
    open(liveConfig(PaymentAdapter::qibixx, silent.ttyPath()));
    // The task is kept and not run to its end here: it ends after the deadline below has been
    // fired, so waiting for it now would hang the test.
    QCoro::Task<> initializing = controller_->initialize();
    ASSERT_TRUE(waitForState(PaymentState::initializing));
    // The initializing state may be visible before the deadline timer has been started, and firing
    // must not come before that.
    ASSERT_TRUE(waitFor([&] { return timerRuns(PaymentController::kQibixxSetupDeadline); }));
    timers_->fire(PaymentController::kQibixxSetupDeadline);
    runTask(std::move(initializing));
    EXPECT_EQ(controller_->state(), PaymentState::unavailable);
    EXPECT_EQ(controller_->message(), "Payment terminal initialization timed out.");
    // No port to try: the search ends at once, exhausted.
    ASSERT_TRUE(waitFor([&] { return controller_->searchExhausted(); }));
    EXPECT_FALSE(controller_->searching());
}

TEST_F(ControllerTest, SearchFindsTheThirdPortAndKeepsItSaved) {
    // Two readers that stay silent to Qibixx lines come before the one that answers, so the search
    // has to get through two timeouts. The saved port, COM9, is not among the ports on offer.
    Simulator& first = simulator(Simulator::Dialect::wafer);
    Simulator& second = simulator(Simulator::Dialect::wafer);
    Simulator& third = simulator(Simulator::Dialect::qibixx);
    ports_ = {tty(first), tty(second), tty(third)};
    open(liveConfig(PaymentAdapter::qibixx, "COM9"));
    mivo::testing::StartedTask<std::optional<QString>> search =
        mivo::testing::startTask(controller_->findTerminal());
    for (const Simulator* silent : {&first, &second}) {
        // The setup deadline has the same length for each port, so a running timer alone would not
        // tell which port is being tried. The port in the settings is checked as well.
        ASSERT_TRUE(waitFor([&] {
            return controller_->config().port == silent->ttyPath() &&
                   timerRuns(PaymentController::kQibixxSetupDeadline);
        }));
        timers_->fire(PaymentController::kQibixxSetupDeadline);
    }
    ASSERT_TRUE(waitFor([&] { return search.done(); }));
    EXPECT_EQ(search.finish(), tty(third));
    EXPECT_EQ(controller_->state(), PaymentState::ready) << controller_->message();
    EXPECT_FALSE(controller_->searchExhausted());
    // The settings file grows by a line for each port tried: first, second and third make three.
    // Loading gives the last of them, the port that answered.
    EXPECT_EQ(lineCount(controller_->store().settingsFile()), 3);
    EXPECT_EQ(controller_->store().loadConfig().port, third.ttyPath());
}

TEST_F(ControllerTest, FruitlessSearchRestoresTheStartingSettings) {
    Simulator& silent = simulator(Simulator::Dialect::wafer);
    ports_ = {tty(silent)};
    open(liveConfig(PaymentAdapter::qibixx, "COM9"));
    mivo::testing::StartedTask<std::optional<QString>> search =
        mivo::testing::startTask(controller_->findTerminal());
    // With a single port on offer the deadline can belong to no other attempt, so the port need
    // not be checked here.
    ASSERT_TRUE(waitFor([&] { return timerRuns(PaymentController::kQibixxSetupDeadline); }));
    timers_->fire(PaymentController::kQibixxSetupDeadline);
    // The restored settings connect to a port that does not exist.
    ASSERT_TRUE(waitFor([&] { return search.done(); }));
    EXPECT_EQ(search.finish(), std::nullopt);
    EXPECT_TRUE(controller_->searchExhausted());
    EXPECT_EQ(controller_->config().port, "COM9");
    // One line is for the silent port that was tried and one for the return to COM9. Without the
    // second line, the next start would load the port that failed.
    EXPECT_EQ(lineCount(controller_->store().settingsFile()), 2);
    EXPECT_EQ(controller_->store().loadConfig().port, "COM9");
}

TEST_F(ControllerTest, LostPortReconnectsAfterTwoFourAndSixSeconds) {
    readyOnQibixx();
    simulators_.front().hangUp();
    ASSERT_TRUE(waitForState(PaymentState::disconnected));
    EXPECT_EQ(controller_->message(), "Payment terminal disconnected; reconnecting.");
    EXPECT_FALSE(controller_->connected());
    // The delay grows by 2 s with each attempt: 1 x 2 s, 2 x 2 s, 3 x 2 s. A delay that stayed the
    // same or doubled would leave the wait for 6000 ms unmet.
    for (const auto delay : {2000ms, 4000ms, 6000ms}) {
        SCOPED_TRACE(delay.count());
        ASSERT_TRUE(waitFor([&] { return timerRuns(delay); }));
        timers_->fire(delay);
        // The fired timer must be gone before the next delay is looked for, so that each round
        // sees a timer of its own.
        ASSERT_TRUE(waitFor([&] { return !timerRuns(delay); }));
    }
    // Either state is accepted after the last attempt; what the test pins down is that no timer is
    // left running.
    ASSERT_TRUE(waitFor([&] {
        return controller_->state() == PaymentState::unavailable ||
               controller_->state() == PaymentState::disconnected;
    }));
    // Three attempts, then no more until an operator acts.
    EXPECT_TRUE(timers_->runningIntervals().empty());
}

TEST_F(ControllerTest, ReaderRestartWhileReadyReconnectsOnTheSamePort) {
    readyOnQibixx();
    Simulator& terminal = simulators_.front();
    // The port stays open here, unlike in the hang-up test: the reader itself announces the reset,
    // and that alone must lead to a reconnect.
    terminal.sendLine("d,STATUS,RESET");
    ASSERT_TRUE(waitForState(PaymentState::disconnected));
    EXPECT_EQ(controller_->message(), "Payment reader restarted; reconnecting.");
    // The simulator keeps the lines of both connections in one list, so the count taken here marks
    // where the second handshake begins.
    const std::size_t before = terminal.received().size();
    // The first reconnect (2 s, like the status poll) connects afresh and sets up again.
    timers_->fire(PaymentController::kReconnectStep);
    ASSERT_TRUE(waitForState(PaymentState::ready)) << controller_->message();
    const Commands all = terminal.received();
    const Commands after(all.begin() + static_cast<long>(before), all.end());
    // The new connection starts again with the status question, as the first one did, instead of
    // carrying on with the old setup.
    EXPECT_EQ(after.front(), "D,STATUS");
    EXPECT_TRUE(controller_->canPay());
}

TEST_F(ControllerTest, ShutdownWaitsForAReconnectUnderWay) {
    readyOnQibixx();
    simulators_.front().hangUp();
    ASSERT_TRUE(waitForState(PaymentState::disconnected));
    // The first attempt finds no port and leaves its connection to be closed by the next.
    ASSERT_TRUE(waitFor([&] { return timerRuns(PaymentController::kReconnectStep); }));
    timers_->fire(PaymentController::kReconnectStep);
    // The running 4 s timer shows that the first attempt has failed and the second is scheduled.
    ASSERT_TRUE(waitFor([&] { return timerRuns(2 * PaymentController::kReconnectStep); }));
    // From here on a close is held until it is released. Setting this earlier could catch a
    // different close from the one the second attempt makes.
    serial_->shutCloses();
    timers_->fire(2 * PaymentController::kReconnectStep);
    ASSERT_TRUE(waitFor([&] { return serial_->holding(); }));
    // The app closes while that close is still under way on the port's thread.
    QTimer::singleShot(200, [this] { serial_->release(); });
    // The release comes 200 ms later from the event loop, so shutdown starts while the close is
    // held and cannot end properly without waiting for it.
    runTask(controller_->shutdown());
    // The values are taken right after shutdown and compared again after 400 ms of running events.
    // A reconnect that carried on late would show as another open, a changed state or a new timer.
    const int opens = serial_->opens();
    const PaymentState state = controller_->state();
    const std::string message = controller_->message();
    // The booth frees a controller once its shutdown ends: nothing of it may run after that.
    QTest::qWait(400);
    EXPECT_FALSE(serial_->holding());
    EXPECT_EQ(serial_->opens(), opens);
    EXPECT_EQ(controller_->state(), state);
    EXPECT_EQ(controller_->message(), message);
    EXPECT_FALSE(controller_->connected());
    EXPECT_TRUE(timers_->runningIntervals().empty());
}

TEST_F(ControllerTest, SettingsCannotChangeWhileInitializing) {
    Simulator& silent = simulator(Simulator::Dialect::wafer);
    open(liveConfig(PaymentAdapter::qibixx, silent.ttyPath()));
    QCoro::Task<> initializing = controller_->initialize();
    ASSERT_TRUE(waitForState(PaymentState::initializing));
    EXPECT_TRUE(controller_->busy());
    // The refusal must come while setup is still waiting for the silent reader, since a change of
    // port now would pull the connection from under it.
    EXPECT_EQ(errorOf(controller_->updateConfig(controller_->config().copyWith("COM4"))),
              "Resolve the current payment before changing payment settings.");
    // Setup is let run into its deadline so that the started task ends before the test does.
    ASSERT_TRUE(waitFor([&] { return timerRuns(PaymentController::kQibixxSetupDeadline); }));
    timers_->fire(PaymentController::kQibixxSetupDeadline);
    runTask(std::move(initializing));
    // The refused change left no trace: COM4 has not reached the settings.
    EXPECT_EQ(controller_->config().port, silent.ttyPath());
}

TEST_F(ControllerTest, DamagedJournalBlocksEverything) {
    // The object lacks its closing brace, like a line that was cut off while being written.
    std::ofstream(folder() / kJournalFileName) << R"({"id":"a")";
    Simulator& terminal = simulator();
    // A port is on offer to the search, so its empty result below comes from the blocked journal
    // and not from a lack of ports.
    ports_ = {tty(terminal)};
    open(liveConfig(PaymentAdapter::qibixx, terminal.ttyPath()));
    EXPECT_EQ(controller_->state(), PaymentState::needsReview);
    EXPECT_TRUE(controller_->journalBlocked());
    EXPECT_EQ(controller_->message(), kDamagedStorageReviewText);
    runTask(controller_->initialize());
    EXPECT_FALSE(controller_->connected());
    // Initializing sent nothing at all, not even a status question.
    EXPECT_TRUE(terminal.received().empty());
    EXPECT_EQ(errorOf(controller_->updateConfig(controller_->config())),
              "Resolve the current payment before changing payment settings.");
    EXPECT_EQ(runTask(controller_->findTerminal()), std::nullopt);
    EXPECT_FALSE(controller_->canPay());
    EXPECT_EQ(errorOf(controller_->acknowledgeReview()),
              "Terminal must be connected and idle before review can be resolved.");
    EXPECT_FALSE(runTask(controller_->requestPayment()));
    // The file still holds the same bytes after all these refusals: none of them repaired,
    // replaced or added to the damaged journal, which stays as evidence for the review.
    EXPECT_EQ(fileText(controller_->store().journalFile()), R"({"id":"a")");
}

TEST_F(ControllerTest, LineFromAnEarlierConnectionIsIgnored) {
    readyOnQibixx();
    Simulator& terminal = simulators_.front();
    // A status poll whose write is held keeps the chain busy ...
    serial_->shut();
    timers_->fire(PaymentController::kStatusPollInterval);
    ASSERT_TRUE(waitFor([&] { return serial_->holding(); }));
    // ... so that a line of this connection waits behind it, as a step of its own.
    terminal.sendLine("d,STATUS,VEND");
    // Waits until the line has come in on the old connection. If the settings were saved sooner,
    // the line might never arrive and the test would pass without testing anything.
    ASSERT_TRUE(waitFor([&] { return serial_->delivered().contains("d,STATUS,VEND\r\n"); }));
    // Saving the settings reconnects; the new connection's handshake also waits behind the poll.
    QCoro::Task<> saving = controller_->updateConfig(controller_->config());
    // Connected and initializing while the poll is still held means that the new connection is in
    // place and the old line has not been handled yet.
    ASSERT_TRUE(waitFor([&] {
        return controller_->connected() && controller_->state() == PaymentState::initializing;
    }));
    // The queue now runs in order: the held poll, the line of the earlier connection, then the new
    // handshake.
    serial_->release();
    runTask(std::move(saving));
    // The earlier connection's "VEND" would have been an unexplained payment; it was dropped.
    EXPECT_EQ(controller_->state(), PaymentState::ready) << controller_->message();
    EXPECT_TRUE(controller_->store().loadJournal().empty());
    EXPECT_TRUE(controller_->canPay());
}

// The line a terminal sends without having been asked, and the text expected both as the
// controller's message and as the reason in the journal.
struct UnsolicitedCase {
    const char* line;
    const char* reason;
};

class UnsolicitedTest : public ControllerTest,
                        public ::testing::WithParamInterface<UnsolicitedCase> {};

TEST_P(UnsolicitedTest, TerminalActivityWithoutARequestIsJournalledForReview) {
    readyOnQibixx();
    simulators_.front().sendLine(GetParam().line);
    // The controller was ready with no payment open, so the line alone must bring about the
    // review.
    ASSERT_TRUE(waitForState(PaymentState::needsReview));
    EXPECT_EQ(controller_->message(), GetParam().reason);
    const std::vector<PaymentTransaction> journal = controller_->store().loadJournal();
    ASSERT_EQ(journal.size(), 1u);
    EXPECT_EQ(journal[0].id, "unsolicited-1700000000000000");
    EXPECT_EQ(journal[0].stage, PaymentJournalStage::unresolved);
    EXPECT_EQ(journal[0].reason, GetParam().reason);
    // The VEND line carries no amount, yet its entry has a price too, so the price cannot depend
    // on the line.
    EXPECT_EQ(journal[0].priceMinor, 5000);
    EXPECT_FALSE(journal[0].simulation);
    // What the controller holds as pending is the same as what a restart would read from the file.
    EXPECT_EQ(controller_->pendingTransaction(), journal[0]);
    EXPECT_FALSE(controller_->canPay());
}

// One line reports a payment still in progress, the other one already finished with an amount;
// both end in the same review.
INSTANTIATE_TEST_SUITE_P(
    Lines, UnsolicitedTest,
    ::testing::Values(
        UnsolicitedCase{"d,STATUS,VEND", "Terminal reports an unexpected active payment."},
        UnsolicitedCase{"d,STATUS,RESULT,1,50.00",
                        "Terminal reported a payment result without a matching request."}));

TEST_F(ControllerTest, RehearsalChecksItsReaderOnTheSimulatorPort) {
    // An empty file is enough: its presence switches to the rehearsal, not its content.
    std::ofstream(folder() / kRehearsalMarkerFileName) << "";
    open();
    ASSERT_EQ(controller_->rehearsalDirectory(), folder() / kRehearsalFolderName);
    EXPECT_EQ(controller_->config().port, kRehearsalPort);
    EXPECT_FALSE(controller_->config().enabled);
    EXPECT_EQ(runTask(controller_->availablePorts()), QStringList{kRehearsalPort});
    // In a rehearsal any other port is refused, so a simulated payment cannot reach a real reader.
    EXPECT_EQ(errorOf(controller_->updateConfig(controller_->config().copyWith("COM3"))),
              "Wafer rehearsal requires the WAFER-SIMULATOR port.");

    runTask(controller_->checkConnection());
    // A passed check goes back to disabled and not to ready, because payments are still switched
    // off in the settings.
    EXPECT_EQ(controller_->state(), PaymentState::disabled);
    EXPECT_EQ(controller_->message(), "Reader check passed; payments remain disabled.");
    EXPECT_TRUE(
        controller_->diagnostics().starts_with("Wafer rehearsal • simulated payments only.\n"
                                               "Reader check passed"));
    EXPECT_FALSE(controller_->canPay());

    // Payments on: no live verification is asked for in a rehearsal.
    runTask(controller_->updateConfig(controller_->config().copyWith(kRehearsalPort, true)));
    EXPECT_EQ(controller_->state(), PaymentState::ready) << controller_->message();
    EXPECT_TRUE(controller_->canPay());
}

TEST_F(ControllerTest, RehearsalMarkerWithAnUnfinishedPaymentStaysInTheMainFolder) {
    std::ofstream(folder() / kRehearsalMarkerFileName) << "";
    // This local name hides the fixture's open(), which is why the call below is written with
    // this.
    PaymentTransaction open;
    open.id = "p1";
    open.priceMinor = 5000;
    open.productId = 1;
    open.stage = PaymentJournalStage::approved;
    // The payment is journalled in the main folder before the controller opens, which is the
    // situation the marker must not cover up.
    FilePaymentStore(folder()).append(open);
    this->open();
    EXPECT_EQ(controller_->rehearsalDirectory(), std::nullopt);
    EXPECT_EQ(controller_->state(), PaymentState::needsReview);
    EXPECT_EQ(controller_->pendingTransaction()->id, "p1");
    // The journal can be read, so it is not blocked. The damaged journal gives the same state, and
    // this flag tells the two apart.
    EXPECT_FALSE(controller_->journalBlocked());
}

} // namespace
} // namespace mivo::payments
