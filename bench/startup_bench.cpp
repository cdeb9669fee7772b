// The booth's cold start and its idle memory, measured on the delivered program (the host with
// the application and the real native core beside it) against devcloud on the port the build's
// cloud settings name, on the offscreen platform. A plain program, not Google Benchmark: each
// figure is a whole process's life.
//
//   login    exec to the first painted frame of the login screen, no saved session (goal 1.5 s),
//            beside a bare Qt Widgets window started the same way (goal: at most 6 times its time);
//            "login again" is the next start on the same folders, whose store the first made (the
//            first start adds the store's columns one durable statement at a time)
//   console  exec to the first painted frame of the admin console with a saved session (2.5 s)
//   idle     resident memory after ten minutes with the console open, the health monitor, the
//            event-sync driver and the heartbeat running against devcloud (goal at most 80 MiB),
//            with its proportional share (PSS: shared pages divided among the processes that map
//            them) and the shared libraries it has loaded
//
// Each start has folders of its own (a new store, no logs), so every start is the booth's first
// on that machine's account, with the program's files in the page cache.
// --before PROGRAM measures another build of the booth (an earlier one) the same way in the same
// run, its starts taking turns with this build's, so that both see the same load.
//   startup_bench [--runs N] [--idle-minutes M] [--only login|console|idle] [--before PROGRAM]
#include "app/shell/auth_session_file.h"
#include "app/shell/mivo_auth_settings.h"
#include "app/shell/mivo_firebase_auth_client.h"
#include "bench/booth_process.h"
#include "testing/run_task.h"
#include "testing/soak/process_sample.h"

#include <QCoreApplication>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;
using mivo::bench::BoothFolders;
using mivo::bench::BoothProcess;

constexpr auto kFrameWait = 120s;
const std::string kEmail = "startup-bench@example.test";
const std::string kPassword = "startup-bench-1";

struct Options {
    int runs = 5;
    int idleMinutes = 10;
    std::string only;
    std::string before;
};

Options parse(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string flag = argv[i];
        if (i + 1 >= argc) {
            throw std::invalid_argument("usage: startup_bench [--runs N] [--idle-minutes M] "
                                        "[--only login|console|idle] [--before PROGRAM]");
        }
        const std::string value = argv[++i];
        if (flag == "--runs") {
            options.runs = std::max(1, std::stoi(value));
        } else if (flag == "--idle-minutes") {
            options.idleMinutes = std::max(0, std::stoi(value));
        } else if (flag == "--only") {
            options.only = value;
        } else if (flag == "--before") {
            options.before = value;
        } else {
            throw std::invalid_argument("unknown flag " + flag);
        }
    }
    return options;
}

std::string loadAverage() {
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen + " on " +
           std::to_string(std::thread::hardware_concurrency()) + " CPUs";
}

// devcloud on the build's port, in memory, for the whole run. The connections a devcloud of a
// run just before closed keep the port for a minute (TIME_WAIT), so a taken port is tried again
// for a while before it counts as another program's.
class Cloud {
  public:
    Cloud() {
        const auto deadline = std::chrono::steady_clock::now() + 90s;
        while (true) {
            process_.emplace(options());
            if (process_->readLine(platform::ChildProcess::Stream::stdoutStream, 60s)) {
                return;
            }
            const auto status = process_->wait(5s);
            const bool taken =
                status && status->kind == platform::ExitStatus::Kind::exited && status->value == 3;
            if (!taken) {
                throw std::runtime_error(
                    "devcloud did not start: " +
                    process_->readToEnd(platform::ChildProcess::Stream::stderrStream, 1s));
            }
            if (std::chrono::steady_clock::now() > deadline) {
                throw std::runtime_error("port " + std::to_string(MIVO_DEVCLOUD_PORT) +
                                         " is taken: stop what holds it (another devcloud?)");
            }
            std::this_thread::sleep_for(2s);
        }
    }
    ~Cloud() { process_->terminate(5s); }

  private:
    static platform::ChildProcessOptions options() {
        platform::ChildProcessOptions options;
        options.program = MIVO_DEVCLOUD_PROGRAM;
        options.arguments = {"--port", std::to_string(MIVO_DEVCLOUD_PORT)};
        options.environment = {"PATH=/usr/bin:/bin"};
        options.stdinMode = platform::StreamMode::null;
        return options;
    }

    std::optional<platform::ChildProcess> process_;
};

// The session file an earlier sign-in left, written by the booth's own sign-in client.
void saveSession(const BoothFolders& folders, bool signUp) {
    mivo::shell::MivoFirebaseAuthClient client(
        mivo::shell::MivoAuthSettings::fromBuild(),
        mivo::shell::AuthSessionFile::forUser(platform::KnownFolders(folders.lookup())));
    const QString email = QString::fromStdString(kEmail);
    const QString password = QString::fromStdString(kPassword);
    mivo::testing::runTask(signUp ? client.signUp(email, password)
                                  : client.signIn(email, password));
    client.close();
}

double milliseconds(std::chrono::nanoseconds span) {
    return std::chrono::duration<double, std::milli>(span).count();
}

double median(std::vector<double> figures) {
    std::sort(figures.begin(), figures.end());
    const std::size_t middle = figures.size() / 2;
    return figures.size() % 2 == 1 ? figures[middle]
                                   : (figures[middle - 1] + figures[middle]) / 2.0;
}

// Gives the median.
double reportStarts(const std::string& name, const std::vector<double>& figures, double goalMs) {
    const double middle = median(figures);
    const auto [least, most] = std::minmax_element(figures.begin(), figures.end());
    std::printf("%-8s runs %zu  median %.0f ms  min %.0f ms  max %.0f ms", name.c_str(),
                figures.size(), middle, *least, *most);
    if (goalMs > 0) {
        std::printf("  (goal %.0f ms: %s)", goalMs, middle <= goalMs ? "met" : "missed");
    }
    std::printf("\n");
    std::fflush(stdout);
    return middle;
}

void reportRatio(const std::string& name, double ms, double bareMs, double goal) {
    std::printf("%-8s %.1f times the bare window (goal at most %.0f: %s)\n", name.c_str(),
                ms / bareMs, goal, ms / bareMs <= goal ? "met" : "missed");
    std::fflush(stdout);
}

// The shared libraries mapped into the process (distinct files whose name holds ".so").
int mappedLibraries(pid_t pid) {
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    std::set<std::string> libraries;
    std::string line;
    while (std::getline(maps, line)) {
        const auto slash = line.find('/');
        if (slash != std::string::npos && line.find(".so", slash) != std::string::npos) {
            libraries.insert(line.substr(slash));
        }
    }
    return int(libraries.size());
}

// A figure of /proc/<pid>/smaps_rollup in bytes ("Pss:  1234 kB"); -1 when it cannot be read.
std::int64_t rollupBytes(pid_t pid, const std::string& key) {
    std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
    std::string line;
    while (std::getline(rollup, line)) {
        if (line.rfind(key + ":", 0) == 0) {
            std::istringstream figure(line.substr(key.size() + 1));
            std::int64_t kilobytes = -1;
            figure >> kilobytes;
            return kilobytes < 0 ? -1 : kilobytes * 1024;
        }
    }
    return -1;
}

struct Start {
    std::chrono::nanoseconds painted;
    // The shared libraries loaded when the screen was first painted.
    int libraries = 0;
};

Start startIn(const BoothFolders& folders, const std::string& program, const char* screen) {
    BoothProcess booth(program, folders);
    const auto painted = booth.firstFrameOf(screen, kFrameWait);
    const int libraries = painted ? mappedLibraries(booth.pid()) : 0;
    booth.stop();
    if (!painted) {
        throw std::runtime_error(std::string("no first frame of ") + screen + " from " +
                                 program + "; the booth said:\n" + booth.errorOutput());
    }
    return {*painted, libraries};
}

Start startOnce(const std::string& program, const char* screen, bool withSession, bool first) {
    BoothFolders folders;
    if (withSession) {
        saveSession(folders, first);
    }
    return startIn(folders, program, screen);
}

double megabytes(std::int64_t bytes) {
    return double(bytes) / (1024.0 * 1024.0);
}

void idleMemory(const std::string& name, const std::string& program, int minutes, bool first) {
    BoothFolders folders;
    saveSession(folders, first);
    BoothProcess booth(program, folders);
    if (!booth.firstFrameOf("adminServiceScreen", kFrameWait)) {
        throw std::runtime_error("no admin console; the booth said:\n" + booth.errorOutput());
    }
    std::printf("idle     %s\n", name.c_str());
    std::printf("idle     minute  rss MB  pss MB  anon MB  peak MB  libs  threads  files  "
                "children\n");
    for (int minute = 0; minute <= minutes; ++minute) {
        if (minute > 0) {
            std::this_thread::sleep_for(60s);
        }
        if (!booth.running()) {
            throw std::runtime_error("the booth ended while idle:\n" + booth.errorOutput());
        }
        const mivo::soak::ProcessSample sample = mivo::soak::sampleProcess(booth.pid());
        const std::int64_t pss = rollupBytes(booth.pid(), "Pss");
        std::printf("idle     %6d  %6.1f  %6.1f  %7.1f  %7.1f  %4d  %7d  %5d  %8d\n", minute,
                    megabytes(sample.residentBytes), megabytes(pss),
                    megabytes(sample.anonymousResidentBytes), megabytes(sample.peakResidentBytes),
                    mappedLibraries(booth.pid()), sample.threads, sample.openFiles,
                    sample.children);
        std::fflush(stdout);
        if (minute == minutes) {
            std::printf("idle     after %d minutes: %.1f MiB resident, %.1f MiB proportional "
                        "(goal at most 80 MiB resident: %s)\n",
                        minutes, megabytes(sample.residentBytes), megabytes(pss),
                        megabytes(sample.residentBytes) <= 80.0 ? "met" : "missed");
        }
    }
    booth.stop();
}

} // namespace

int main(int argc, char** argv) {
    try {
        const Options options = parse(argc, argv);
        QCoreApplication application(argc, argv);
        std::printf("load at start: %s\n", loadAverage().c_str());
        Cloud cloud;
        bool signedUp = false;
        const auto wants = [&](const char* name) {
            return options.only.empty() || options.only == name;
        };
        // This build first, then the earlier one when given.
        std::vector<std::pair<std::string, std::string>> builds{{"", MIVOBOX_PROGRAM}};
        if (!options.before.empty()) {
            builds.emplace_back("before ", options.before);
        }
        if (wants("login")) {
            std::vector<double> bare;
            std::vector<std::vector<double>> figures(builds.size());
            std::vector<std::vector<double>> again(builds.size());
            int bareLibraries = 0;
            std::vector<int> libraries(builds.size());
            for (int run = 0; run < options.runs; ++run) {
                const Start bareStart =
                    startOnce(MIVO_BARE_WINDOW_PROGRAM, "bareWindow", false, false);
                bare.push_back(milliseconds(bareStart.painted));
                bareLibraries = bareStart.libraries;
                for (std::size_t build = 0; build < builds.size(); ++build) {
                    const BoothFolders folders;
                    const Start start = startIn(folders, builds[build].second, "mivoLoginScreen");
                    figures[build].push_back(milliseconds(start.painted));
                    libraries[build] = start.libraries;
                    again[build].push_back(milliseconds(
                        startIn(folders, builds[build].second, "mivoLoginScreen").painted));
                }
            }
            const double bareMs = reportStarts("bare", bare, 0);
            std::printf("bare     %d shared libraries at the first frame\n", bareLibraries);
            for (std::size_t build = 0; build < builds.size(); ++build) {
                const std::string name = builds[build].first + "login";
                reportRatio(name, reportStarts(name, figures[build], 1500), bareMs, 6);
                std::printf("%-8s %d shared libraries at the first frame\n", name.c_str(),
                            libraries[build]);
                const std::string nameAgain = name + " again";
                reportRatio(nameAgain, reportStarts(nameAgain, again[build], 1500), bareMs, 6);
            }
        }
        if (wants("console")) {
            std::vector<std::vector<double>> figures(builds.size());
            for (int run = 0; run < options.runs; ++run) {
                for (std::size_t build = 0; build < builds.size(); ++build) {
                    figures[build].push_back(milliseconds(
                        startOnce(builds[build].second, "adminServiceScreen", true, !signedUp)
                            .painted));
                    signedUp = true;
                }
            }
            for (std::size_t build = 0; build < builds.size(); ++build) {
                reportStarts(builds[build].first + "console", figures[build], 2500);
            }
        }
        if (wants("idle")) {
            for (const auto& [name, program] : builds) {
                idleMemory(name.empty() ? "this build" : "the build before", program,
                           options.idleMinutes, !signedUp);
                signedUp = true;
            }
        }
        std::printf("load at end: %s\n", loadAverage().c_str());
        return 0;
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "startup_bench: %s\n", failure.what());
        return 1;
    }
}
