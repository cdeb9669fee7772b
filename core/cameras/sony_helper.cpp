/*
 * Runs the Sony helper program as a child process and speaks a line protocol of tab-separated
 * fields with it. Starting finds the program, spawns it and gives its stdout and stderr to two
 * detached threads, one queueing lines in a channel and the other logging them. A command first
 * empties that channel, writes one line, then reads until an OK or ERR line, while EVENT lines
 * move the caller's capture stage. Commands on one session must not overlap, because a reply is
 * matched only by its order and command name.
 */
#include "core/cameras/sony_helper.h"

#include "core/boundary/thread_spawn.h"
#include "core/hardware/unicode_text.h"

#include <cerrno>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace nativecore::cameras {

namespace {

using Stream = platform::ChildProcess::Stream;

constexpr std::size_t readBuffer = 8192;

bool validUtf8(std::string_view text) {
    return hardware::fromUtf8Lossy(text) == text;
}

// Reads lines up to a line feed (a carriage return before it dropped; a last line without one
// still counts) and hands each to sink until it refuses one. Stops at the end of the stream, a
// read error or a line that is not UTF-8, and closes the pipe.
template <typename Sink>
void readLines(int fd, Sink sink) {
    // Keeps the bytes after the last line feed between reads, so a line cut in two is joined:
    // "OK\tPRE" followed by "VIEW\t1\n" is delivered once, whole.
    std::string pending;
    char buffer[readBuffer];
    // False means stop reading, whether the line was malformed or the sink refused it.
    const auto deliver = [&](std::string line) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        return validUtf8(line) && sink(std::move(line));
    };
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        // A signal can interrupt read without the stream having ended, so the read is repeated.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // Zero is the end of the stream and a negative count any other error; both deliver the
        // unfinished rest before leaving.
        if (n <= 0) {
            if (!pending.empty()) {
                deliver(std::move(pending));
            }
            break;
        }
        pending.append(buffer, static_cast<std::size_t>(n));
        bool going = true;
        // One read can bring several lines, so the buffer is emptied of complete ones before the
        // next read blocks.
        for (std::size_t end; going && (end = pending.find('\n')) != std::string::npos;) {
            std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            going = deliver(std::move(line));
        }
        if (!going) {
            break;
        }
    }
    ::close(fd);
}

// The result has at least one field, even for an empty line, which is why callers may read
// fields[0] unchecked. Empty fields are kept: "OK\tPREVIEW\t" splits into "OK", "PREVIEW" and "".
std::vector<std::string> splitFields(const std::string& line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        const auto tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab - start));
        if (tab == std::string::npos) {
            return fields;
        }
        start = tab + 1;
    }
}

// The trailing tab is part of the prefix, so a bare "OK\tPREVIEW" does not match and is logged
// like other output.
bool isSuccessfulPreviewLine(const std::string& line) {
    return line.rfind("OK\tPREVIEW\t", 0) == 0;
}

// What an event line means for the capture stage and the log.
void applyEvent(const std::vector<std::string>& fields, std::atomic<SonyCaptureStage>& stage,
                const std::function<void(std::string_view)>& log) {
    // An event without a name is ignored, and an unknown name changes nothing. No event sets the
    // stage back to idle; that is left to the stage's owner.
    if (fields.size() < 2) {
        return;
    }
    if (fields[1] == "CAPTURING") {
        stage.store(SonyCaptureStage::capturing);
    } else if (fields[1] == "DOWNLOADING") {
        stage.store(SonyCaptureStage::downloading);
    } else if (fields[1] == "FORCED") {
        log("sony autofocus did not lock; forced non-AF capture fallback started");
    }
}

// Separates a reply naming another command from one whose second field is plain data. A new
// command has to be added here too, or its late reply would be accepted as the answer to the next
// command.
bool helperCommandName(const std::string& name) {
    static const char* const names[] = {
        "PROBE",           "CONNECT",          "PREVIEW", "AUTOFOCUS",
        "STUDIO_FLASH_ON", "STUDIO_FLASH_OFF", "CAPTURE", "QUIT"};
    for (const char* known : names) {
        if (name == known) {
            return true;
        }
    }
    return false;
}

} // namespace

SonyHelperSession::SonyHelperSession(const SonyContext& context, platform::ChildProcess process,
                                     boundary::Receiver<std::string> lines)
    : log_(context.log), timings_(context.timings), process_(std::move(process)),
      lines_(std::move(lines)) {}

SonyHelperSession::~SonyHelperSession() {
    quit_sony_helper(*this);
}

Outcome<std::filesystem::path> find_sony_helper(const SonyContext& context) {
    std::vector<std::filesystem::path> folders;
    // The configured folder is only the first candidate: when the program is not in it, the search
    // goes on to the other folders.
    if (auto configured = context.environment("MIVOBOX_SONY_DIR")) {
        folders.emplace_back(*configured);
    }
    if (!context.executableFolder.empty()) {
        folders.push_back(context.executableFolder / "vendor" / "sony-crsdk");
    }
    folders.push_back(context.workingFolder / "vendor" / "sony-crsdk");
    for (const auto& folder : folders) {
        const auto program = folder / sonyHelperProgramName;
        std::error_code ec;
        // A path that cannot be examined counts as missing, so one unreadable folder does not end
        // the search.
        if (std::filesystem::exists(std::filesystem::status(program, ec)) && !ec) {
            return program;
        }
    }
    return fail("Sony camera support is not installed. Reinstall Mivobox with the Sony Camera "
                "Remote SDK component.");
}

Outcome<std::unique_ptr<SonyHelperSession>> start_sony_helper(const SonyContext& context) {
    auto program = find_sony_helper(context);
    if (!program) {
        return fail(program.error());
    }
    const auto folder = program->parent_path();
    // A path that is just the file name has an empty parent, which cannot serve as the child's
    // working folder.
    if (folder.empty()) {
        return fail("Sony camera helper path has no parent folder.");
    }
    context.log("sony helper start path=" + program->string());
    platform::ChildProcessOptions options;
    options.program = program->string();
    options.environment = context.helperEnvironment;
    options.workingFolder = folder;
    std::optional<platform::ChildProcess> process;
    try {
        process.emplace(options);
    } catch (const std::system_error& error) {
        return fail("Could not start Sony camera support: " + error.code().message());
    }
    // Taking the pipes moves the duty to close them here, until a reader thread takes each one
    // over.
    const int out = process->takeOutputPipe(Stream::stdoutStream);
    const int err = process->takeOutputPipe(Stream::stderrStream);
    // A pipe that was not exposed is negative and is skipped, so only the one that was obtained
    // gets closed.
    const auto giveUp = [&](const char* text) {
        for (int fd : {out, err}) {
            if (fd >= 0) {
                ::close(fd);
            }
        }
        return fail(text);
    };
    if (out < 0) {
        return giveUp("Sony camera helper did not expose stdout.");
    }
    if (err < 0) {
        return giveUp("Sony camera helper did not expose stderr.");
    }
    auto [sender, receiver] = boundary::makeChannel<std::string>();
    try {
        boundary::spawnDetachedThread(pipe_line_reader, int(out), std::move(sender));
    } catch (const std::system_error& error) {
        ::close(err);
        return fail("Could not start Sony camera support: " + error.code().message());
    }
    try {
        boundary::spawnDetachedThread(sony_stderr_logger, int(err),
                                      std::function<void(std::string_view)>(context.log));
    } catch (const std::system_error&) {
        ::close(err); // the helper's diagnostics go unread; the protocol still works
    }
    // The constructor is private and open to this function as a friend, so std::make_unique could
    // not call it.
    return std::unique_ptr<SonyHelperSession>(
        new SonyHelperSession(context, std::move(*process), std::move(receiver)));
}

// Returning destroys the sender, which the command client sees as a disconnected channel and
// reports as a stopped helper.
void pipe_line_reader(int fd, boundary::Sender<std::string> lines) {
    readLines(fd, [&](std::string line) { return lines.send(std::move(line)); });
}

void sony_stderr_logger(int fd, std::function<void(std::string_view)> log) {
    readLines(fd, [&](std::string line) {
        log("sony helper stderr: " + line);
        return true;
    });
}

Outcome<std::vector<std::string>> sony_command(SonyHelperSession& session,
                                               const std::string& command, milliseconds timeout,
                                               std::atomic<SonyCaptureStage>& stage) {
    const auto& log = session.log_;
    // Whatever waits in the queue now was written before this command: events still count,
    // replies belong to a command that already gave up on them.
    for (;;) {
        // A zero wait takes only what is already queued, so the drain ends at the first moment the
        // queue is empty.
        auto waiting = session.lines_.receiveFor(milliseconds(0));
        if (waiting.status != boundary::ReceiveStatus::received) {
            break;
        }
        const auto fields = splitFields(*waiting.value);
        if (fields[0] == "EVENT") {
            applyEvent(fields, stage, log);
        } else if (fields[0] == "OK" || fields[0] == "ERR") {
            log("sony helper stale reply dropped: " + *waiting.value);
        }
    }

    // Preview commands and their successful replies stay out of the log; a failed preview is still
    // logged.
    const bool preview = command == "PREVIEW";
    if (!preview) {
        log("sony helper command: " + command);
    }
    try {
        const std::string line = command + "\n";
        // A short count means the pipe had no room for the whole line within the write limit, so
        // no reply is awaited.
        if (session.process_.writeStdin(line, session.timings_.write) < line.size()) {
            return fail("Could not send a command to the Sony camera: " +
                        std::make_error_code(std::errc::timed_out).message());
        }
    } catch (const std::system_error& error) {
        return fail("Could not send a command to the Sony camera: " + error.code().message());
    } catch (const std::logic_error& error) {
        return fail(std::string("Could not send a command to the Sony camera: ") + error.what());
    }

    for (;;) {
        // The full time-out starts again with each line. With 50000 ms for CAPTURE, an event after
        // 40 seconds allows another 50, so a command can take longer than its time-out.
        auto next = session.lines_.receiveFor(timeout);
        if (next.status == boundary::ReceiveStatus::disconnected) {
            return fail("Sony camera helper stopped unexpectedly.");
        }
        if (next.status == boundary::ReceiveStatus::timedOut) {
            return fail("Sony camera command '" + command + "' timed out.");
        }
        const std::string& line = *next.value;
        if (!(preview && isSuccessfulPreviewLine(line))) {
            log("sony helper output: " + line);
        }
        auto fields = splitFields(line);
        // After a CAPTURE that timed out, a late "OK\tCAPTURE" read while PREVIEW waits is dropped
        // and the wait goes on. A bare "OK", or one whose second field is no command name, is
        // accepted.
        if (fields[0] == "OK") {
            // A reply that names another command is a late one that arrived after the drain.
            if (fields.size() >= 2 && fields[1] != command && helperCommandName(fields[1])) {
                log("sony helper stale reply dropped: " + line);
                continue;
            }
            return fields;
        }
        if (fields[0] == "ERR") {
            return fail(fields.size() >= 2 ? fields[1] : "Sony camera operation failed.");
        }
        if (fields[0] == "EVENT") {
            applyEvent(fields, stage, log);
        }
    }
}

void quit_sony_helper(SonyHelperSession& session) {
    if (session.stopped_) {
        return;
    }
    // Set before the first step, so the destructor does nothing after an explicit stop.
    session.stopped_ = true;
    auto& process = session.process_;
    try {
        // The write gets only the short poll interval, 50 ms by default, so a full pipe hardly
        // delays the stop.
        process.writeStdin("QUIT\n", session.timings_.quitPoll);
    } catch (const std::exception&) {
        // A helper that no longer reads is ended below.
    }
    // With the default 3000 ms wait and 50 ms poll, the helper is checked about 60 times before it
    // is terminated.
    const auto deadline = std::chrono::steady_clock::now() + session.timings_.quitWait;
    bool ended = false;
    while (!ended && std::chrono::steady_clock::now() < deadline) {
        try {
            ended = process.wait(milliseconds(0)).has_value();
        } catch (const std::exception&) {
            break;
        }
        if (!ended) {
            std::this_thread::sleep_for(session.timings_.quitPoll);
        }
    }
    try {
        // Reached after the deadline, after a failed wait and after a normal end; only a helper
        // still running is terminated.
        if (!process.wait(milliseconds(0))) {
            process.terminate(milliseconds(500));
        }
    } catch (const std::exception&) {
        // Ending it is all that is left to try, and its outcome is not looked at.
    }
    session.log_("sony helper stopped");
}

} // namespace nativecore::cameras
