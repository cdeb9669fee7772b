/*
 * Runs a payment controller against a simulated card terminal and checks what each payment leaves
 * behind: the controller's state, its journal and the commands on the wire. A table of scripted
 * payments goes through one parameterized test, which plays the acts in order, waits for the final
 * state and then compares the results. Deadlines are run out by hand through timers_, which finds
 * them by their length. Further tests kill a booth process, or shut the controller down, and open
 * a new controller on the same folder, so that the journal must carry the payment across. An open
 * payment blocks the next one until it is settled or an operator resolves it.
 */
#include "app/payments/payment_controller_fixture_for_test.h"
#include "app/payments/wafer_payment_transport.h"
#include "platform/child_process.h"

#include <csignal>
#include <map>
#include <nlohmann/json.hpp>
#include <random>
#include <stdexcept>

namespace mivo::payments {
namespace {

using namespace controller_test;
using Scenario = Simulator::Scenario;
using Stage = PaymentJournalStage;
using Stages = std::vector<Stage>;

// These texts are compared word for word with the journal's reasons and the controller's message,
// so a new wording in the controller has to be carried over here.
constexpr char kGuestCancelled[] = "Payment cancelled by the guest.";
constexpr char kRestarted[] =
    "Terminal restarted during a payment; its financial outcome needs review.";

// The deadlines for the simulator's reader (maximum response time 30 s).
constexpr std::chrono::milliseconds kCardWait{45000};
// Equal to the reader's maximum response time; the rehearsal test further down gets 100 s from a
// reader that reports 100.
constexpr std::chrono::milliseconds kSettlement{30000};
// Starts with the approval and does not depend on the reader: it is the same 180 s in the
// rehearsal test. The three lengths must stay different, because a running timer is recognised by
// its length alone.
constexpr std::chrono::milliseconds kDeliveryWindow{180000};

// One thing the booth or the terminal does during a payment.
struct Act {
    // Three kinds read a further field: send reads line, fire reads deadline and awaitFor reads
    // state. The others ignore all three.
    enum Kind {
        request,  // requestPayment; waits until the vend request is on the wire
        cancel,   // cancelPayment
        complete, // completeDelivery, left running until the terminal confirms
        fail,     // failDelivery, left running until the terminal confirms
        fire,     // the deadline of this length runs out
        send,     // the terminal sends this line
        awaitFor, // waits until the controller is in this state
    };
    Kind kind;
    // Without the closing CR LF, which sendAndDeliver adds itself when it looks for the bytes that
    // arrived.
    std::string line{};
    std::chrono::milliseconds deadline{0};
    PaymentState state = PaymentState::ready;
};

// For the kinds that need no argument; the other three have a helper each that fills in the
// matching field.
Act does(Act::Kind kind) {
    return Act{kind};
}
Act fires(std::chrono::milliseconds deadline) {
    return Act{Act::fire, {}, deadline};
}
Act sends(std::string line) {
    return Act{Act::send, std::move(line)};
}
Act awaits(PaymentState state) {
    return Act{Act::awaitFor, {}, {}, state};
}

// The part of a journal record that the cases compare. Ids, prices and print details are left out,
// so an expected journal can be written down beforehand.
struct JournalLine {
    Stage stage;
    std::optional<std::string> reason{};
    // Compares the optional too: a record without a reason differs from one whose reason is an
    // empty string.
    bool operator==(const JournalLine&) const = default;
};

// GoogleTest finds this by argument-dependent lookup and uses it to print both journals when a
// comparison fails. A record without a reason shows as "-".
void PrintTo(const JournalLine& line, std::ostream* out) {
    *out << memberName(line.stage) << " " << line.reason.value_or("-");
}

// One script with everything expected of it. The journal and the commands are complete lists in
// order, so an extra record or command fails the case just as a lacking one does.
struct PaymentCase {
    // Becomes the last part of the test's name, so it must be unique and made of letters, digits
    // or underscores. The wafer cases are also looked up by it.
    std::string name;
    Scenario scenario;
    std::vector<Act> acts;
    // Settles one more expectation: needsReview means that the transaction must still be open at
    // the end, any other state that it must be closed.
    PaymentState finalState;
    // Independent of the final state. A payment that was approved and then reversed after a failed
    // delivery gave true, although it ends as cancelled.
    bool approved; // what requestPayment gave
    std::vector<JournalLine> journal;
    std::vector<std::string> commands; // the payment commands the terminal received, in order
    // The default holds for declined and cancelled payments as well; the cases that end in review
    // name their own text.
    std::string message = kReadyText;
    // The terminal's adapter: Qibixx lines, or the Waferstar adapter's MDB commands, which the
    // controller's lines become on the way.
    Simulator::Dialect dialect = Simulator::Dialect::qibixx;
};

// The payment commands among what the terminal received (the status polls and the setup left
// out): the Qibixx vend lines, or the MDB VEND commands (first byte 13).
Commands paymentCommands(const Simulator& terminal) {
    Commands commands;
    for (const std::string& command : terminal.received()) {
        // The prefixes also take in the negative forms, "D,REQ,-1" and "D,END,-1". The space after
        // 13 makes it a whole first byte.
        if (command.starts_with("D,REQ") || command.starts_with("D,END") ||
            command.starts_with("13 ")) {
            commands.push_back(command);
        }
    }
    return commands;
}

// Adds to the controller fixture the two helpers that the scripted payments need; the tests
// further down use the plain fixture.
class PaymentFlowTest : public ControllerTest, public ::testing::WithParamInterface<PaymentCase> {
  protected:
    // Sends the line and waits until the port has delivered it, so that the controller has
    // queued its handling before whatever the test does next.
    void sendAndDeliver(Simulator& terminal, const std::string& line) {
        const QByteArray bytes = QByteArray::fromStdString(line + "\r\n");
        // The same line can occur twice in one payment, so its mere presence proves nothing.
        // VendSuccessNeverConfirmed sends the approval twice: the second call starts from a count
        // of 1 and waits for 2.
        const qsizetype before = serial_->delivered().count(bytes);
        terminal.sendLine(line);
        ASSERT_TRUE(waitFor([&] { return serial_->delivered().count(bytes) > before; }));
    }
    // Reads the journal back through the store, so the comparison covers what was recorded and not
    // what the controller holds in memory.
    std::vector<JournalLine> journal() const {
        std::vector<JournalLine> lines;
        for (const PaymentTransaction& record : controller_->store().loadJournal()) {
            lines.push_back({record.stage, record.reason});
        }
        return lines;
    }
};

// The acts play while the payment's coroutines are still suspended, so a script can put an event
// between any two steps of the controller.
TEST_P(PaymentFlowTest, StatesAndJournalFollowTheTerminal) {
    const PaymentCase& flow = GetParam();
    // Must come first: it provides the simulator taken from simulators_ next, and it brings the
    // controller to readiness before the scenario changes how the terminal behaves.
    readyOn(flow.dialect);
    Simulator& terminal = simulators_.front();
    terminal.setScenario(flow.scenario);

    // Empty until the request act. The task is kept and not awaited there, since it finishes only
    // with the payment's result, which later acts bring about.
    std::optional<QCoro::Task<bool>> payment;
    // Holds the deliveries that are still waiting for the terminal. Awaiting one on the spot would
    // block the script before it reached the idle line or the deadline that ends the wait.
    std::vector<QCoro::Task<>> settling;
    for (const Act& act : flow.acts) {
        switch (act.kind) {
        case Act::request:
            payment.emplace(controller_->requestPayment());
            // Without this wait a following cancel or terminal line could overtake the vend
            // request. Any payment command will do as proof, because each script makes one request
            // and starts with it.
            ASSERT_TRUE(waitFor([&] { return !paymentCommands(terminal).empty(); }));
            break;
        case Act::cancel:
            // Run to its end here, unlike the two deliveries below: the cancel returns before the
            // terminal has confirmed it. CancelNeverConfirmed depends on that, as its idle line
            // and its deadline come after this act.
            runTask(controller_->cancelPayment());
            break;
        case Act::complete:
            settling.push_back(controller_->completeDelivery("photo-1"));
            break;
        case Act::fail:
            settling.push_back(controller_->failDelivery());
            break;
        case Act::fire:
            // The deadline may not have started when the script gets here; the delivery window,
            // for one, starts with the approval. Waiting for it first makes sure that there is a
            // timer to fire.
            ASSERT_TRUE(waitFor([&] { return timerRuns(act.deadline); })) << act.deadline.count();
            timers_->fire(act.deadline);
            break;
        case Act::send:
            sendAndDeliver(terminal, act.line);
            break;
        // Lets the controller catch up before the next act. In ApprovedAndDelivered the delivery
        // would otherwise be completed before the approval came in and be refused.
        case Act::awaitFor:
            ASSERT_TRUE(waitForState(act.state))
                << memberName(controller_->state()) << ": " << controller_->message();
            break;
        }
    }
    // Review is the one final state that keeps its transaction open.
    const bool staysOpen = flow.finalState == PaymentState::needsReview;
    // State and transaction are tested in one condition, so the journal is read only after both
    // have reached their end.
    ASSERT_TRUE(waitFor([&] {
        return controller_->state() == flow.finalState &&
               controller_->pendingTransaction().has_value() == staysOpen;
    })) << memberName(controller_->state())
        << ": " << controller_->message();
    // Guards the dereference below against a script without a request act.
    ASSERT_TRUE(payment.has_value());
    // Awaited after the final state on purpose: by then the result is decided, whether the payment
    // was approved early on or refused at the end. The task can be moved but not copied.
    EXPECT_EQ(runTask(std::move(*payment)), flow.approved);
    // Collects the deliveries started by the script, so that none is still suspended when the
    // fixture is torn down.
    for (QCoro::Task<>& task : settling) {
        runTask(std::move(task));
    }
    EXPECT_EQ(journal(), flow.journal);
    // The terminal reads on a thread of its own: the last line written may still be on its way.
    waitFor([&] { return paymentCommands(terminal) == flow.commands; });
    // Repeats the comparison of the wait above, whose result is ignored, so that a timeout prints
    // both command lists instead of a bare false.
    EXPECT_EQ(paymentCommands(terminal), flow.commands);
    EXPECT_EQ(controller_->message(), flow.message);
    const bool open = controller_->pendingTransaction().has_value();
    EXPECT_EQ(open, flow.finalState == PaymentState::needsReview);
    // A declined or cancelled payment leaves the booth free to take the next one; an open
    // transaction alone stands in the way.
    EXPECT_EQ(controller_->canPay(), !open);
}

// The price and the item number. The wafer adapter turns the same request into kVendRequest.
const std::string kRequest = "D,REQ,50.00,1";
// Appended to a status line, as in "d,STATUS,VEND" + kSetup. SetupThatNoLongerTakesThePrice sends
// the same fields with 12 in place of 13, and the controller then objects that funds cannot be
// restored.
const std::string kSetup = ",#,3,1203,1,2,30,13,1";
// The MDB commands of one vend of 50.00 (5000 in the reader's units) for item 1.
const std::string kVendRequest = "13 00 13 88 00 01";
const std::string kVendCancel = "13 01";
// Repeats the item number of the request, 00 01.
const std::string kVendSuccess = "13 02 00 01";
const std::string kVendFailure = "13 03";
const std::string kSessionComplete = "13 04";
constexpr Simulator::Dialect kWafer = Simulator::Dialect::wafer;

// The ordinary endings of a payment, which the controller must bring about alike over either
// adapter.
std::vector<PaymentCase> ordinaryEndings() {
    // The command that undoes a payment depends on how far it got. Before approval the controller
    // withdraws the request with "D,REQ,-1" and the journal ends in cancelled; after approval it
    // reverses the vend with "D,END,-1" and the journal ends in reverted. Both are preceded by a
    // revertRequested record, whose reason the closing record repeats. A deadline that runs out
    // takes the same way as the guest's cancel or a failed delivery, with a reason of its own.
    return {
        PaymentCase{"ApprovedAndDelivered",
                    Scenario::approve,
                    {does(Act::request), awaits(PaymentState::approved), does(Act::complete)},
                    PaymentState::ready,
                    true,
                    {{Stage::requesting},
                     {Stage::approved},
                     {Stage::completeRequested},
                     {Stage::completed}},
                    {kRequest, "D,END"}},
        PaymentCase{"Declined",
                    Scenario::decline,
                    {does(Act::request)},
                    PaymentState::declined,
                    false,
                    {{Stage::requesting}, {Stage::declined}},
                    {kRequest}},
        PaymentCase{"CancelledByTheGuest",
                    Scenario::waitForCard,
                    {does(Act::request), does(Act::cancel)},
                    PaymentState::cancelled,
                    false,
                    {{Stage::requesting},
                     {Stage::revertRequested, kGuestCancelled},
                     {Stage::cancelled, kGuestCancelled}},
                    {kRequest, "D,REQ,-1"}},
        PaymentCase{"NoCardWithinTheCardWait",
                    Scenario::waitForCard,
                    {does(Act::request), fires(kCardWait)},
                    PaymentState::cancelled,
                    false,
                    {{Stage::requesting},
                     {Stage::revertRequested, "Payment timed out before approval."},
                     {Stage::cancelled, "Payment timed out before approval."}},
                    {kRequest, "D,REQ,-1"}},
        PaymentCase{"DeliveryFailedIsReversed",
                    Scenario::approve,
                    {does(Act::request), awaits(PaymentState::approved), does(Act::fail)},
                    PaymentState::cancelled,
                    true,
                    {{Stage::requesting},
                     {Stage::approved},
                     {Stage::revertRequested, "Photo delivery failed; reversal requested."},
                     {Stage::reverted, "Photo delivery failed; reversal requested."}},
                    {kRequest, "D,END,-1"}},
        PaymentCase{"DeliveryWindowRunsOut",
                    Scenario::approve,
                    {does(Act::request), awaits(PaymentState::approved), fires(kDeliveryWindow)},
                    PaymentState::cancelled,
                    true,
                    {{Stage::requesting},
                     {Stage::approved},
                     {Stage::revertRequested,
                      "Photo delivery exceeded its payment time limit; reversal requested."},
                     {Stage::reverted,
                      "Photo delivery exceeded its payment time limit; reversal requested."}},
                    {kRequest, "D,END,-1"}}};
}

// Faults that the Qibixx lines stage directly.
std::vector<PaymentCase> qibixxFaults() {
    // Small differences decide a case. An idle line after a cancel opens the review at once if
    // VEND was seen before it; without VEND it settles nothing, and the review waits for the 30 s
    // deadline. An approval for 49.99 does not match the 50.00 asked for, and one for 50.00 is
    // refused too if no VEND came first. A repeated approval of the right amount is accepted
    // without a second record, while a decline after approval is not.
    return {
        PaymentCase{
            "ApprovalAfterTheGuestCancelled",
            Scenario::timeOut,
            {does(Act::request), sends("d,STATUS,VEND"), does(Act::cancel),
             sends("d,STATUS,RESULT,1,50.00"), awaits(PaymentState::cancelling),
             sends("d,STATUS,IDLE")},
            PaymentState::cancelled,
            false,
            {{Stage::requesting},
             {Stage::revertRequested, kGuestCancelled},
             {Stage::approved, kGuestCancelled},
             {Stage::revertRequested, "Approval arrived after cancellation; reversal requested."},
             {Stage::reverted, "Approval arrived after cancellation; reversal requested."}},
            {kRequest, "D,REQ,-1", "D,END,-1"}},
        PaymentCase{
            "CancelNeverConfirmed",
            Scenario::timeOut,
            {does(Act::request), does(Act::cancel), sends("d,STATUS,IDLE"), fires(kSettlement)},
            PaymentState::needsReview,
            false,
            {{Stage::requesting},
             {Stage::revertRequested, kGuestCancelled},
             {Stage::unresolved,
              "Cancellation was not confirmed; check the terminal transaction."}},
            {kRequest, "D,REQ,-1"},
            "Cancellation was not confirmed; check the terminal transaction."},
        PaymentCase{
            "IdleAfterTheCardWithoutConfirmingTheCancel",
            Scenario::timeOut,
            {does(Act::request), sends("d,STATUS,VEND"), does(Act::cancel), sends("d,STATUS,IDLE")},
            PaymentState::needsReview,
            false,
            {{Stage::requesting},
             {Stage::revertRequested, kGuestCancelled},
             {Stage::unresolved, "Terminal became idle without confirming payment cancellation."}},
            {kRequest, "D,REQ,-1"},
            "Terminal became idle without confirming payment cancellation."},
        PaymentCase{"ReaderRestartsWhileApproved",
                    Scenario::approve,
                    {does(Act::request), awaits(PaymentState::approved), sends("d,STATUS,INIT")},
                    PaymentState::needsReview,
                    true,
                    {{Stage::requesting}, {Stage::approved}, {Stage::unresolved, kRestarted}},
                    {kRequest},
                    kRestarted},
        PaymentCase{"IdleWhileApproved",
                    Scenario::approve,
                    {does(Act::request), awaits(PaymentState::approved), sends("d,STATUS,IDLE")},
                    PaymentState::needsReview,
                    true,
                    {{Stage::requesting},
                     {Stage::approved},
                     {Stage::unresolved,
                      "Terminal ended a payment unexpectedly; check its financial outcome."}},
                    {kRequest},
                    "Terminal ended a payment unexpectedly; check its financial outcome."},
        PaymentCase{"ApprovalForAnotherAmount",
                    Scenario::waitForCard,
                    {does(Act::request), awaits(PaymentState::waitingForCard),
                     sends("d,STATUS,RESULT,1,49.99")},
                    PaymentState::needsReview,
                    false,
                    {{Stage::requesting},
                     {Stage::unresolved,
                      "Approval did not match the active payment amount or vending request."}},
                    {kRequest},
                    "Approval did not match the active payment amount or vending request."},
        PaymentCase{"ApprovalWithoutVend",
                    Scenario::timeOut,
                    {does(Act::request), sends("d,STATUS,RESULT,1,50.00")},
                    PaymentState::needsReview,
                    false,
                    {{Stage::requesting},
                     {Stage::unresolved,
                      "Approval did not match the active payment amount or vending request."}},
                    {kRequest},
                    "Approval did not match the active payment amount or vending request."},
        PaymentCase{
            "DeclineAfterApproval",
            Scenario::approve,
            {does(Act::request), awaits(PaymentState::approved), sends("d,STATUS,RESULT,-1")},
            PaymentState::needsReview,
            true,
            {{Stage::requesting},
             {Stage::approved},
             {Stage::unresolved,
              "Terminal changed an approved payment result; check its financial outcome."}},
            {kRequest},
            "Terminal changed an approved payment result; check its financial outcome."},
        PaymentCase{"StatusAnswersCarryTheSetupThroughoutThePayment",
                    Scenario::timeOut,
                    {does(Act::request), sends("d,STATUS,VEND" + kSetup),
                     sends("d,STATUS,RESULT,1,50.00"), awaits(PaymentState::approved),
                     does(Act::complete), awaits(PaymentState::completing),
                     sends("d,STATUS,IDLE" + kSetup)},
                    PaymentState::ready,
                    true,
                    {{Stage::requesting},
                     {Stage::approved},
                     {Stage::completeRequested},
                     {Stage::completed}},
                    {kRequest, "D,END"}},
        PaymentCase{"SetupThatNoLongerTakesThePrice",
                    Scenario::waitForCard,
                    {does(Act::request), sends("d,STATUS,VEND,#,3,1203,1,2,30,12,1")},
                    PaymentState::needsReview,
                    false,
                    {{Stage::requesting},
                     {Stage::unresolved,
                      "Terminal must support restoring funds when photo delivery fails."}},
                    {kRequest},
                    "Terminal must support restoring funds when photo delivery fails."},
        PaymentCase{"VendSuccessNeverConfirmed",
                    Scenario::timeOut,
                    {does(Act::request), sends("d,STATUS,VEND"), sends("d,STATUS,RESULT,1,50.00"),
                     awaits(PaymentState::approved), sends("d,STATUS,RESULT,1,50.00"),
                     does(Act::complete), awaits(PaymentState::completing), fires(kSettlement)},
                    PaymentState::needsReview,
                    true,
                    {{Stage::requesting},
                     {Stage::approved},
                     {Stage::completeRequested},
                     {Stage::unresolved,
                      "Photo was delivered, but transaction completion was not confirmed."}},
                    {kRequest, "D,END"},
                    "Photo was delivered, but transaction completion was not confirmed."}};
}

// The ordinary endings through the Waferstar adapter: the same states and journal, with the MDB
// commands that the controller's lines become. Vend success, vend failure and the cancel's
// decline are followed by SESSION COMPLETE, whose END SESSION is the idle that settles them.
std::vector<PaymentCase> waferEndings() {
    // Each controller line has its counterpart: "D,REQ,50.00,1" becomes the vend request,
    // "D,REQ,-1" the cancel, "D,END" the success and "D,END,-1" the failure. The session's end has
    // no line of its own and is added by the adapter.
    const std::map<std::string, Commands> wire{
        {"ApprovedAndDelivered", {kVendRequest, kVendSuccess, kSessionComplete}},
        {"Declined", {kVendRequest, kSessionComplete}},
        {"CancelledByTheGuest", {kVendRequest, kVendCancel, kSessionComplete}},
        {"NoCardWithinTheCardWait", {kVendRequest, kVendCancel, kSessionComplete}},
        {"DeliveryFailedIsReversed", {kVendRequest, kVendFailure, kSessionComplete}},
        {"DeliveryWindowRunsOut", {kVendRequest, kVendFailure, kSessionComplete}},
    };
    std::vector<PaymentCase> cases;
    // Taken by value, because each case is changed before it goes into the new list. States,
    // journal, results and messages stay as they are.
    for (PaymentCase flow : ordinaryEndings()) {
        // Must come before the name gets its prefix, since the map's keys are the plain names.
        // at() throws for a name without an entry instead of running the case with an empty list.
        flow.commands = wire.at(flow.name);
        flow.name = "Wafer" + flow.name;
        flow.dialect = kWafer;
        cases.push_back(std::move(flow));
    }
    // Ends as declined, not cancelled, and without a revertRequested record: the controller asked
    // for no cancel and just hears that the vend was refused. On the wire it looks the same as the
    // guest's cancel at the booth.
    cases.push_back(
        // The guest presses cancel at the reader: the adapter cancels the vend for it.
        PaymentCase{"WaferCancelledAtTheReader",
                    Scenario::cancel,
                    {does(Act::request)},
                    PaymentState::declined,
                    false,
                    {{Stage::requesting}, {Stage::declined}},
                    {kVendRequest, kVendCancel, kSessionComplete},
                    kReadyText,
                    kWafer});
    return cases;
}

std::vector<PaymentCase> allFlows() {
    std::vector<PaymentCase> flows = ordinaryEndings();
    // The braces build a temporary list with copies of both vectors, which the loop keeps alive
    // until it ends.
    for (const std::vector<PaymentCase>& more : {qibixxFaults(), waferEndings()}) {
        flows.insert(flows.end(), more.begin(), more.end());
    }
    return flows;
}

INSTANTIATE_TEST_SUITE_P(Flows, PaymentFlowTest, ::testing::ValuesIn(allFlows()),
                         [](const ::testing::TestParamInfo<PaymentCase>& info) {
                             // Gives names such as
                             // Flows/PaymentFlowTest.StatesAndJournalFollowTheTerminal/Declined,
                             // so a single payment can be picked with a test filter.
                             return info.param.name;
                         });

// Does the work of the parameterized fixture's journal() for the tests that run on the plain
// fixture.
std::vector<JournalLine> journalOf(const FilePaymentStore& store) {
    std::vector<JournalLine> lines;
    for (const PaymentTransaction& record : store.loadJournal()) {
        lines.push_back({record.stage, record.reason});
    }
    return lines;
}

// The payment approved by a process that is then killed: the restarted booth finds it open,
// never settles it by itself, and releases it only at the operator's word with the reader idle.
TEST_F(ControllerTest, PaymentApprovedWhenKilledIsUnderReviewAfterRestart) {
    Simulator& terminal = simulator();
    platform::ChildProcessOptions options;
    options.program = PAYMENT_KILL_CHILD;
    // The child gets the journal folder and the terminal path that the controller opened below
    // uses too, so this test sees exactly what the killed process left there.
    options.arguments = {folder().string(), terminal.ttyPath()};
    options.stderrMode = platform::StreamMode::inherit;
    platform::ChildProcess booth(options);
    // Holds the kill back until the child has reported the approval. A bounded wait keeps a child
    // that hangs from blocking the test.
    ASSERT_EQ(
        booth.readLine(platform::ChildProcess::Stream::stdoutStream, std::chrono::seconds(60)),
        "approved");
    const platform::ExitStatus status = booth.kill();
    // Shows that the signal ended the child; had it finished by itself, it might have closed the
    // payment in an orderly way.
    EXPECT_EQ(status.kind, platform::ExitStatus::Kind::signalled);
    EXPECT_EQ(status.value, SIGKILL);
    // The terminal's record goes on across the restart. This index separates the child's commands
    // from those of the controller opened next.
    const std::size_t before = terminal.received().size();

    open(liveConfig(PaymentAdapter::qibixx, terminal.ttyPath()));
    // Review is set by opening alone, before any contact with the reader, so it comes from the
    // journal.
    EXPECT_EQ(controller_->state(), PaymentState::needsReview);
    EXPECT_EQ(controller_->message(), "An earlier payment did not finish safely; check the "
                                      "terminal/account before resolving it.");
    ASSERT_TRUE(controller_->pendingTransaction().has_value());
    // Opening adds no record: the last stage is still the one the killed process wrote, as the
    // full journal at the end confirms.
    EXPECT_EQ(controller_->pendingTransaction()->stage, Stage::approved);
    EXPECT_FALSE(controller_->canPay());
    // Refused with false and not with an exception, like a payment that was not approved.
    EXPECT_EQ(runTask(controller_->requestPayment()), false);

    // Reconnected without a handshake: the reader still reports the card session.
    runTask(controller_->initialize());
    EXPECT_TRUE(controller_->connected());
    ASSERT_TRUE(waitFor([&] { return serial_->delivered().contains("d,STATUS,VEND,#"); }));
    EXPECT_FALSE(controller_->readerIdle());
    // Being connected is not enough. While the card session is open its outcome can still change,
    // so the review stays closed to the operator.
    EXPECT_EQ(errorOf(controller_->acknowledgeReview()),
              "Terminal must be connected and idle before review can be resolved.");

    terminal.endSession();
    ASSERT_TRUE(waitFor([&] { return controller_->readerIdle(); }));
    // An idle reader makes the release possible but does not bring it about.
    EXPECT_EQ(controller_->state(), PaymentState::needsReview);
    // A reason of blanks counts as none. The accepted one below goes into the journal without its
    // surrounding spaces.
    EXPECT_EQ(errorOf(controller_->acknowledgeReview(" \t ")),
              "A review resolution reason is required.");
    runTask(controller_->acknowledgeReview("  Refunded in Nayax Core.  "));
    EXPECT_EQ(controller_->state(), PaymentState::ready);
    EXPECT_TRUE(controller_->canPay());
    EXPECT_EQ(journalOf(controller_->store()),
              (std::vector<JournalLine>{{Stage::requesting},
                                        {Stage::approved},
                                        {Stage::resolved, "Refunded in Nayax Core."}}));
    // The restarted booth asked only for the status: nothing was charged or settled again.
    const Commands all = terminal.received();
    for (auto command = all.begin() + static_cast<long>(before); command != all.end(); ++command) {
        EXPECT_EQ(*command, "D,STATUS");
    }
    // With no review left to resolve, the call fails with the same text, although the reader is
    // connected and idle.
    EXPECT_EQ(errorOf(controller_->acknowledgeReview()),
              "Terminal must be connected and idle before review can be resolved.");
}

// Booths killed at random moments of back-to-back payments: every command on the wire follows
// its journal line, no payment closes twice, and each restart finds what the killed booth left.
TEST_F(ControllerTest, BoothsKilledAtRandomMomentsLeaveAJournalToTrust) {
    constexpr int kKills = 8;
    Simulator& terminal = simulator();
    const PaymentConfig config = liveConfig(PaymentAdapter::qibixx, terminal.ttyPath());
    // The fixed seed repeats the same sequence of line counts on every run with the same library.
    // The exact moment of each kill still varies with the scheduling of the two processes.
    std::mt19937 random(20261219);
    std::uniform_int_distribution<int> progress(1, 6);
    // Counts the restarts that found an open payment, to be compared with the resolved records in
    // the journal at the end.
    int resolved = 0;
    for (int kill = 0; kill < kKills; ++kill) {
        platform::ChildProcessOptions options;
        options.program = PAYMENT_KILL_CHILD;
        options.arguments = {folder().string(), terminal.ttyPath(), "loop"};
        options.stderrMode = platform::StreamMode::inherit;
        platform::ChildProcess booth(options);
        for (int line = progress(random); line > 0; --line) {
            const std::optional<std::string> said = booth.readLine(
                platform::ChildProcess::Stream::stdoutStream, std::chrono::seconds(60));
            // An empty optional equals neither word, so a child that ends or stays silent fails
            // here and is reported as "(nothing)".
            ASSERT_TRUE(said == "approved" || said == "delivered") << said.value_or("(nothing)");
        }
        booth.kill();

        open(config);
        // Both branches are valid: the kill may fall inside a payment or between two. An open
        // payment must be released here, or the next child could not start one.
        if (controller_->pendingTransaction()) {
            ASSERT_EQ(controller_->state(), PaymentState::needsReview) << kill;
            // The order follows what the release demands. The controller connects and hears the
            // reader's setup, the session left by the killed booth is closed, and only with the
            // reader idle can the review be acknowledged.
            runTask(controller_->initialize());
            ASSERT_TRUE(waitFor([&] { return controller_->setup().has_value(); }));
            terminal.endSession();
            ASSERT_TRUE(waitFor([&] { return controller_->readerIdle(); }));
            runTask(controller_->acknowledgeReview("Checked in Nayax Core."));
            ++resolved;
        } else {
            // A journal without an open payment leaves the controller just opened and not yet
            // connected.
            EXPECT_EQ(controller_->state(), PaymentState::disconnected) << kill;
        }
        // Closed and destroyed before the next round, whose child works on the same folder and
        // terminal path.
        runTask(controller_->shutdown());
        controller_.reset();
    }

    std::map<std::string, Stages> byId;
    int requesting = 0;
    int completeRequested = 0;
    for (const PaymentTransaction& record : FilePaymentStore(folder()).loadJournal()) {
        // The journal holds the payments of all rounds one after another. Grouping by id keeps the
        // file's order within each payment, which the check below relies on.
        byId[record.id].push_back(record.stage);
        requesting += record.stage == Stage::requesting ? 1 : 0;
        completeRequested += record.stage == Stage::completeRequested ? 1 : 0;
    }
    // The path of an undisturbed payment. A killed one may stop anywhere on it but may not leave
    // it.
    const Stages delivered{Stage::requesting, Stage::approved, Stage::completeRequested,
                           Stage::completed};
    int resolutions = 0;
    for (const auto& [id, stages] : byId) {
        // What the booth got through before the kill, and, if it stopped early, the release.
        Stages done = stages;
        if (done.back() == Stage::resolved) {
            done.pop_back();
            ++resolutions;
        }
        // A payment with nothing but a resolved record would be empty by now, and an empty list
        // would pass the next check unnoticed.
        ASSERT_FALSE(done.empty()) << id;
        // What is left must be a beginning of the delivered path: requesting and approved passes,
        // requesting followed by completed does not.
        EXPECT_TRUE(std::equal(done.begin(), done.end(), delivered.begin()) &&
                    done.size() <= delivered.size())
            << id;
        // However a payment was interrupted, it must be closed by the end, either by its own
        // completion or by the operator's release.
        EXPECT_TRUE(stages.back() == Stage::completed || stages.back() == Stage::resolved) << id;
    }
    // One release for each open payment found; more would mean a payment was resolved twice, fewer
    // that a release was not recorded.
    EXPECT_EQ(resolutions, resolved);
    RecordProperty("killsLeavingAPaymentOpen", resolved);
    // A command goes out only after its journal line: a kill may fall between the two.
    const Commands commands = terminal.received();
    const auto count = [&](const std::function<bool(const std::string&)>& match) {
        return static_cast<int>(std::count_if(commands.begin(), commands.end(), match));
    };
    // The 5 is the first digit of the price and keeps cancels, "D,REQ,-1", out of the count.
    const int requests =
        count([](const std::string& command) { return command.starts_with("D,REQ,5"); });
    // Compared as a whole, so that the reversal "D,END,-1" is not counted as a completion.
    const int ends = count([](const std::string& command) { return command == "D,END"; });
    // More requests than records would mean that one went out without its journal line.
    EXPECT_LE(requests, requesting);
    // Each of the 8 kills can cost at most one command whose line was already written. With 20
    // requesting records, for example, 12 to 20 requests are accepted; the same bounds hold for
    // the completions below.
    EXPECT_GE(requests, requesting - kKills);
    EXPECT_LE(ends, completeRequested);
    EXPECT_GE(ends, completeRequested - kKills);
    // A restart leaves the decision to the operator, so no interrupted payment may have been
    // reversed automatically.
    EXPECT_EQ(count([](const std::string& command) { return command == "D,END,-1"; }), 0);
}

// The rehearsal's vends are decided by hand through the command file, so the card wait is long
// whatever the reader reports; every settlement still waits only the reader's response time.
TEST_F(ControllerTest, RehearsalWaitsLongForTheCardButSettlesInTheReadersTime) {
    using std::chrono::milliseconds;
    // Set before open(), so that the rehearsal's reader reports it; the setup is checked for it
    // below. It differs from the usual 30 s, so the two kinds of deadline can be told apart.
    rehearsalReaderResponseTime_ = std::chrono::seconds{100};
    // Creates the marker as an empty file before the controller opens on this folder.
    std::ofstream(folder() / kRehearsalMarkerFileName) << "";
    open();
    runTask(controller_->updateConfig(controller_->config().copyWith(kRehearsalPort, true)));
    ASSERT_EQ(controller_->state(), PaymentState::ready) << controller_->message();
    ASSERT_EQ(controller_->setup()->maxResponseSeconds, 100);
    const std::filesystem::path rehearsal = *controller_->rehearsalDirectory();

    // What the outside tool does: decide the vend that the status file shows as waiting.
    const auto decide = [&](const std::string& action) {
        const nlohmann::json status = nlohmann::json::parse(fileText(rehearsal / "status.json"));
        // Reading the status first also yields the two ids that the command must repeat, which tie
        // the decision to this very vend.
        ASSERT_EQ(status["phase"], "waiting_for_card");
        const nlohmann::json command{{"action", action},
                                     {"id", "tool-" + action},
                                     {"instanceId", status["instanceId"]},
                                     {"requestId", status["requestId"]}};
        // Written under another name and then renamed, so that a poll finds either no command or a
        // whole one. The temporary stream is closed at the end of this statement, before the
        // rename.
        std::ofstream(rehearsal / "command.part") << command.dump();
        std::filesystem::rename(rehearsal / "command.part", rehearsal / "command.json");
        // The poll runs on the same hand-fired timers, so without this the command would lie there
        // unread. The file's disappearance shows that it was picked up.
        timers_->fire(WaferRehearsalTransport::kPollInterval);
        ASSERT_TRUE(waitFor([&] { return !std::filesystem::exists(rehearsal / "command.json"); }));
    };
    // The controller's deadlines started since `from` (the adapter's reply waits and the
    // rehearsal's command poll left out).
    const auto deadlinesSince = [&](std::size_t from) {
        const std::vector<milliseconds> started = timers_->startedIntervals();
        std::vector<milliseconds> deadlines;
        // The list of started intervals grows over the whole test; starting at from leaves out
        // those of earlier endings.
        for (auto interval = started.begin() + static_cast<long>(from); interval != started.end();
             ++interval) {
            if (*interval != WaferPaymentTransport::kReplyWait &&
                *interval != WaferRehearsalTransport::kPollInterval) {
                deadlines.push_back(*interval);
            }
        }
        return deadlines;
    };
    constexpr milliseconds kRehearsalCardWait{600000};
    constexpr milliseconds kReaderSettlement{100000};

    enum class Then { complete, fail, cancel, nothing }; // what the booth does after the decision
    // One way a rehearsed payment can go, with the deadlines it must start, in the order they
    // start.
    struct Ending {
        const char* name;
        const char* decision; // the tool's decision, or none
        Then booth;
        PaymentState finalState;
        std::vector<milliseconds> deadlines;
    };
    // The card wait comes first in each. An approval starts the delivery window, and completing or
    // failing the delivery starts the wait for settlement. A decline skips the window but still
    // waits for the reader to become idle.
    const Ending endings[] = {
        {"delivered",
         "approve",
         Then::complete,
         PaymentState::ready,
         {kRehearsalCardWait, kDeliveryWindow, kReaderSettlement}},
        {"reversed",
         "approve",
         Then::fail,
         PaymentState::cancelled,
         {kRehearsalCardWait, kDeliveryWindow, kReaderSettlement}},
        {"declined",
         "decline",
         Then::nothing,
         PaymentState::declined,
         {kRehearsalCardWait, kReaderSettlement}},
        // The cancel waits for the reader's decline, and the decline for its idle.
        {"cancelled",
         nullptr,
         Then::cancel,
         PaymentState::cancelled,
         {kRehearsalCardWait, kReaderSettlement, kReaderSettlement}},
    };
    for (const Ending& ending : endings) {
        SCOPED_TRACE(ending.name);
        const std::size_t before = timers_->startedIntervals().size();
        QCoro::Task<bool> paying = controller_->requestPayment();
        // The card wait starts with the vend, so from here on there is something to decide or
        // cancel.
        ASSERT_TRUE(waitFor([&] { return timerRuns(kRehearsalCardWait); }));
        if (ending.decision) {
            decide(ending.decision);
        }
        switch (ending.booth) {
        case Then::complete:
            // The approval is awaited first, because a delivery can be completed only for an
            // approved payment.
            EXPECT_TRUE(runTask(std::move(paying)));
            runTask(controller_->completeDelivery("photo-1"));
            break;
        case Then::fail:
            EXPECT_TRUE(runTask(std::move(paying)));
            runTask(controller_->failDelivery());
            break;
        case Then::cancel:
            // Here the order is reversed: nobody decides this vend, so awaiting the payment before
            // the cancel would leave it waiting.
            runTask(controller_->cancelPayment());
            EXPECT_FALSE(runTask(std::move(paying)));
            break;
        case Then::nothing:
            EXPECT_FALSE(runTask(std::move(paying)));
            break;
        }
        ASSERT_TRUE(waitFor([&] {
            return controller_->state() == ending.finalState && !controller_->pendingTransaction();
        })) << memberName(controller_->state())
            << ": " << controller_->message();
        // Compares order and number as well, so a deadline started twice or left out is noticed.
        EXPECT_EQ(deadlinesSince(before), ending.deadlines);
        // A deadline left running could run out during the next payment and would also satisfy its
        // wait for a timer of that length.
        for (const milliseconds deadline : ending.deadlines) {
            EXPECT_FALSE(timerRuns(deadline)) << deadline.count();
        }
    }
    EXPECT_EQ(controller_->cardWait(), kRehearsalCardWait);
    EXPECT_EQ(controller_->settlementTime(), kReaderSettlement);
    EXPECT_TRUE(controller_->canPay());
}

TEST_F(ControllerTest, AppClosedWhileApprovedIsJournalledForReview) {
    readyOnQibixx();
    // Four copies with cutting cost 70.00, recorded below as 7000, so the journal is seen to take
    // the price from the order.
    ASSERT_TRUE(runTask(controller_->requestPayment(PaymentOrder{4, true})));
    runTask(controller_->shutdown());
    const std::vector<PaymentTransaction> journal = controller_->store().loadJournal();
    // Requesting and approved, followed by the record that the shutdown adds.
    ASSERT_EQ(journal.size(), 3u);
    EXPECT_EQ(journal[0].printCopies, 4);
    EXPECT_TRUE(journal[0].cutPaper);
    EXPECT_EQ(journal[0].priceMinor, 7000);
    EXPECT_EQ(journal[2].stage, Stage::unresolved);
    EXPECT_EQ(journal[2].reason,
              "App closed with an unfinished payment; check the terminal/account.");
    // The old controller must be gone before a new one opens the same folder and terminal path.
    controller_.reset();
    open(liveConfig(PaymentAdapter::qibixx, simulators_.front().ttyPath()));
    EXPECT_EQ(controller_->state(), PaymentState::needsReview);
    // The earlier record is found as it was written: shutting down marks the payment, and
    // reopening puts it under review without adding its own verdict.
    EXPECT_EQ(controller_->pendingTransaction()->stage, Stage::unresolved);
}

TEST_F(ControllerTest, PaymentOperationsOutsideTheirStates) {
    readyOnQibixx();
    // An order the settings do not sell fails before anything changes.
    EXPECT_EQ(errorOf([&]() -> QCoro::Task<> {
                  QCoro::Task<bool> paying = controller_->requestPayment(PaymentOrder{3, true});
                  co_await paying;
              }()),
              "Invalid purchased print quantity.");
    EXPECT_EQ(controller_->state(), PaymentState::ready);
    EXPECT_EQ(errorOf(controller_->completeDelivery()),
              "Only an approved payment can be completed.");
    EXPECT_EQ(errorOf(controller_->acknowledgeReview()),
              "Terminal must be connected and idle before review can be resolved.");
    simulators_.front().setScenario(Scenario::waitForCard);
    // Without an order the given price counts, here 12.34, and the record has no number of copies.
    QCoro::Task<bool> paying = controller_->requestPayment(std::nullopt, 1234);
    // Holds without any waiting: the call itself runs as far as the wait for the card before it
    // returns.
    EXPECT_EQ(controller_->state(), PaymentState::waitingForCard);
    EXPECT_FALSE(controller_->canPay());
    // A second request is turned away with false and leaves the first one waiting undisturbed.
    EXPECT_EQ(runTask(controller_->requestPayment()), false);
    EXPECT_EQ(errorOf(controller_->completeDelivery()),
              "Only an approved payment can be completed.");
    runTask(controller_->failDelivery()); // not approved yet: a cancel
    EXPECT_FALSE(runTask(std::move(paying)));
    ASSERT_TRUE(waitFor([&] { return !controller_->pendingTransaction(); }));
    const std::vector<PaymentTransaction> journal = controller_->store().loadJournal();
    // The refused request and the refused completion left no trace; the three records belong to
    // the one payment and end in its cancellation.
    ASSERT_EQ(journal.size(), 3u);
    EXPECT_EQ(journal[0].priceMinor, 1234);
    EXPECT_EQ(journal[0].printCopies, std::nullopt);
    EXPECT_FALSE(journal[0].cutPaper);
    EXPECT_EQ(journal[2].stage, Stage::cancelled);
    // The request was withdrawn and not reversed, which would have been "D,END,-1", since no
    // approval had been given.
    EXPECT_EQ(simulators_.front().received().back(), "D,REQ,-1");
}

} // namespace
} // namespace mivo::payments
