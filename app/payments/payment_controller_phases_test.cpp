// Every phase of the payment controller with the events it takes and the phase each leads to.
// Each case brings a controller into its starting phase the way the booth and the terminal get
// it there (a Qibixx terminal simulator on a pseudo-terminal that leaves the vend requests to the
// test, which sends the terminal's answers itself), then delivers one event.
#include "app/payments/payment_controller_fixture_for_test.h"

#include <stdexcept>

namespace mivo::payments {
namespace {

using namespace controller_test;
using Scenario = Simulator::Scenario;

// The deadlines for the simulator's reader (maximum response time 30 s).
constexpr std::chrono::milliseconds kCardWait{45000};
constexpr std::chrono::milliseconds kSettlement{30000};
constexpr std::chrono::milliseconds kDeliveryWindow{180000};

constexpr char kIdle[] = "d,STATUS,IDLE";
constexpr char kIdleWithSetup[] = "d,STATUS,IDLE,#,3,1203,1,2,30,13,1";
constexpr char kVend[] = "d,STATUS,VEND";
constexpr char kApproval[] = "d,STATUS,RESULT,1,50.00";
constexpr char kDecline[] = "d,STATUS,RESULT,-1";
constexpr char kInit[] = "d,STATUS,INIT";

// The phase a case starts from, and how the booth got there.
enum class From {
    disabled,       // payments off
    initializing,   // connected to a port that does not answer the handshake
    ready,          // the handshake passed
    unavailable,    // ready, then the terminal answered out of turn
    disconnected,   // ready, then the reader restarted
    waitingForCard, // ready, then a vend request
    vending,        // waitingForCard, and the reader shows the price ("VEND")
    approved,       // vending, then the approval
    completing,     // approved, then the photo was delivered
    cancelling,     // waitingForCard, then the guest cancelled
    declined,       // vending, then the decline (the payment still open)
    cancelled,      // cancelling, then the decline and the reader's idle
    needsReview,    // approved, then the reader restarted
};

struct Event {
    enum Kind {
        line,        // the terminal sends this line
        request,     // requestPayment
        cancel,      // cancelPayment
        complete,    // completeDelivery
        fail,        // failDelivery
        acknowledge, // the reader reports idle, then the operator acknowledges the review
        deadline,    // the deadline of this length runs out
        reconnect,   // the first reconnect timer runs out
        hangUp,      // the terminal's line goes dead
        initialize,  // initialize
        check,       // checkConnection
    };
    Kind kind;
    std::string text{};
    std::chrono::milliseconds length{0};
};

Event sends(std::string line) {
    return {Event::line, std::move(line)};
}
Event does(Event::Kind kind) {
    return {kind};
}
Event runsOut(std::chrono::milliseconds length) {
    return {Event::deadline, {}, length};
}

struct Transition {
    std::string name;
    From from;
    Event event;
    PaymentState to;
    bool open;             // a payment is open afterwards
    std::string message{}; // the message afterwards; empty: not checked
};

void PrintTo(const Transition& transition, std::ostream* out) {
    *out << transition.name;
}

// What an operation gave, kept until the case ends: a refusal is an outcome like any other here.
QCoro::Task<> quietly(QCoro::Task<> operation) {
    try {
        co_await operation;
    } catch (const std::exception&) {
    }
}
QCoro::Task<> quietly(QCoro::Task<bool> operation) {
    try {
        co_await operation;
    } catch (const std::exception&) {
    }
}

class PhaseTest : public ControllerTest, public ::testing::WithParamInterface<Transition> {
  protected:
    void TearDown() override {
        ControllerTest::TearDown();
        // The shutdown has settled whatever still waited for the terminal.
        for (QCoro::Task<>& operation : running_) {
            runTask(std::move(operation));
        }
    }

    Simulator& terminal() { return simulators_.front(); }

    // Sends the line and waits until the port has delivered it and the controller had a moment
    // to handle it.
    void deliver(const std::string& line) {
        const QByteArray bytes = QByteArray::fromStdString(line + "\r\n");
        const qsizetype before = serial_->delivered().count(bytes);
        terminal().sendLine(line);
        ASSERT_TRUE(waitFor([&] { return serial_->delivered().count(bytes) > before; })) << line;
        QTest::qWait(50);
    }
    void fire(std::chrono::milliseconds length) {
        ASSERT_TRUE(waitFor([&] { return timerRuns(length); })) << length.count();
        timers_->fire(length);
    }
    void reachState(PaymentState state) {
        ASSERT_TRUE(waitForState(state))
            << memberName(controller_->state()) << ": " << controller_->message();
    }
    void reachWire(const std::string& command) {
        ASSERT_TRUE(waitFor([&] {
            const Commands received = terminal().received();
            return std::find(received.begin(), received.end(), command) != received.end();
        })) << command;
    }

    void reach(From from) {
        switch (from) {
        case From::disabled: {
            Simulator& reader = simulator();
            PaymentConfig config = liveConfig(PaymentAdapter::qibixx, reader.ttyPath());
            config.enabled = false;
            open(config);
            break;
        }
        case From::initializing: {
            // A Waferstar reader does not answer Qibixx lines: the handshake waits.
            Simulator& silent = simulator(Simulator::Dialect::wafer);
            open(liveConfig(PaymentAdapter::qibixx, silent.ttyPath()));
            running_.push_back(quietly(controller_->initialize()));
            reachState(PaymentState::initializing);
            ASSERT_TRUE(
                waitFor([&] { return timerRuns(PaymentController::kQibixxSetupDeadline); }));
            break;
        }
        case From::ready:
            readyOnQibixx();
            terminal().setScenario(Scenario::timeOut);
            break;
        case From::unavailable:
            reach(From::ready);
            deliver("d,ERR,\"cashless master is on\"");
            reachState(PaymentState::unavailable);
            break;
        case From::disconnected:
            reach(From::ready);
            deliver(kInit);
            reachState(PaymentState::disconnected);
            break;
        case From::waitingForCard:
            reach(From::ready);
            running_.push_back(quietly(controller_->requestPayment()));
            reachWire("D,REQ,50.00,1");
            break;
        case From::vending:
            reach(From::waitingForCard);
            deliver(kVend);
            break;
        case From::approved:
            reach(From::vending);
            deliver(kApproval);
            reachState(PaymentState::approved);
            break;
        case From::completing:
            reach(From::approved);
            running_.push_back(quietly(controller_->completeDelivery("photo-1")));
            reachWire("D,END");
            break;
        case From::cancelling:
            reach(From::waitingForCard);
            runTask(controller_->cancelPayment());
            reachWire("D,REQ,-1");
            break;
        case From::declined:
            reach(From::vending);
            deliver(kDecline);
            reachState(PaymentState::declined);
            break;
        case From::cancelled:
            reach(From::cancelling);
            deliver(kDecline);
            deliver(kIdle);
            reachState(PaymentState::cancelled);
            break;
        case From::needsReview:
            reach(From::approved);
            deliver(kInit);
            reachState(PaymentState::needsReview);
            break;
        }
    }

    void happen(const Event& event) {
        switch (event.kind) {
        case Event::line:
            deliver(event.text);
            break;
        case Event::request:
            running_.push_back(quietly(controller_->requestPayment()));
            break;
        case Event::cancel:
            runTask(controller_->cancelPayment());
            break;
        case Event::complete:
            running_.push_back(quietly(controller_->completeDelivery("photo-1")));
            break;
        case Event::fail:
            running_.push_back(quietly(controller_->failDelivery()));
            break;
        case Event::acknowledge:
            deliver(kIdle);
            ASSERT_TRUE(waitFor([&] { return controller_->readerIdle(); }));
            runTask(controller_->acknowledgeReview("Checked in Nayax Core."));
            break;
        case Event::deadline:
            fire(event.length);
            break;
        case Event::reconnect:
            fire(PaymentController::kReconnectStep);
            break;
        case Event::hangUp:
            terminal().hangUp();
            ASSERT_TRUE(waitFor([&] { return !controller_->connected(); }));
            break;
        case Event::initialize:
            runTask(controller_->initialize());
            break;
        case Event::check:
            runTask(controller_->checkConnection());
            break;
        }
    }

    std::vector<QCoro::Task<>> running_;
};

TEST_P(PhaseTest, EventLeadsToTheNextPhase) {
    const Transition& transition = GetParam();
    reach(transition.from);
    if (HasFatalFailure()) {
        return;
    }
    happen(transition.event);
    if (HasFatalFailure()) {
        return;
    }
    ASSERT_TRUE(waitFor([&] {
        return controller_->state() == transition.to &&
               controller_->pendingTransaction().has_value() == transition.open;
    })) << memberName(controller_->state())
        << (controller_->pendingTransaction() ? " (open): " : ": ") << controller_->message();
    if (!transition.message.empty()) {
        EXPECT_EQ(controller_->message(), transition.message);
    }
    // Only a phase without an open payment, with the reader idle and ready, takes a new one.
    const bool payable = transition.to == PaymentState::ready ||
                         transition.to == PaymentState::declined ||
                         transition.to == PaymentState::cancelled;
    if (!payable || transition.open) {
        EXPECT_FALSE(controller_->canPay());
    }
}

const std::string kLost = "Payment terminal disconnected; any active payment must be reviewed.";
const std::string kReconnecting = "Payment terminal disconnected; reconnecting.";
const std::string kReaderRestarted = "Payment reader restarted; reconnecting.";
const std::string kRestartedDuringPayment =
    "Terminal restarted during a payment; its financial outcome needs review.";
const std::string kEndedUnexpectedly =
    "Terminal ended a payment unexpectedly; check its financial outcome.";
const std::string kApprovalMismatch =
    "Approval did not match the active payment amount or vending request.";
const std::string kUnexpectedActive = "Terminal reports an unexpected active payment.";

using P = PaymentState;
using E = Event;

std::vector<Transition> transitions() {
    return {
        // Payments off.
        {"DisabledInitialize", From::disabled, does(E::initialize), P::disabled, false},
        {"DisabledReaderCheck", From::disabled, does(E::check), P::disabled, false,
         "Reader check passed; payments remain disabled."},
        {"DisabledRequest", From::disabled, does(E::request), P::disabled, false},
        // The setup handshake.
        {"InitializingIdleWithSetup", From::initializing, sends(kIdleWithSetup), P::ready, false,
         kReadyText},
        {"InitializingDeadline", From::initializing,
         runsOut(PaymentController::kQibixxSetupDeadline), P::unavailable, false,
         "Payment terminal initialization timed out."},
        {"InitializingVend", From::initializing, sends(kVend), P::needsReview, true,
         kUnexpectedActive},
        {"InitializingRejected", From::initializing, sends("d,ERR,\"unknown\""), P::initializing,
         false, "Checking Nayax reader configuration."},
        // Ready for a payment.
        {"ReadyRequest", From::ready, does(E::request), P::waitingForCard, true},
        {"ReadyIdle", From::ready, sends(kIdle), P::ready, false, kReadyText},
        {"ReadyInit", From::ready, sends(kInit), P::disconnected, false, kReaderRestarted},
        {"ReadyResult", From::ready, sends(kApproval), P::needsReview, true,
         "Terminal reported a payment result without a matching request."},
        {"ReadyCommandStateOutOfTurn", From::ready, sends("d,ERR,\"cashless master is on\""),
         P::unavailable, false, "Unexpected terminal command state."},
        {"ReadyHangUp", From::ready, does(E::hangUp), P::disconnected, false, kReconnecting},
        {"ReadyComplete", From::ready, does(E::complete), P::ready, false, kReadyText},
        // Out of service for now.
        {"UnavailableInit", From::unavailable, sends(kInit), P::disconnected, false,
         kReaderRestarted},
        {"UnavailableVend", From::unavailable, sends(kVend), P::needsReview, true,
         kUnexpectedActive},
        {"UnavailableRequest", From::unavailable, does(E::request), P::unavailable, false},
        {"DisconnectedReconnect", From::disconnected, does(E::reconnect), P::ready, false,
         kReadyText},
        {"DisconnectedVend", From::disconnected, sends(kVend), P::needsReview, true,
         kUnexpectedActive},
        // Waiting for the card.
        {"WaitingVend", From::waitingForCard, sends(kVend), P::waitingForCard, true},
        {"WaitingDecline", From::waitingForCard, sends(kDecline), P::declined, true},
        {"WaitingApprovalWithoutVend", From::waitingForCard, sends(kApproval), P::needsReview, true,
         kApprovalMismatch},
        {"WaitingCancel", From::waitingForCard, does(E::cancel), P::cancelling, true},
        {"WaitingFail", From::waitingForCard, does(E::fail), P::cancelling, true},
        {"WaitingCardWait", From::waitingForCard, runsOut(kCardWait), P::cancelling, true},
        {"WaitingComplete", From::waitingForCard, does(E::complete), P::waitingForCard, true},
        {"WaitingInit", From::waitingForCard, sends(kInit), P::needsReview, true,
         kRestartedDuringPayment},
        {"WaitingHangUp", From::waitingForCard, does(E::hangUp), P::needsReview, true, kLost},
        {"VendingApproval", From::vending, sends(kApproval), P::approved, true},
        {"VendingOtherAmount", From::vending, sends("d,STATUS,RESULT,1,49.99"), P::needsReview,
         true, kApprovalMismatch},
        {"VendingIdle", From::vending, sends(kIdle), P::needsReview, true, kEndedUnexpectedly},
        // Approved, the photo being delivered.
        {"ApprovedComplete", From::approved, does(E::complete), P::completing, true},
        {"ApprovedFail", From::approved, does(E::fail), P::cancelling, true},
        {"ApprovedCancel", From::approved, does(E::cancel), P::cancelling, true},
        {"ApprovedDeliveryWindow", From::approved, runsOut(kDeliveryWindow), P::cancelling, true},
        {"ApprovedRepeatedApproval", From::approved, sends(kApproval), P::approved, true},
        {"ApprovedDecline", From::approved, sends(kDecline), P::needsReview, true,
         "Terminal changed an approved payment result; check its financial outcome."},
        {"ApprovedIdle", From::approved, sends(kIdle), P::needsReview, true, kEndedUnexpectedly},
        {"ApprovedInit", From::approved, sends(kInit), P::needsReview, true,
         kRestartedDuringPayment},
        // Settling.
        {"CompletingIdle", From::completing, sends(kIdle), P::ready, false, kReadyText},
        {"CompletingCancel", From::completing, does(E::cancel), P::completing, true},
        {"CompletingSettlement", From::completing, runsOut(kSettlement), P::needsReview, true,
         "Photo was delivered, but transaction completion was not confirmed."},
        {"CancellingIdleBeforeTheReaderReacted", From::cancelling, sends(kIdle), P::cancelling,
         true},
        {"CancellingDecline", From::cancelling, sends(kDecline), P::cancelling, true},
        {"CancellingSettlement", From::cancelling, runsOut(kSettlement), P::needsReview, true,
         "Cancellation was not confirmed; check the terminal transaction."},
        {"DeclinedIdle", From::declined, sends(kIdle), P::declined, false, kReadyText},
        {"DeclinedSettlement", From::declined, runsOut(kSettlement), P::needsReview, true,
         "Decline was received, but the terminal did not return to idle."},
        {"CancelledIdle", From::cancelled, sends(kIdle), P::cancelled, false, kReadyText},
        {"CancelledRequest", From::cancelled, does(E::request), P::waitingForCard, true},
        // Under review.
        {"ReviewIdle", From::needsReview, sends(kIdle), P::needsReview, true,
         kRestartedDuringPayment},
        {"ReviewRequest", From::needsReview, does(E::request), P::needsReview, true},
        {"ReviewCancel", From::needsReview, does(E::cancel), P::needsReview, true},
        {"ReviewHangUp", From::needsReview, does(E::hangUp), P::needsReview, true, kLost},
        {"ReviewAcknowledged", From::needsReview, does(E::acknowledge), P::ready, false},
    };
}

// Settings that ask for a simulated terminal are refused at the connect; an unfinished payment
// found at the start must stay under review all the same, or nothing would ever release it.
TEST_F(ControllerTest, SimulatedSettingsLeaveAnUnfinishedPaymentUnderReview) {
    PaymentTransaction unfinished;
    unfinished.id = "p1";
    unfinished.priceMinor = 5000;
    unfinished.productId = 1;
    unfinished.stage = PaymentJournalStage::approved;
    FilePaymentStore(folder()).append(unfinished);
    PaymentConfig config = PaymentConfig::defaults();
    config.enabled = false;
    config.simulation = true;
    open(config);
    ASSERT_EQ(controller_->state(), PaymentState::needsReview);
    runTask(controller_->initialize());
    EXPECT_EQ(controller_->state(), PaymentState::needsReview);
    EXPECT_EQ(controller_->message(),
              "An earlier payment did not finish safely; check the terminal/account before "
              "resolving it.");
    ASSERT_TRUE(controller_->pendingTransaction().has_value());
    EXPECT_EQ(controller_->pendingTransaction()->id, "p1");
    EXPECT_FALSE(controller_->connected());
}

INSTANTIATE_TEST_SUITE_P(Phases, PhaseTest, ::testing::ValuesIn(transitions()),
                         [](const ::testing::TestParamInfo<Transition>& info) {
                             return info.param.name;
                         });

} // namespace
} // namespace mivo::payments
