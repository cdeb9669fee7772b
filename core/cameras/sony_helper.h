#pragma once

#include "core/boundary/channel.h"
#include "core/cameras/outcome.h"
#include "core/cameras/sony_context.h"
#include "platform/child_process.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The native core's side of the Sony helper's line protocol: the helper process, its two reader
// threads and the line queue between them and the one command client that reads it under the
// Sony session lock.
namespace nativecore::cameras {

// The Sony back end's capture stage: idle, capturing, downloading.
enum class SonyCaptureStage : std::uint8_t {
    idle = 0,
    capturing = 1,
    downloading = 2,
};

class SonyHelperSession {
  public:
    // Stops the helper (quit_sony_helper) and drops the queue.
    ~SonyHelperSession();
    SonyHelperSession(const SonyHelperSession&) = delete;
    SonyHelperSession& operator=(const SonyHelperSession&) = delete;

    pid_t pid() const { return process_.pid(); }

  private:
    friend Outcome<std::unique_ptr<SonyHelperSession>> start_sony_helper(const SonyContext&);
    friend Outcome<std::vector<std::string>> sony_command(SonyHelperSession&, const std::string&,
                                                          milliseconds,
                                                          std::atomic<SonyCaptureStage>&);
    friend void quit_sony_helper(SonyHelperSession&);

    SonyHelperSession(const SonyContext& context, platform::ChildProcess process,
                      boundary::Receiver<std::string> lines);

    std::function<void(std::string_view)> log_;
    SonyTimings timings_;
    platform::ChildProcess process_;
    boundary::Receiver<std::string> lines_;
    bool stopped_ = false;
};

// The folder that holds the helper program: MIVOBOX_SONY_DIR, then "vendor/sony-crsdk" beside
// the running program, then below the working folder; the first that has it.
Outcome<std::filesystem::path> find_sony_helper(const SonyContext& context);

// Starts the helper with three pipes and its two reader threads. Writes nothing to it.
Outcome<std::unique_ptr<SonyHelperSession>> start_sony_helper(const SonyContext& context);

// Sends one command and waits for its reply; the time-out bounds the silence between two lines.
// Returns the fields of the "OK" line, or the error text. Event lines move the capture stage.
// Lines already waiting when the command is sent belong to earlier commands: their events are
// applied and their replies dropped, so a late reply is never taken for this command's.
Outcome<std::vector<std::string>> sony_command(SonyHelperSession& session,
                                               const std::string& command, milliseconds timeout,
                                               std::atomic<SonyCaptureStage>& stage);

// "QUIT", up to the quit wait for the helper to end, then terminate. Never fails.
void quit_sony_helper(SonyHelperSession& session);

// The reader threads' bodies; each owns and closes its pipe.
void pipe_line_reader(int fd, boundary::Sender<std::string> lines);
void sony_stderr_logger(int fd, std::function<void(std::string_view)> log);

} // namespace nativecore::cameras
