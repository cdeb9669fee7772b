#pragma once

// A test that runs again in a network (and mount) namespace of its own: for tests of the
// delivered booth, whose cloud settings name devcloud on the build's fixed port. There the port is
// free, and nothing of another test or of a devcloud started by hand meets it. Making the
// namespaces needs root and unshare.
//
//   if (!mivo::testing::onOwnNetwork()) {
//       std::string output;
//       const auto status = mivo::testing::runOnOwnNetwork(output);
//       if (!status) GTEST_SKIP() << "...";
//       EXPECT_EQ(*status, 0) << output;
//       return;
//   }
//   // here on the own network: bring the loopback up first
#include "platform/child_process.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <unistd.h>

namespace mivo::testing {

// This process is the test's run on a network of its own.
inline bool onOwnNetwork() {
    const char* own = std::getenv("MIVO_OWN_NETWORK");
    return own != nullptr && std::string(own) == "1";
}

// Runs the current test again in new network and mount namespaces; its exit status, or none
// where no namespace can be made (not root).
inline std::optional<int> runOnOwnNetwork(std::string& output) {
    using namespace std::chrono_literals;
    if (std::system("unshare -n -m true >/dev/null 2>&1") != 0) {
        return std::nullopt;
    }
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    platform::ChildProcessOptions options;
    options.program = "/usr/bin/unshare";
    options.arguments = {"-n",
                         "-m",
                         "--propagation",
                         "private",
                         "--",
                         std::filesystem::read_symlink("/proc/self/exe").string(),
                         std::string("--gtest_filter=") + test->test_suite_name() + "." +
                             test->name()};
    for (char** variable = environ; *variable != nullptr; ++variable) {
        options.environment.emplace_back(*variable);
    }
    options.environment.emplace_back("MIVO_OWN_NETWORK=1");
    options.stdinMode = platform::StreamMode::null;
    options.stderrMode = platform::StreamMode::null;
    platform::ChildProcess run(options);
    const auto status = run.wait(20min);
    output = run.readToEnd(platform::ChildProcess::Stream::stdoutStream, 1s);
    if (!status) {
        run.kill();
        return -1;
    }
    return status->kind == platform::ExitStatus::Kind::exited ? status->value : -1;
}

} // namespace mivo::testing
