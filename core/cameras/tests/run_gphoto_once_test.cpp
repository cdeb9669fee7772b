/*
 * Starts a fake gphoto2 for single calls and checks how run_gphoto_once turns its output, exit
 * code and running time into a result. The scenario given to TestRuntime decides what the fake
 * prints, how it exits and how long it waits. Afterwards the tests look at two records: the
 * transcript, which shows what the child process saw, and the runtime's log, which shows what the
 * caller reported.
 */
#include "core/cameras/run_gphoto_once.h"
#include "core/cameras/tests/gphoto_test_runtime.h"

#include <gtest/gtest.h>

namespace nativecore::cameras {
namespace {

using namespace std::chrono_literals;
using testing::processExists;
using testing::TestRuntime;

// Pastes the fields unescaped into the inner object, so they must be valid JSON members:
// "delay_ms": 60000 becomes {"auto_detect": {"delay_ms": 60000}}.
std::string detectScenario(const std::string& fields) {
    return R"({"auto_detect": {)" + fields + "}}";
}

struct OnceCase {
    const char* name;
    std::string fields;
    bool ok;
    std::string result; // the output, or the failure text
};

void PrintTo(const OnceCase& c, std::ostream* os) {
    *os << c.name;
}

class OneShotRun : public ::testing::TestWithParam<OnceCase> {};

TEST_P(OneShotRun, ResultFromOutputsAndExitCode) {
    auto runtime = TestRuntime::withFake(detectScenario(GetParam().fields));
    const auto result = run_gphoto_once(runtime->context, "--auto-detect", 8s);
    ASSERT_EQ(result.ok(), GetParam().ok) << result.error();
    EXPECT_EQ(result.ok() ? result.value() : result.error(), GetParam().result);
}

// Successful output is returned untrimmed, while failure text is trimmed. An error marker or a PTP
// timeout on standard error fails the call even with exit code 0, and the text then puts standard
// error before standard output. Other standard error text, such as "warning", is ignored when the
// exit code is 0. A non-zero exit without output falls back to the status text.
INSTANTIATE_TEST_SUITE_P(
    Runs, OneShotRun,
    ::testing::Values(
        OnceCase{"outputUntrimmed", R"("stdout": "  listing\n")", true, "  listing\n"},
        OnceCase{"ptpTimeoutWithExitZero", R"("stdout": "", "stderr": " PTP Timeout \n")", false,
                 "PTP Timeout"},
        OnceCase{"errorMarkerWithExitZero",
                 R"("stdout": "partial\n", "stderr": "*** Error: no camera\n")", false,
                 "*** Error: no camera\npartial"},
        OnceCase{"errorColonWithExitZero", R"("stdout": "", "stderr": "ERROR: Invalid")", false,
                 "ERROR: Invalid"},
        OnceCase{"otherStderrIsNoFailure", R"("stdout": "ok", "stderr": "warning")", true, "ok"},
        OnceCase{"exitOneSilent", R"("stdout": "", "exit": 1)", false,
                 "gPhoto failed with status exit code: 1."},
        OnceCase{"exitOneWithOutput", R"("stdout": " out ", "exit": 4)", false, "out"}),
    [](const auto& info) { return std::string(info.param.name); });

// Shares its suite name with the table above without a clash, because the instantiated cases are
// registered under Runs/OneShotRun.
TEST(OneShotRun, RunsInTheProgramFolderWithTheCheckedEnvironmentAndLogs) {
    auto runtime =
        TestRuntime::withFake(R"({"auto_detect": {"cameras": [{"model": "Canon EOS 2000D"}]}})");
    const auto result = run_gphoto_once(runtime->context, "--auto-detect", 8s);
    ASSERT_TRUE(result) << result.error();
    EXPECT_NE(result->find("Canon EOS 2000D"), std::string::npos);
    EXPECT_EQ(runtime->transcriptLines("envcheck "), std::vector<std::string>{"ok"});
    EXPECT_EQ(runtime->transcriptLines("cwd "), std::vector<std::string>{runtime->bin.string()});
    EXPECT_TRUE(runtime->logHas("gphoto start: cwd=" + runtime->bin.string() +
                                " args=[\"--auto-detect\"] camlibs="));
    // The program folder comes first in the search path, ahead of the system folders.
    EXPECT_TRUE(
        runtime->logHas(" path_head=" + runtime->bin.string() + ":/usr/local/bin:/usr/bin"));
    EXPECT_TRUE(runtime->logHas("gphoto done: status=exit code: 0 stdout=Model"));
}

TEST(OneShotRun, MissingRuntimeFailsBeforeAnyStart) {
    auto runtime = TestRuntime::withFake("{}");
    std::filesystem::remove(runtime->bin / "gphoto2");
    const auto result = run_gphoto_once(runtime->context, "--auto-detect", 8s);
    EXPECT_NE(result.error().find("gPhoto runtime was not found at"), std::string::npos);
    // An empty log shows that the check comes before even the "gphoto start" line is written.
    EXPECT_TRUE(runtime->log().empty());
}

// Process id of the latest start in the transcript, or -1 when nothing was started.
int startedPid(const TestRuntime& runtime) {
    const auto starts = runtime.transcriptLines("start pid=");
    return starts.empty() ? -1 : std::stoi(starts.back());
}

TEST(OneShotRun, SlowChildIsKilledAfterTheTimeOut) {
    auto runtime = TestRuntime::withFake(detectScenario(R"("delay_ms": 60000)"));
    const auto result = run_gphoto_once(runtime->context, "--auto-detect", 300ms);
    EXPECT_EQ(result.error(), "gPhoto camera call timed out.");
    const int pid = startedPid(*runtime);
    ASSERT_GT(pid, 0);
    // Checked right after the call returns, so the child must be gone by then and not merely told
    // to stop.
    EXPECT_FALSE(processExists(pid));
}

TEST(OneShotRun, ShippingTimeOutOfTenSeconds) {
    auto runtime = TestRuntime::withFake(detectScenario(R"("delay_ms": 60000)"));
    // Default timings, not the runtime's own, so this test really waits the ten seconds.
    const GphotoTimings shipping;
    const auto started = std::chrono::steady_clock::now();
    const auto result = run_gphoto_once(runtime->context, "--auto-detect", shipping.autoDetect);
    EXPECT_GE(std::chrono::steady_clock::now() - started, 10s);
    EXPECT_EQ(result.error(), "gPhoto camera call timed out.");
    EXPECT_FALSE(processExists(startedPid(*runtime)));
}

} // namespace
} // namespace nativecore::cameras
