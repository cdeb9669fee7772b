/*
 * Runs the reader check from end to end against a simulated terminal and reads back the report,
 * the exit code and the payments folder. XDG_DATA_HOME points into a temporary folder during each
 * test, so the default payments folder lies there and the probe and the test's own store meet in
 * the same files. The cases cover a working reader, a missing one, an unfinished payment and a
 * result file that cannot be written.
 */
#include "app/payments/native_core_serial_port_for_test.h"
#include "app/payments/payment_probe.h"
#include "app/payments/threaded_payment_serial_operations.h"
#include "app/support/clock.h"
#include "app/support/timer_factory.h"
#include "platform/known_folders.h"
#include "platform/scoped_temp_folder.h"
#include "testing/file_text.h"
#include "testing/run_task.h"
#include "testing/termsim/terminal_simulator.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace mivo::payments {
namespace {

using testing::runTask;
using Simulator = mivo::testing::TerminalSimulator;

// The probe on a private application-support folder, through the native core's payment port,
// with timers that fire only by hand and a fixed clock.
class PaymentProbeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The value is copied into a string because the pointer from getenv may no longer be valid
        // after setenv.
        const char* saved = std::getenv("XDG_DATA_HOME");
        if (saved != nullptr) {
            savedDataHome_ = saved;
        }
        setenv("XDG_DATA_HOME", temp_.path().c_str(), 1);
    }
    void TearDown() override {
        // A variable that was not set before is removed again, not left as an empty value; the
        // optional tells the two cases apart.
        if (savedDataHome_) {
            setenv("XDG_DATA_HOME", savedDataHome_->c_str(), 1);
        } else {
            unsetenv("XDG_DATA_HOME");
        }
    }

    int probe(const std::string& port) {
        PaymentControllerEnvironment environment;
        environment.serial = std::make_shared<ThreadedPaymentSerialOperations>(
            std::make_unique<NativeCorePaymentSerialPort>());
        environment.timers = std::make_shared<support::ManualTimerFactory>();
        // 1,700,000,000 seconds after the epoch is 2023-11-14 22:13:20 UTC, the time expected in
        // the report.
        environment.clock = std::make_shared<support::ManualClock>(
            support::ManualClock::TimePoint{std::chrono::seconds{1'700'000'000}});
        return runTask(
            runPaymentProbe(QString::fromStdString(port), resultFile(), std::move(environment)));
    }
    std::filesystem::path resultFile() const { return temp_.path() / "result.json"; }
    // The folder is worked out from the environment at each call, so this must be called after
    // SetUp has set the variable.
    FilePaymentStore store() const {
        return FilePaymentStore(FilePaymentStore::defaultDirectory(platform::KnownFolders()));
    }
    // Parsed into the ordered type; the plain one would sort the keys and hide a change in their
    // order.
    nlohmann::ordered_json report() const {
        return nlohmann::ordered_json::parse(mivo::testing::readFileText(resultFile()));
    }
    static std::vector<std::string> keysOf(const nlohmann::ordered_json& object) {
        std::vector<std::string> keys;
        for (const auto& item : object.items()) {
            keys.push_back(item.key());
        }
        return keys;
    }

    platform::ScopedTempFolder temp_{"payment-probe"};
    std::optional<std::string> savedDataHome_;
};

TEST_F(PaymentProbeTest, WorkingReaderPassesWithPaymentsOff) {
    Simulator reader{Simulator::Options{}};
    ASSERT_EQ(probe(reader.ttyPath()), 0);
    const std::string text = mivo::testing::readFileText(resultFile());
    // The raw text is compared here because parsing would lose the indentation of two spaces.
    EXPECT_TRUE(text.starts_with("{\n  \"time\": \"2023-11-14T22:13:20.000Z\",\n  \"port\": "))
        << text;
    const nlohmann::ordered_json written = report();
    EXPECT_EQ(keysOf(written),
              (std::vector<std::string>{"time", "port", "adapter", "state", "canPay",
                                        "paymentRequested", "diagnostics"}));
    EXPECT_EQ(written["port"], reader.ttyPath());
    EXPECT_EQ(written["adapter"], "wafer");
    EXPECT_EQ(written["state"], "disabled");
    // The check passed, but payments are off, so the report must still say that the reader cannot
    // take one.
    EXPECT_EQ(written["canPay"], false);
    EXPECT_EQ(written["paymentRequested"], false);
    const std::string diagnostics = written["diagnostics"];
    EXPECT_TRUE(diagnostics.starts_with("Reader check passed; payments remain disabled.\n"))
        << diagnostics;
    // Settings were given, not read or saved; nothing was paid.
    EXPECT_FALSE(std::filesystem::exists(store().settingsFile()));
    EXPECT_TRUE(store().loadJournal().empty());
    for (const std::string& command : reader.received()) {
        EXPECT_FALSE(command.starts_with("13 00")) << command; // no vend request
    }
}

TEST_F(PaymentProbeTest, MissingReaderIsReportedUnavailable) {
    // The exit code is 0 although no reader exists: the check itself ran and its report was
    // written. The failure shows in the state field.
    ASSERT_EQ(probe((temp_.path() / "no-such-tty").string()), 0);
    const nlohmann::ordered_json written = report();
    EXPECT_EQ(written["state"], "unavailable");
    EXPECT_EQ(written["canPay"], false);
    // The last status text, then what the Waferstar adapter says of itself.
    const std::string diagnostics = written["diagnostics"];
    EXPECT_TRUE(diagnostics.starts_with("Could not connect to the payment terminal.\nWaferstar"))
        << diagnostics;
    EXPECT_FALSE(std::filesystem::exists(store().settingsFile()));
}

TEST_F(PaymentProbeTest, UnfinishedJournalIsRefusedWithTheErrorReport) {
    PaymentTransaction open;
    open.id = "1700000000000000-7";
    open.priceMinor = 5000;
    open.productId = 1;
    open.stage = PaymentJournalStage::approved;
    // The payment goes into the same journal that the probe opens, so the probe finds it at the
    // start.
    store().append(open);
    Simulator reader{Simulator::Options{}};
    ASSERT_EQ(probe(reader.ttyPath()), 1);
    // The error report is compared byte for byte: compact, in this order, and without the time,
    // port and adapter fields.
    EXPECT_EQ(
        mivo::testing::readFileText(resultFile()),
        R"({"state":"error","paymentRequested":false,)"
        R"("diagnostics":"Reader check failed; check connection and existing payment journal."})");
    // Shut down with the payment still open, as every shutdown journals it.
    const std::vector<PaymentTransaction> journal = store().loadJournal();
    // The first entry is the approved one added above; the second was added by the shutdown that
    // follows the refusal.
    ASSERT_EQ(journal.size(), 2u);
    EXPECT_EQ(journal[1].stage, PaymentJournalStage::unresolved);
    EXPECT_EQ(journal[1].reason,
              "App closed with an unfinished payment; check the terminal/account.");
    // The refusal came before any connection, so the waiting reader got no command.
    EXPECT_TRUE(reader.received().empty());
}

TEST_F(PaymentProbeTest, UnwritableResultFileFails) {
    const std::filesystem::path blocked = temp_.path() / "result.json";
    // A file cannot replace a folder, so the normal report fails and so does the error report
    // after it. The exit code is then the one sign of failure.
    std::filesystem::create_directory(blocked); // a folder where the file should go
    EXPECT_EQ(probe((temp_.path() / "no-such-tty").string()), 1);
    EXPECT_TRUE(std::filesystem::is_directory(blocked));
}

} // namespace
} // namespace mivo::payments
