/*
 * Starts the booth in a closed-off environment and measures how long a screen takes to its first
 * painted frame. BoothFolders creates the folders and the variables that point to them;
 * BoothProcess notes the time, spawns the program with those variables and reads its standard
 * error line by line. Lines are consumed as they are read, so several screens must be asked for in
 * the order in which they appear. stop() ends the process and collects the output that is left.
 */
#include "bench/booth_process.h"

#include <cstdlib>
#include <filesystem>
#include <map>

namespace mivo::bench {

namespace {

namespace fs = std::filesystem;

platform::ChildProcessOptions boothOptions(const std::string& program,
                                           const BoothFolders& folders) {
    platform::ChildProcessOptions options;
    options.program = program;
    options.environment = folders.environment();
    // Input and output are not used; standard error keeps its default mode, as firstFrameOf()
    // reads the stamps from it.
    options.stdinMode = platform::StreamMode::null;
    options.stdoutMode = platform::StreamMode::null;
    return options;
}

} // namespace

BoothFolders::BoothFolders() {
    const fs::path root = temp_.path();
    for (const char* folder : {"run", "home", "state", "data", "config"}) {
        fs::create_directories(root / folder);
    }
    // The XDG rules want the runtime folder open to its owner alone, whatever the umask gave it.
    fs::permissions(root / "run", fs::perms::owner_all);
    environment_ = {
        "PATH=/usr/bin:/bin",
        "HOME=" + (root / "home").string(),
        "XDG_RUNTIME_DIR=" + (root / "run").string(),
        "XDG_STATE_HOME=" + (root / "state").string(),
        "XDG_DATA_HOME=" + (root / "data").string(),
        "XDG_CONFIG_HOME=" + (root / "config").string(),
        "QT_QPA_PLATFORM=offscreen",
        "MIVOBOX_REPORT_FIRST_FRAMES=1",
    };
    // A sanitizer build's booth: its leak check at the end has nothing to do with start-up.
    std::string asan = "ASAN_OPTIONS=detect_leaks=0";
    // The list is built from scratch, so sanitizer settings must be carried over by hand. The
    // later option wins: a given "abort_on_error=1" becomes "abort_on_error=1:detect_leaks=0".
    if (const char* given = std::getenv("ASAN_OPTIONS")) {
        asan = std::string("ASAN_OPTIONS=") + given + ":detect_leaks=0";
    }
    environment_.push_back(asan);
    if (const char* given = std::getenv("UBSAN_OPTIONS")) {
        environment_.push_back(std::string("UBSAN_OPTIONS=") + given);
    }
}

platform::EnvironmentLookup BoothFolders::lookup() const {
    std::map<std::string, std::string> variables;
    for (const std::string& variable : environment_) {
        // Splits at the first equals sign, so "ASAN_OPTIONS=detect_leaks=0" keeps "detect_leaks=0"
        // as its value.
        const auto equals = variable.find('=');
        variables[variable.substr(0, equals)] = variable.substr(equals + 1);
    }
    // The map is captured by value, so the lookup does not refer back to this object. An empty
    // value counts as unset.
    return [variables](const std::string& name) -> std::optional<std::string> {
        const auto found = variables.find(name);
        if (found == variables.end() || found->second.empty()) {
            return std::nullopt;
        }
        return found->second;
    };
}

// Members are initialised in the order of their declaration: started_ must stay declared before
// process_, or the spawn itself would drop out of the measured time.
BoothProcess::BoothProcess(const std::string& program, const BoothFolders& folders)
    : started_(Clock::now()), process_(boothOptions(program, folders)) {}

std::optional<std::chrono::nanoseconds>
BoothProcess::firstFrameOf(const std::string& screen, std::chrono::milliseconds timeout) {
    const std::string marker = "mivobox: first frame screen=" + screen + " monotonic_ns=";
    const auto deadline = Clock::now() + timeout;
    while (Clock::now() < deadline) {
        // Worked out anew for each line, so that other output cannot stretch the timeout: 1200 ms
        // into 5000 ms, the next read may wait 3800 ms.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        const std::optional<std::string> line =
            process_.readLine(platform::ChildProcess::Stream::stderrStream, left);
        if (!line) {
            // No line means either the end of the stream or a read that ran out of time; only the
            // end gives up early.
            if (process_.atEnd(platform::ChildProcess::Stream::stderrStream)) {
                return std::nullopt;
            }
            continue;
        }
        errorOutput_ += *line + "\n";
        if (line->starts_with(marker)) {
            // steady_clock is CLOCK_MONOTONIC on Linux, the clock of the booth's stamp.
            const Clock::time_point painted{
                std::chrono::nanoseconds(std::stoll(line->substr(marker.size())))};
            // A stamp of 7,350,000,000 ns with a start at 7,000,000,000 ns gives 350 ms.
            return std::chrono::duration_cast<std::chrono::nanoseconds>(painted - started_);
        }
    }
    return std::nullopt;
}

platform::ExitStatus BoothProcess::stop() {
    const platform::ExitStatus status = process_.terminate(std::chrono::seconds(10));
    // Read after the termination, so that the booth's last messages are included.
    errorOutput_ +=
        process_.readToEnd(platform::ChildProcess::Stream::stderrStream, std::chrono::seconds(1));
    return status;
}

} // namespace mivo::bench
