#include "core/hardware/helper_run.h"

#include <unistd.h>

namespace nativecore::hardware {
namespace {

using Clock = std::chrono::steady_clock;
using Stream = platform::ChildProcess::Stream;

std::chrono::milliseconds remaining(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() > 0 ? left : std::chrono::milliseconds(0);
}

} // namespace

HelperRun runHelper(platform::ChildProcessOptions options, std::chrono::milliseconds timeLimit) {
    options.stdinMode = platform::StreamMode::null;
    options.stdoutMode = platform::StreamMode::pipe;
    options.stderrMode = platform::StreamMode::pipe;
    const auto deadline = Clock::now() + timeLimit;
    platform::ChildProcess child(options);
    HelperRun run;
    // Reading one stream drains the other too, so a helper that fills either pipe never stalls.
    run.out = child.readToEnd(Stream::stdoutStream, remaining(deadline));
    run.err = child.readToEnd(Stream::stderrStream, remaining(deadline));
    run.status = child.wait(remaining(deadline));
    if (!run.status) {
        // Also ends whatever the helper started in its process group.
        child.kill();
    }
    return run;
}

std::vector<std::string> inheritedEnvironment() {
    std::vector<std::string> variables;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        variables.emplace_back(*entry);
    }
    return variables;
}

} // namespace nativecore::hardware
