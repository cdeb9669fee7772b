/*
 * Starts a child process for a single gphoto2 call, polls it until it ends or its time is up, then
 * reads both output streams and decides between success and failure. The environment and folders
 * come from gphoto_command_env, and a failed setup, start or run comes back as a text for the
 * caller to pass on.
 */
#include "core/cameras/run_gphoto_once.h"

#include "core/cameras/gphoto_command.h"
#include "core/cameras/gphoto_runtime.h"
#include "core/cameras/shell_dialogue.h"
#include "core/hardware/unicode_text.h"

#include <system_error>

namespace nativecore::cameras {
namespace {

using Stream = platform::ChildProcess::Stream;

// Output that arrives after the end is only what the child's own descendants still write; it is
// not waited for longer than this.
constexpr std::chrono::milliseconds drainAfterEnd{1000};

bool stderrReportsFailure(const std::string& text) {
    return text.find("*** Error") != std::string::npos ||
           text.find("ERROR:") != std::string::npos ||
           text.find("PTP Timeout") != std::string::npos;
}

} // namespace

Outcome<std::string> run_gphoto_once(const GphotoContext& context, std::string_view argument,
                                     std::chrono::milliseconds timeout) {
    auto command = gphoto_command_env(context);
    if (!command) {
        return fail(command.error());
    }
    platform::ChildProcessOptions options = command->options();
    options.arguments = {std::string(argument)};
    options.workingFolder = command->binFolder;
    options.stdinMode = platform::StreamMode::inherit;

    context.log("gphoto start: cwd=" + command->binFolder.string() + " args=[" +
                quotedText(argument) + "] camlibs=" + command->camlibs.string() + " iolibs=" +
                command->iolibs.string() + " path_head=" + pathHead(command->pathValue));

    // The optional lets the child be built inside the try block, where a failed start throws, and
    // still be used after it.
    std::optional<platform::ChildProcess> child;
    try {
        child.emplace(options);
    } catch (const std::system_error& error) {
        return fail(std::string("Could not start gPhoto: ") + error.code().message());
    }

    const auto started = std::chrono::steady_clock::now();
    std::optional<platform::ExitStatus> status;
    // Time is checked only between polls, so a run can last up to about one oneShotPoll longer
    // than timeout. A child that ends during the last poll still counts as finished.
    while (!(status = child->wait(context.timings.oneShotPoll))) {
        if (std::chrono::steady_clock::now() - started > timeout) {
            child->kill();
            return fail("gPhoto camera call timed out.");
        }
    }

    const std::string out =
        hardware::fromUtf8Lossy(child->readToEnd(Stream::stdoutStream, drainAfterEnd));
    const std::string err =
        hardware::fromUtf8Lossy(child->readToEnd(Stream::stderrStream, drainAfterEnd));
    const std::string statusText = gphotoExitStatusText(*status);
    const std::string outTrimmed = trimmed(out);
    const std::string errTrimmed = trimmed(err);
    context.log("gphoto done: status=" + statusText + " stdout=" + outTrimmed +
                " stderr=" + errTrimmed);

    if (stderrReportsFailure(err) || !status->success()) {
        // Standard error comes first, then standard output on a new line. With both empty and exit
        // code 1 the text is "gPhoto failed with status exit code: 1."
        std::string text = errTrimmed;
        if (!outTrimmed.empty()) {
            text += (text.empty() ? "" : "\n") + outTrimmed;
        }
        if (text.empty()) {
            text = "gPhoto failed with status " + statusText + ".";
        }
        return fail(std::move(text));
    }
    return out;
}

} // namespace nativecore::cameras
