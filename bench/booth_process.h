#pragma once

// The delivered booth program as a separate process, on folders of its own and the offscreen
// platform, asked to report its first frames (MIVOBOX_REPORT_FIRST_FRAMES): what the start-up
// benchmark starts again and again.
#include "platform/child_process.h"
#include "platform/known_folders.h"
#include "platform/scoped_temp_folder.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace mivo::bench {

// Every folder variable of one booth in a temporary folder: the booth finds no store, no session
// and no logs of another run.
class BoothFolders {
  public:
    BoothFolders();

    // The booth's whole environment.
    const std::vector<std::string>& environment() const { return environment_; }
    // The same variables as a lookup, for what this process writes for the booth (its session).
    platform::EnvironmentLookup lookup() const;

  private:
    platform::ScopedTempFolder temp_{"mivobox-startup"};
    std::vector<std::string> environment_;
};

class BoothProcess {
  public:
    using Clock = std::chrono::steady_clock;

    BoothProcess(const std::string& program, const BoothFolders& folders);

    // The moment just before the program was spawned.
    Clock::time_point started() const { return started_; }
    pid_t pid() const { return process_.pid(); }
    bool running() { return process_.running(); }

    // The time from the spawn to the end of the screen's first paint, as the booth stamped it
    // on the same monotonic clock; none when the booth ended or the time ran out first.
    std::optional<std::chrono::nanoseconds> firstFrameOf(const std::string& screen,
                                                         std::chrono::milliseconds timeout);
    // What the booth wrote to its standard error so far (for a failure's report).
    const std::string& errorOutput() const { return errorOutput_; }

    platform::ExitStatus stop();

  private:
    Clock::time_point started_;
    platform::ChildProcess process_;
    std::string errorOutput_;
};

} // namespace mivo::bench
