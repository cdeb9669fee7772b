/*
 * Keeps one long-running gphoto2 shell and talks to it in pairs of command and reply.
 * start_gphoto_shell prepares the folder, ends a leftover process, detects the model, launches the
 * child and publishes the session after the first prompt and the capture settings. command writes
 * one line and readReply collects output until the reply is complete. The flag promptOwed_ records
 * that a timed-out command still has a reply coming, so that a later command does not take it for
 * its own. Destruction ends the process, logs its error output and removes its pid file.
 */
#include "core/cameras/gphoto_shell.h"

#include "core/cameras/camera_detection.h"
#include "core/cameras/gphoto_command.h"
#include "core/cameras/gphoto_runtime.h"
#include "core/cameras/shell_dialogue.h"
#include "core/hardware/device_matching.h"
#include "core/hardware/unicode_text.h"
#include "platform/owned_process.h"

#include <fstream>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace nativecore::cameras {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using Stream = platform::ChildProcess::Stream;
using std::chrono::milliseconds;

constexpr milliseconds replyStep{250};
constexpr milliseconds exitReportStep{25};
constexpr std::size_t exitReportTail = 600;
// What gphoto2 writes to standard error after it has ended is read for at most this long.
constexpr milliseconds stderrDrain{500};

long long elapsedMs(Clock::time_point since) {
    return std::chrono::duration_cast<milliseconds>(Clock::now() - since).count();
}

// The last `count` characters (code points) of a UTF-8 text.
std::string lastCharacters(const std::string& text, std::size_t count) {
    std::size_t seen = 0;
    for (std::size_t at = text.size(); at > 0; --at) {
        // Bytes of the form 10xxxxxx continue a character and are not counted, so the cut never
        // splits one: the last 2 characters of "aéb" are "éb", three bytes.
        if ((static_cast<unsigned char>(text[at - 1]) & 0xC0) != 0x80 && ++seen == count) {
            return text.substr(at - 1);
        }
    }
    return text;
}

// The shell's folder has a fixed name in the shared temporary folder, so that the next run finds
// its pid file; it must therefore be a real folder of this user that nobody else can write to.
Outcome<Done> preparePrivateFolder(const fs::path& folder) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) {
        return fail("Could not create gPhoto shell folder: " + ec.message());
    }
    struct stat info {};
    // lstat examines the entry itself, so a symbolic link under this name fails the folder test
    // below even when it points to a folder of this user.
    if (::lstat(folder.c_str(), &info) != 0) {
        return fail("Could not create gPhoto shell folder: " +
                    std::error_code(errno, std::generic_category()).message());
    }
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) {
        return fail("Could not create gPhoto shell folder: " + folder.string() +
                    " is not a folder of this user");
    }
    // Narrows a folder that other users could enter, for example 0755, to 0700. It comes after the
    // owner test because changing the mode is the owner's right.
    if ((info.st_mode & 0777) != 0700 && ::chmod(folder.c_str(), 0700) != 0) {
        return fail("Could not create gPhoto shell folder: " +
                    std::error_code(errno, std::generic_category()).message());
    }
    return Done{};
}

// A missing or unreadable file gives an empty text, which matches no pid.
std::string readPidText(const fs::path& pidFile) {
    std::ifstream in(pidFile);
    std::string text;
    std::getline(in, text);
    return trimmed(text);
}

// Ends the gphoto2 that an earlier shell of this program left running, and only that one: its
// pid comes from the pid file in the shell's folder and must still run the gphoto2 program.
void endStrayShell(const GphotoContext& context, const fs::path& folder, const fs::path& program) {
    const fs::path pidFile = folder / GphotoShell::pidFileName;
    // Read beforehand so that the log lines can name the pid whatever becomes of the file;
    // endOwnedProcess works from the file itself.
    const std::string pid = readPidText(pidFile);
    switch (
        platform::endOwnedProcess(pidFile, program, context.procRoot, context.timings.quitGrace)) {
    case platform::OwnedProcessEnd::ended:
        context.log("gphoto removed stray gphoto2 started by this program: pid " + pid);
        context.log("gphoto cleared an orphaned gphoto2 process before starting shell");
        std::this_thread::sleep_for(context.timings.strayPause);
        break;
    // This does not stop the start: the caller goes on to detection and launch.
    case platform::OwnedProcessEnd::stillRunning:
        context.log("gphoto stray gphoto2 did not end: pid " + pid);
        break;
    case platform::OwnedProcessEnd::noPidFile:
    case platform::OwnedProcessEnd::invalid:
    case platform::OwnedProcessEnd::notOurs:
        break;
    }
}

} // namespace

fs::path GphotoShell::folderFor(const GphotoContext& context) {
    return systemTempFolder(context) / "mivobox-gphoto-shell";
}

GphotoShell::GphotoShell(const GphotoContext& context, platform::ChildProcess process,
                         fs::path folder, CameraVendor vendor)
    : context_(context), process_(std::move(process)), workingFolder_(std::move(folder)),
      vendor_(vendor) {}

GphotoShell::~GphotoShell() {
    // Ending the process first lets its error stream reach an end; stderrDrain still bounds the
    // read if something keeps the stream open.
    close();
    const std::string err =
        trimmed(hardware::fromUtf8Lossy(process_.readToEnd(Stream::stderrStream, stderrDrain)));
    if (!err.empty()) {
        context_.log("gphoto shell stderr: " + err);
    }
    std::error_code ignored;
    const fs::path pidFile = workingFolder_ / pidFileName;
    // The file is removed only while it names this process, so a pid recorded since by another
    // shell survives.
    if (readPidText(pidFile) == std::to_string(process_.pid())) {
        fs::remove(pidFile, ignored);
    }
}

// Goes from polite to forceful and returns at once for a process that has already ended. Writing
// "quit" and waiting may each take quitGrace, so with the default 2000 ms the kill comes after
// about 4 seconds at the latest.
platform::ExitStatus GphotoShell::close() {
    if (const auto status = process_.exitStatus()) {
        return *status;
    }
    try {
        process_.writeStdin("quit\n", context_.timings.quitGrace);
    } catch (const std::exception&) {
        // It may have gone already; the wait below tells.
    }
    if (const auto status = process_.wait(context_.timings.quitGrace)) {
        return *status;
    }
    return process_.kill();
}

Outcome<std::string> GphotoShell::readReply(milliseconds limit,
                                            const CommandStyle::OnOutput* onOutput) {
    ShellReplyAssembler reply;
    // One deadline covers the whole reply; output that keeps trickling in does not extend it.
    const auto deadline = Clock::now() + limit;
    for (;;) {
        const auto now = Clock::now();
        if (now >= deadline) {
            // command compares this exact text to decide whether a reply is still owed, so both
            // places must change together.
            return fail("gPhoto shell command timed out.");
        }
        // The cast drops fractions, so the extra millisecond keeps the last step from becoming a
        // zero wait: 90.6 ms left gives 91, and 400 ms left gives the 250 ms of replyStep.
        const auto step = std::min(
            replyStep, std::chrono::duration_cast<milliseconds>(deadline - now) + milliseconds(1));
        const std::string piece = process_.readAvailable(Stream::stdoutStream, step);
        if (!piece.empty()) {
            // The callback also runs for the piece that completes the reply, and must do so before
            // take() hands the bytes out.
            const bool complete = reply.append(piece);
            if (onOutput != nullptr && *onOutput) {
                (*onOutput)(reply.bytes());
            }
            if (complete) {
                return hardware::fromUtf8Lossy(reply.take());
            }
            continue;
        }
        // Tested only after a read that brought nothing, so output written just before the exit is
        // still collected. settleEarlierReply compares the error text below literally.
        if (process_.atEnd(Stream::stdoutStream)) {
            describeExit("stdout closed", reply.bytes());
            return fail("gPhoto shell output closed.");
        }
    }
}

Outcome<Done> GphotoShell::settleEarlierReply(milliseconds limit) {
    // Without this step the late answer to a timed-out command would be read as the answer to the
    // next one, and every later reply would be off by one.
    if (promptOwed_) {
        auto late = readReply(limit);
        if (!late) {
            if (late.error() == "gPhoto shell output closed.") {
                return fail(late.error());
            }
            // promptOwed_ stays set here, so the next command tries again to collect the late
            // reply.
            return fail("gPhoto shell is not responding: an earlier command has not finished.");
        }
        promptOwed_ = false;
        context_.log("gphoto shell discarded late output: " + quotedText(trimmed(*late)));
    }
    // Clears output that belongs to no pending command; the zero wait means nothing is delayed
    // when there is none.
    if (const std::string stray = process_.readAvailable(Stream::stdoutStream, milliseconds(0));
        !stray.empty()) {
        context_.log("gphoto shell discarded late output: " +
                     quotedText(trimmed(hardware::fromUtf8Lossy(stray))));
    }
    return Done{};
}

Outcome<std::string> GphotoShell::command(std::string_view text, milliseconds limit,
                                          const CommandStyle& style) {
    const std::string commandText(text);
    if (!style.quiet) {
        context_.log("gphoto shell command: " + commandText);
    }
    const auto started = Clock::now();
    // Settling, writing and reading each get the full limit, so a call can last about three times
    // as long: up to 15 seconds for a limit of 5000 ms.
    if (auto settled = settleEarlierReply(limit); !settled) {
        context_.log("gphoto shell command failed after " + std::to_string(elapsedMs(started)) +
                     " ms: " + commandText + "\n" + settled.error());
        return fail(settled.error());
    }
    try {
        const std::string line = commandText + "\n";
        if (process_.writeStdin(line, limit) != line.size()) {
            // A partly written line becomes an exception so that it takes the same reporting path
            // as a broken pipe.
            throw std::system_error(std::make_error_code(std::errc::timed_out));
        }
    } catch (const std::system_error& error) {
        describeExit("stdin closed during " + commandText, {});
        return fail("Could not write to gPhoto shell: " + error.code().message());
    } catch (const std::logic_error& error) {
        describeExit("stdin closed during " + commandText, {});
        return fail(std::string("Could not write to gPhoto shell: ") + error.what());
    }
    auto reply = readReply(limit, &style.onOutput);
    const auto ms = std::to_string(elapsedMs(started));
    if (!reply) {
        // Only a time-out leaves a reply to come; a closed output will never deliver one.
        if (reply.error() == "gPhoto shell command timed out.") {
            promptOwed_ = true;
        }
        return reply;
    }
    const std::string replyTrimmed = trimmed(*reply);
    // The reply is complete even though it reports an error, so nothing is owed and the shell can
    // take further commands. Failures are logged for quiet commands too.
    if (hasShellErrorMarker(*reply)) {
        context_.log("gphoto shell command failed after " + ms + " ms: " + commandText + "\n" +
                     replyTrimmed);
        return fail(replyTrimmed);
    }
    if (!style.quiet) {
        context_.log("gphoto shell output: " + replyTrimmed);
        context_.log("gphoto shell command completed in " + ms + " ms: " + commandText);
    }
    return reply;
}

void GphotoShell::describeExit(std::string_view reason, std::string_view bytes) {
    std::string status = "still running";
    // The output can close shortly before the exit status is available, so the status is polled
    // every 25 ms until exitReportWait runs out. This serves the log line alone; the result of the
    // command does not depend on it.
    const auto deadline = Clock::now() + context_.timings.exitReportWait;
    for (;;) {
        if (const auto ended = process_.wait(milliseconds(0))) {
            status = shellExitStatusText(*ended);
            break;
        }
        if (Clock::now() >= deadline) {
            break;
        }
        std::this_thread::sleep_for(exitReportStep);
    }
    const std::string output =
        lastCharacters(trimmed(hardware::fromUtf8Lossy(bytes)), exitReportTail);
    context_.log("gphoto shell process ended (" + std::string(reason) + ") exit=" + status +
                 " last_output=" + quotedText(output));
}

Outcome<GphotoShell*> start_gphoto_shell(const GphotoContext& context,
                                         std::unique_ptr<GphotoShell>& session) {
    // A session that exists is returned without asking whether its process still runs. The pointer
    // is borrowed: session remains the owner.
    if (session) {
        return session.get();
    }
    const fs::path folder = GphotoShell::folderFor(context);
    if (auto prepared = preparePrivateFolder(folder); !prepared) {
        return fail(prepared.error());
    }
    clear_capture_files(folder);
    // Must come before detection and launch: a leftover shell may still hold the camera, and the
    // pid file that identifies it is overwritten further down.
    endStrayShell(context, folder, gphotoProgramPath(gphoto_runtime_dir(context)));

    // A failed detection is not an error here; the model is then empty and the vendor is derived
    // from the empty text.
    const std::string model = gphoto_auto_detect(context).value_or("");
    const CameraVendor vendor = hardware::camera_vendor_from_model(model);
    context.log("gphoto shell camera model=" + quotedText(model) +
                " vendor=" + cameraVendorText(vendor));

    auto command = gphoto_command_env(context);
    if (!command) {
        return fail(command.error());
    }
    platform::ChildProcessOptions options = command->options();
    // Overwriting without asking matters in a shell driven by a program, where a question about an
    // existing file would find nobody to answer it.
    options.arguments = {"--force-overwrite", "--shell"};
    options.workingFolder = folder;

    context.log("gphoto shell start");
    std::optional<platform::ChildProcess> process;
    try {
        process.emplace(options);
    } catch (const std::system_error& error) {
        return fail("Could not start gPhoto shell: " + error.code().message());
    }
    try {
        // Recorded before waiting for the prompt, so that the next run can find the child even if
        // this program dies during the wait.
        platform::writePidFile(folder / GphotoShell::pidFileName, process->pid());
    } catch (const std::system_error& error) {
        // Without the pid file only a later stray check misses this process; the shell works.
        context.log(std::string("gphoto shell could not record its pid: ") + error.what());
    }
    std::unique_ptr<GphotoShell> shell(
        new GphotoShell(context, std::move(*process), folder, vendor));

    // The greeting and first prompt must be consumed here, or the first setup command would take
    // them as its reply.
    if (auto prompt = shell->readReply(context.timings.firstPrompt); !prompt) {
        return fail(prompt.error()); // releasing the shell ends its process
    }
    gphoto_setup_capture(*shell, context);
    // Assigned last, so a failed start leaves session empty and the next call begins again from
    // the top.
    session = std::move(shell);
    return session.get();
}

void gphoto_setup_capture(GphotoShell& shell, const GphotoContext& context) {
    context.log("gphoto shell setup capture start");
    for (const std::string& command : gphotoSetupCommands(shell.vendor(), context.studioFlash())) {
        // A refused setting does not fail the start, as cameras differ in what they support. A
        // time-out is skipped in the same way, and the following command then first waits for the
        // owed reply.
        if (auto reply = shell.command(command, context.timings.setupCommand); !reply) {
            context.log("gphoto shell setup capture skipped unsupported setting: " + command +
                        " (" + reply.error() + ")");
        }
    }
    context.log("gphoto shell setup capture complete");
}

} // namespace nativecore::cameras
