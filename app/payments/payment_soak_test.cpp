// A thousand card payments over the terminal simulator, each ending at random: approved and
// delivered, approved and reversed, declined, cancelled by the guest, or the booth crashing while
// the card is awaited, after the approval or while vend success awaits its confirmation. A crash
// destroys the controller without a shutdown, as a killed process leaves it, and a new one opens
// over the same journal. No journal line may be lost, and no payment may be settled twice or
// charged again after a crash. The seed is fixed, the deadlines never fire and nothing sleeps.
#include "app/payments/payment_controller.h"
#include "app/payments/pty_serial_operations_for_test.h"
#include "app/support/clock.h"
#include "app/support/timer_factory.h"
#include "platform/scoped_temp_folder.h"
#include "testing/termsim/terminal_simulator.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>
#include <gtest/gtest.h>
#include <map>
#include <random>

namespace mivo::payments {
namespace {

using Simulator = mivo::testing::TerminalSimulator;
using Stage = PaymentJournalStage;
using Stages = std::vector<Stage>;

constexpr int kPayments = 1000;
constexpr char kEarlierPayment[] =
    "An earlier payment did not finish safely; check the terminal/account before resolving it.";

enum class Ending {
    delivered,
    reversed,
    declined,
    cancelled,
    crashWaitingForCard,
    crashApproved,
    crashCompleting
};

Ending endingFor(int roll) {
    if (roll < 35) {
        return Ending::delivered;
    }
    if (roll < 45) {
        return Ending::reversed;
    }
    if (roll < 60) {
        return Ending::declined;
    }
    if (roll < 75) {
        return Ending::cancelled;
    }
    if (roll < 83) {
        return Ending::crashWaitingForCard;
    }
    if (roll < 92) {
        return Ending::crashApproved;
    }
    return Ending::crashCompleting;
}

// The journal stages each ending leaves, a crashed payment released by the operator.
Stages stagesOf(Ending ending) {
    switch (ending) {
    case Ending::delivered:
        return {Stage::requesting, Stage::approved, Stage::completeRequested, Stage::completed};
    case Ending::reversed:
        return {Stage::requesting, Stage::approved, Stage::revertRequested, Stage::reverted};
    case Ending::declined:
        return {Stage::requesting, Stage::declined};
    case Ending::cancelled:
        return {Stage::requesting, Stage::revertRequested, Stage::cancelled};
    case Ending::crashWaitingForCard:
        return {Stage::requesting, Stage::resolved};
    case Ending::crashApproved:
        return {Stage::requesting, Stage::approved, Stage::resolved};
    case Ending::crashCompleting:
        return {Stage::requesting, Stage::approved, Stage::completeRequested, Stage::resolved};
    }
    return {};
}

// A task run in the background, with its result once it has ended.
template <typename T>
struct Running {
    bool done = false;
    std::optional<T> value;
    std::exception_ptr error;
};

template <typename T>
QCoro::Task<> drive(QCoro::Task<T> task, std::shared_ptr<Running<T>> running) {
    try {
        running->value = co_await task;
    } catch (...) {
        running->error = std::current_exception();
    }
    running->done = true;
}

QCoro::Task<> driveVoid(QCoro::Task<> task, std::shared_ptr<Running<bool>> running) {
    try {
        co_await task;
        running->value = true;
    } catch (...) {
        running->error = std::current_exception();
    }
    running->done = true;
}

template <typename T>
std::shared_ptr<Running<T>> start(QCoro::Task<T> task) {
    auto running = std::make_shared<Running<T>>();
    drive(std::move(task), running);
    return running;
}

std::shared_ptr<Running<bool>> startVoid(QCoro::Task<> task) {
    auto running = std::make_shared<Running<bool>>();
    driveVoid(std::move(task), running);
    return running;
}

int countOf(const std::vector<std::string>& commands, const std::string& command) {
    return static_cast<int>(std::count(commands.begin(), commands.end(), command));
}

Simulator::Options qibixxTerminal() {
    Simulator::Options options;
    options.dialect = Simulator::Dialect::qibixx;
    return options;
}

class PaymentSoakTest : public ::testing::Test {
  protected:
    void SetUp() override {
        config_.enabled = true;
        config_.adapter = PaymentAdapter::qibixx;
        config_.port = terminal_.ttyPath();
        config_.coreSettingsVerified = true;
        // A heartbeat, so that waiting for events never waits for ever.
        heartbeat_.start(20);
    }
    void TearDown() override {
        if (controller_) {
            runUntilDone(startVoid(controller_->shutdown()));
        }
    }

    // Runs the event loop until the condition holds; false after 15 s without it.
    bool pump(const std::function<bool()>& condition) {
        const QDeadlineTimer deadline(15000);
        while (!condition()) {
            if (deadline.hasExpired()) {
                return false;
            }
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        return true;
    }
    template <typename T>
    bool runUntilDone(const std::shared_ptr<Running<T>>& running) {
        return pump([&] { return running->done; });
    }

    void open() {
        PaymentControllerEnvironment environment;
        environment.serial = std::make_shared<PtySerialOperations>();
        environment.timers = timers_;
        environment.clock = clock_;
        auto opening =
            start(PaymentController::openInDirectory(temp_.path(), config_, environment));
        ASSERT_TRUE(runUntilDone(opening));
        ASSERT_FALSE(opening->error);
        controller_ = std::move(*opening->value);
    }
    void connect() {
        auto initializing = startVoid(controller_->initialize());
        ASSERT_TRUE(runUntilDone(initializing));
    }
    // The booth dies: no shutdown, nothing more written. Everything it counted as journalled
    // must be read back by the next start.
    void crash() {
        written_ = controller_->history();
        controller_.reset();
    }
    // The booth starts again, finds the open payment, and the operator releases it once the
    // reader is idle.
    void restartAndResolve(int payment) {
        open();
        ASSERT_EQ(controller_->history(), written_) << payment;
        ASSERT_EQ(controller_->state(), PaymentState::needsReview) << payment;
        ASSERT_EQ(controller_->message(), kEarlierPayment);
        ASSERT_TRUE(controller_->pendingTransaction().has_value());
        connect();
        ASSERT_TRUE(pump([&] { return controller_->setup().has_value(); })) << payment;
        terminal_.endSession();
        ASSERT_TRUE(pump([&] { return controller_->readerIdle(); })) << payment;
        auto releasing = startVoid(controller_->acknowledgeReview("Checked in Nayax Core."));
        ASSERT_TRUE(runUntilDone(releasing));
        ASSERT_FALSE(releasing->error);
        ASSERT_EQ(controller_->state(), PaymentState::ready) << controller_->message();
    }
    void pay(int payment, Ending ending, const PaymentOrder& order) {
        const bool crashes = ending == Ending::crashWaitingForCard ||
                             ending == Ending::crashApproved || ending == Ending::crashCompleting;
        terminal_.setScenario(ending == Ending::declined ? Simulator::Scenario::decline
                              : ending == Ending::cancelled || ending == Ending::crashWaitingForCard
                                  ? Simulator::Scenario::waitForCard
                                  : Simulator::Scenario::approve);
        ASSERT_TRUE(controller_->canPay()) << payment << ": " << controller_->message();
        const std::size_t journalBefore = controller_->history().size();
        auto paying = start(controller_->requestPayment(order));
        if (ending == Ending::cancelled || ending == Ending::crashWaitingForCard) {
            // The vend request goes out in the step that journals it, without a pause.
            ASSERT_TRUE(pump([&] { return controller_->history().size() > journalBefore; }))
                << payment;
            if (ending == Ending::crashWaitingForCard) {
                crash();
                // The caller waiting for the approval hears that there was none.
                ASSERT_TRUE(runUntilDone(paying));
                EXPECT_EQ(paying->value, false);
                restartAndResolve(payment);
                return;
            }
            auto cancelling = startVoid(controller_->cancelPayment());
            ASSERT_TRUE(runUntilDone(cancelling));
        }
        ASSERT_TRUE(runUntilDone(paying)) << payment;
        ASSERT_FALSE(paying->error) << payment;
        const bool approved = ending == Ending::delivered || ending == Ending::reversed ||
                              ending == Ending::crashApproved || ending == Ending::crashCompleting;
        ASSERT_EQ(paying->value, approved) << payment << ": " << controller_->message();
        if (ending == Ending::crashApproved) {
            crash();
            restartAndResolve(payment);
            return;
        }
        if (ending == Ending::crashCompleting) {
            terminal_.setScenario(Simulator::Scenario::timeOut);
            const std::size_t journalled = controller_->history().size();
            auto completing = startVoid(controller_->completeDelivery("photo"));
            ASSERT_TRUE(pump([&] { return controller_->history().size() > journalled; }))
                << payment;
            crash();
            ASSERT_TRUE(runUntilDone(completing));
            restartAndResolve(payment);
            return;
        }
        if (ending == Ending::delivered || ending == Ending::reversed) {
            auto settling =
                startVoid(ending == Ending::delivered ? controller_->completeDelivery("photo")
                                                      : controller_->failDelivery());
            ASSERT_TRUE(runUntilDone(settling)) << payment;
            ASSERT_FALSE(settling->error);
        }
        ASSERT_TRUE(pump([&] { return !controller_->pendingTransaction(); }))
            << payment << ": " << memberName(controller_->state());
        ASSERT_FALSE(crashes);
        const PaymentState expected = ending == Ending::delivered  ? PaymentState::ready
                                      : ending == Ending::declined ? PaymentState::declined
                                                                   : PaymentState::cancelled;
        ASSERT_EQ(controller_->state(), expected) << payment << ": " << controller_->message();
    }

    platform::ScopedTempFolder temp_{"payment-soak"};
    Simulator terminal_{qibixxTerminal()};
    PaymentConfig config_ = PaymentConfig::defaults();
    std::shared_ptr<support::ManualTimerFactory> timers_ =
        std::make_shared<support::ManualTimerFactory>();
    std::shared_ptr<support::ManualClock> clock_ = std::make_shared<support::ManualClock>(
        support::ManualClock::TimePoint{std::chrono::seconds{1'700'000'000}});
    QTimer heartbeat_;
    std::unique_ptr<PaymentController> controller_;
    std::vector<PaymentTransaction> written_; // what the crashed booth had journalled
};

TEST_F(PaymentSoakTest, AThousandPaymentsLoseNoLineAndSettleNoneTwice) {
    open();
    connect();
    ASSERT_EQ(controller_->state(), PaymentState::ready) << controller_->message();

    std::mt19937 random(20261219);
    std::uniform_int_distribution<int> roll(0, 99);
    std::uniform_int_distribution<int> copies(0, 6);
    std::vector<Ending> endings;
    std::vector<std::int64_t> prices;
    for (int payment = 0; payment < kPayments; ++payment) {
        const Ending ending = endingFor(roll(random));
        const PaymentOrder order{copies(random), false};
        endings.push_back(ending);
        prices.push_back(config_.priceForOrder(order));
        clock_->advance(std::chrono::milliseconds{1});
        pay(payment, ending, order);
        if (HasFatalFailure()) {
            return;
        }
    }

    // Every payment's lines, in the order its ending makes them, and nothing else.
    const std::vector<PaymentTransaction> journal = FilePaymentStore(temp_.path()).loadJournal();
    ASSERT_EQ(journal, controller_->history());
    std::vector<std::string> order;
    std::map<std::string, std::vector<PaymentTransaction>> byId;
    for (const PaymentTransaction& record : journal) {
        if (byId[record.id].empty()) {
            order.push_back(record.id);
        }
        byId[record.id].push_back(record);
    }
    ASSERT_EQ(order.size(), endings.size());
    std::size_t lines = 0;
    for (std::size_t payment = 0; payment < order.size(); ++payment) {
        const std::vector<PaymentTransaction>& records = byId[order[payment]];
        Stages stages;
        int closing = 0;
        for (const PaymentTransaction& record : records) {
            stages.push_back(record.stage);
            closing += record.isClosed() ? 1 : 0;
            EXPECT_EQ(record.priceMinor, prices[payment]);
        }
        EXPECT_EQ(stages, stagesOf(endings[payment])) << "payment " << payment;
        EXPECT_EQ(closing, 1) << "payment " << payment;
        EXPECT_TRUE(records.back().isClosed()) << "payment " << payment;
        lines += records.size();
    }
    EXPECT_EQ(lines, journal.size());

    // On the wire: one vend request per payment, vend success once per delivered payment (and
    // once for each that crashed while awaiting its confirmation), and never a settlement of a
    // payment that a crash left open.
    const auto count = [&](Ending ending) {
        return static_cast<int>(std::count(endings.begin(), endings.end(), ending));
    };
    const std::vector<std::string> commands = terminal_.received();
    int requests = 0;
    for (const std::string& command : commands) {
        requests += command.starts_with("D,REQ,") && command != "D,REQ,-1" ? 1 : 0;
    }
    EXPECT_EQ(requests, kPayments);
    EXPECT_EQ(countOf(commands, "D,END"),
              count(Ending::delivered) + count(Ending::crashCompleting));
    EXPECT_EQ(countOf(commands, "D,END,-1"), count(Ending::reversed));
    EXPECT_EQ(countOf(commands, "D,REQ,-1"), count(Ending::cancelled));
    // Each kind of ending came up often enough to mean something.
    for (const Ending ending :
         {Ending::delivered, Ending::reversed, Ending::declined, Ending::cancelled,
          Ending::crashWaitingForCard, Ending::crashApproved, Ending::crashCompleting}) {
        EXPECT_GT(count(ending), 40);
    }
}

} // namespace
} // namespace mivo::payments
