// The booth's cold start and its idle memory, measured on the delivered program (the host with
// the application and the real native core beside it) against devcloud on the port the build's
// cloud settings name, on the offscreen platform. A plain program, not Google Benchmark: each
// figure is a whole process's life.
//
//   login    exec to the first painted frame of the login screen, no saved session (goal 1.5 s)
//   console  exec to the first painted frame of the admin console with a saved session (2.5 s)
//   idle     resident memory after ten minutes with the console open, the health monitor, the
//            event-sync driver and the heartbeat running against devcloud (goal under 250 MB)
//
// Each start has folders of its own (a new store, no logs), so every start is the booth's first
// on that machine's account, with the program's files in the page cache.
//   startup_bench [--runs N] [--idle-minutes M] [--only login|console|idle]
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
};

Options parse(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string flag = argv[i];
        if (i + 1 >= argc) {
            throw std::invalid_argument("usage: startup_bench [--runs N] [--idle-minutes M] "
                                        "[--only login|console|idle]");
        }
        const std::string value = argv[++i];
        if (flag == "--runs") {
            options.runs = std::max(1, std::stoi(value));
        } else if (flag == "--idle-minutes") {
            options.idleMinutes = std::max(0, std::stoi(value));
        } else if (flag == "--only") {
            options.only = value;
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

void reportStarts(const char* name, std::vector<double> figures, double goalMs) {
    std::sort(figures.begin(), figures.end());
    const std::size_t middle = figures.size() / 2;
    const double median =
        figures.size() % 2 == 1 ? figures[middle] : (figures[middle - 1] + figures[middle]) / 2.0;
    std::printf("%-8s runs %zu  median %.0f ms  min %.0f ms  max %.0f ms  (goal %.0f ms: %s)\n",
                name, figures.size(), median, figures.front(), figures.back(), goalMs,
                median <= goalMs ? "met" : "missed");
    std::fflush(stdout);
}

std::chrono::nanoseconds startOnce(const char* screen, bool withSession, bool first) {
    BoothFolders folders;
    if (withSession) {
        saveSession(folders, first);
    }
    BoothProcess booth(MIVOBOX_PROGRAM, folders);
    const auto painted = booth.firstFrameOf(screen, kFrameWait);
    booth.stop();
    if (!painted) {
        throw std::runtime_error(std::string("no first frame of ") + screen +
                                 "; the booth said:\n" + booth.errorOutput());
    }
    return *painted;
}

double megabytes(std::int64_t bytes) {
    return double(bytes) / (1024.0 * 1024.0);
}

void idleMemory(int minutes, bool first) {
    BoothFolders folders;
    saveSession(folders, first);
    BoothProcess booth(MIVOBOX_PROGRAM, folders);
    if (!booth.firstFrameOf("adminServiceScreen", kFrameWait)) {
        throw std::runtime_error("no admin console; the booth said:\n" + booth.errorOutput());
    }
    std::printf("idle     minute  rss MB  peak MB  threads  files  children\n");
    for (int minute = 0; minute <= minutes; ++minute) {
        if (minute > 0) {
            std::this_thread::sleep_for(60s);
        }
        if (!booth.running()) {
            throw std::runtime_error("the booth ended while idle:\n" + booth.errorOutput());
        }
        const mivo::soak::ProcessSample sample = mivo::soak::sampleProcess(booth.pid());
        std::printf("idle     %6d  %6.1f  %7.1f  %7d  %5d  %8d\n", minute,
                    megabytes(sample.residentBytes), megabytes(sample.peakResidentBytes),
                    sample.threads, sample.openFiles, sample.children);
        std::fflush(stdout);
        if (minute == minutes) {
            std::printf("idle     after %d minutes: %.1f MB resident (goal under 250 MB: %s)\n",
                        minutes, megabytes(sample.residentBytes),
                        megabytes(sample.residentBytes) < 250.0 ? "met" : "missed");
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
        if (wants("login")) {
            std::vector<double> figures;
            for (int run = 0; run < options.runs; ++run) {
                figures.push_back(milliseconds(startOnce("mivoLoginScreen", false, false)));
            }
            reportStarts("login", figures, 1500);
        }
        if (wants("console")) {
            std::vector<double> figures;
            for (int run = 0; run < options.runs; ++run) {
                figures.push_back(milliseconds(startOnce("adminServiceScreen", true, !signedUp)));
                signedUp = true;
            }
            reportStarts("console", figures, 2500);
        }
        if (wants("idle")) {
            idleMemory(options.idleMinutes, !signedUp);
        }
        std::printf("load at end: %s\n", loadAverage().c_str());
        return 0;
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "startup_bench: %s\n", failure.what());
        return 1;
    }
}
