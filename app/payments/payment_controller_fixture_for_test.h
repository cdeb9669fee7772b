/*
 * Runs the real controller end to end against simulated card terminals while the test keeps
 * control of time. A test calls readyOn(), or adds a simulator and then calls open() with a
 * configuration; bytes then travel from the controller through the gated port and the native
 * core's port to the simulator's pseudo-terminal and back. Timers and clock are manual, so a
 * deadline passes only when the test says so, while the peer's replies arrive in real time and are
 * awaited with waitFor(). Shutting a gate freezes the controller in the middle of a step, so that
 * other calls can be queued behind it.
 */
#pragma once

#include "app/payments/native_core_serial_port_for_test.h"
#include "app/payments/payment_controller.h"
#include "app/payments/threaded_payment_serial_operations.h"
#include "app/payments/transport_listener_for_test.h"
#include "app/payments/wafer_rehearsal_transport.h"
#include "app/support/clock.h"
#include "app/support/timer_factory.h"
#include "platform/scoped_temp_folder.h"
#include "testing/termsim/terminal_simulator.h"

#include <fstream>
#include <gtest/gtest.h>
#include <list>
#include <sstream>

// The payment controller on a private payments folder with a terminal simulator on a
// pseudo-terminal, for the controller's tests.
namespace mivo::payments::controller_test {

using namespace std::chrono_literals;
using testing::runTask;
using Simulator = mivo::testing::TerminalSimulator;
using Commands = std::vector<std::string>;

inline constexpr char kReadyText[] =
    "Nayax ready; CZK, selection-first and failed-delivery restoration supported.";

inline Simulator::Options terminal(Simulator::Dialect dialect) {
    Simulator::Options options;
    options.dialect = dialect;
    return options;
}

inline PaymentConfig liveConfig(PaymentAdapter adapter, const std::string& port) {
    PaymentConfig config = PaymentConfig::defaults();
    config.enabled = true;
    config.adapter = adapter;
    config.port = port;
    config.coreSettingsVerified = true;
    return config;
}

// A file that is missing or cannot be opened reads as an empty string, so lineCount() gives 0 for
// a journal that was never written.
inline std::string fileText(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Counts line ends, not lines: "a\nb" gives 1, because the last record has no newline yet.
inline int lineCount(const std::filesystem::path& file) {
    const std::string text = fileText(file);
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

// The payment port with gates on its writes and on its closes: while a gate is shut, the calls
// it guards wait, so the step that made them is held; it tells which bytes the reads delivered
// and counts the opens.
class GatedSerialOperations final : public PaymentSerialOperations {
  public:
    using Gate = support::PendingCompletion<std::monostate>;

    explicit GatedSerialOperations(std::shared_ptr<PaymentSerialOperations> inner)
        : inner_(std::move(inner)) {}

    void shut() { writeGate_.emplace(); }
    void shutCloses() { closeGate_.emplace(); }
    // Each gate is cleared before its completion is given, so a held call that resumes at once,
    // and the calls it makes next, already find the port open.
    void release() {
        for (std::optional<Gate>* gate : {&writeGate_, &closeGate_}) {
            if (*gate) {
                Gate held = **gate;
                gate->reset();
                held.complete({});
            }
        }
    }
    // Lets a test wait until a step has really reached a shut gate before it does the next thing.
    bool holding() const { return holding_; }
    const QByteArray& delivered() const { return delivered_; }
    int opens() const { return opens_; }

    // Counted before the inner call, so an attempt that fails is counted as well.
    QCoro::Task<> open(QString port, std::uint32_t baud) override {
        ++opens_;
        QCoro::Task<> opening = inner_->open(port, baud);
        co_await opening;
    }
    QCoro::Task<QByteArray> read() override {
        QCoro::Task<QByteArray> reading = inner_->read();
        QByteArray bytes = co_await reading;
        // Appended only after the inner read succeeds and before the controller gets the bytes; a
        // read that throws leaves the record as it was.
        delivered_ += bytes;
        co_return bytes;
    }
    QCoro::Task<> write(QByteArray bytes) override {
        QCoro::Task<> passing = pass(writeGate_);
        co_await passing;
        QCoro::Task<> writing = inner_->write(std::move(bytes));
        co_await writing;
    }
    QCoro::Task<> close() override {
        QCoro::Task<> passing = pass(closeGate_);
        co_await passing;
        QCoro::Task<> closing = inner_->close();
        co_await closing;
    }
    QCoro::Task<QStringList> ports() override {
        QCoro::Task<QStringList> listing = inner_->ports();
        QStringList names = co_await listing;
        co_return names;
    }

  private:
    // The gate is taken by value: the copy keeps the completion alive in this coroutine after
    // release() has reset the member. With no gate shut the call passes straight through.
    QCoro::Task<> pass(std::optional<Gate> gate) {
        if (gate) {
            holding_ = true;
            co_await gate->wait(std::chrono::milliseconds{-1});
            holding_ = false;
        }
    }

    std::shared_ptr<PaymentSerialOperations> inner_;
    std::optional<Gate> writeGate_;
    std::optional<Gate> closeGate_;
    bool holding_ = false;
    int opens_ = 0;
    QByteArray delivered_;
};

// The controller on a private payments folder, talking through the native core's payment port
// to card-terminal simulators on pseudo-terminals; its deadline, poll and reconnect timers (and
// the Waferstar reply waits) fire only when the test fires them.
class ControllerTest : public ::testing::Test {
  protected:
    // The serial port, timers and clock are shared with the fixture, so the test goes on steering
    // them after opening. Set rehearsalReaderResponseTime_ before this call, since it is copied
    // here.
    void open(std::optional<PaymentConfig> config = std::nullopt) {
        PaymentControllerEnvironment environment;
        environment.serial = serial_;
        environment.timers = timers_;
        environment.clock = clock_;
        // Reads ports_ at each call, so a test may change the list after the controller has
        // opened.
        environment.ports = [this]() -> QCoro::Task<QStringList> {
            QStringList ports = ports_;
            co_return ports;
        };
        environment.rehearsalReaderResponseTime = rehearsalReaderResponseTime_;
        controller_ = runTask(PaymentController::openInDirectory(folder(), config, environment));
    }
    // Ends the controller's work while the port and simulators still exist; a test that never
    // opened one has nothing to shut down.
    void TearDown() override {
        if (controller_) {
            runTask(controller_->shutdown());
        }
    }

    std::filesystem::path folder() const { return temp_.path(); }
    // The list keeps earlier simulators in place when another is added, so references given out
    // before stay valid.
    Simulator& simulator(Simulator::Dialect dialect = Simulator::Dialect::qibixx) {
        return simulators_.emplace_back(terminal(dialect));
    }
    QString tty(const Simulator& simulator) const {
        return QString::fromStdString(simulator.ttyPath());
    }
    // Runs the Qt event loop while it waits, which the controller's tasks need in order to
    // advance.
    bool waitFor(const std::function<bool()>& condition) {
        return QTest::qWaitFor(condition, kPeerWaitMs);
    }
    bool waitForState(PaymentState state) {
        return waitFor([&] { return controller_->state() == state; });
    }
    // Finds a timer by its interval alone: kStatusPollInterval and kReconnectStep are both 2000
    // ms, so a match on that value does not tell which one runs.
    bool timerRuns(std::chrono::milliseconds interval) const {
        const auto running = timers_->runningIntervals();
        return std::find(running.begin(), running.end(), interval) != running.end();
    }
    // A controller ready for payments at a terminal of this dialect, through the adapter that
    // speaks it.
    void readyOn(Simulator::Dialect dialect) {
        Simulator& terminal = simulator(dialect);
        const PaymentAdapter adapter =
            dialect == Simulator::Dialect::wafer ? PaymentAdapter::wafer : PaymentAdapter::qibixx;
        open(liveConfig(adapter, terminal.ttyPath()));
        runTask(controller_->initialize());
        ASSERT_EQ(controller_->state(), PaymentState::ready) << controller_->message();
    }
    void readyOnQibixx() { readyOn(Simulator::Dialect::qibixx); }

    platform::ScopedTempFolder temp_{"payment-controller"};
    std::shared_ptr<GatedSerialOperations> serial_ =
        std::make_shared<GatedSerialOperations>(std::make_shared<ThreadedPaymentSerialOperations>(
            std::make_unique<NativeCorePaymentSerialPort>()));
    std::shared_ptr<support::ManualTimerFactory> timers_ =
        std::make_shared<support::ManualTimerFactory>();
    // Time starts at a fixed instant, so a payment made before the clock is moved has an id that
    // begins with 1700000000000000, the microseconds.
    std::shared_ptr<support::ManualClock> clock_ = std::make_shared<support::ManualClock>(
        support::ManualClock::TimePoint{std::chrono::seconds{1'700'000'000}});
    std::list<Simulator> simulators_;
    QStringList ports_;
    std::optional<std::chrono::seconds> rehearsalReaderResponseTime_;
    // Declared last so that it is destroyed first, before the port, timers and simulators it uses.
    std::unique_ptr<PaymentController> controller_;
};

} // namespace mivo::payments::controller_test
