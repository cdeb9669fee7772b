/*
 * Runs a devcloud from the command line until it is told to stop. main has parse fill the
 * settings, blocks the stop signals, starts the cloud, prints its address and then sleeps in
 * sigwait. The signals must be blocked before the cloud starts its threads. The exit status is 0
 * after a stop or --help, 1 for a failure while running, 2 for bad arguments and kPortTaken for a
 * port in use.
 */
#include "devcloud/dev_cloud.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <malloc.h>
#include <pthread.h>
#include <string>

namespace {

// Callers may rely on this number, since the usage text promises it; change both together.
constexpr int kPortTaken = 3;

// The defaults for the request size and the idle time are written out here as text, so they have
// to be kept in step with Settings by hand.
constexpr const char* kUsage =
    "usage: devcloud [--data DIR] [--port N] [--api-key KEY] [--project ID] [--bucket NAME]\n"
    "                [--public-site URL] [--threads N] [--keep-alive-ms N]\n"
    "                [--idle-connection-seconds N] [--max-request-bytes N]\n"
    "                [--error-report-key KEY] [--test-control] [--simulate-ai]\n"
    "Serves the booth's cloud back end and the maker's web site on 127.0.0.1 and prints its\n"
    "base address. Without --data everything lives in memory and is gone when devcloud stops.\n"
    "The port is the one the booth's default build settings name unless --port says otherwise\n"
    "(0 takes any free port); when it is in use devcloud says so and exits with status 3.\n"
    "Request bodies over --max-request-bytes (128 MiB unless told) are refused with 413.\n"
    "A connection left idle between calls is closed after --idle-connection-seconds (5).\n";

// Returns false when help was printed and nothing should be started, and throws on bad input. The
// exceptions std::stoi and std::stoll throw for text that is no number reach the same handler in
// main. A flag given twice keeps its last value.
bool parse(int argc, char** argv, devcloud::Settings& settings) {
    for (int i = 1; i < argc; ++i) {
        const std::string flag = argv[i];
        // Moves i on to the value, so the loop's own step then lands on the next flag. Call it
        // once per flag: a second call would swallow the following argument.
        const auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                throw std::invalid_argument(flag + " needs a value");
            }
            return argv[++i];
        };
        if (flag == "--data") {
            settings.dataDir = value();
        } else if (flag == "--port") {
            const std::string text = value();
            std::size_t used = 0;
            const int port = std::stoi(text, &used);
            // std::stoi stops at the first character that is no digit: "80x" gives 80 with used at
            // 2, which differs from the size 3 and is refused.
            if (used != text.size() || port < 0 || port > 65535) {
                throw std::invalid_argument("--port takes 0 to 65535");
            }
            settings.port = port;
        } else if (flag == "--api-key") {
            settings.apiKey = value();
        } else if (flag == "--project") {
            settings.projectId = value();
        } else if (flag == "--bucket") {
            settings.bucket = value();
        } else if (flag == "--public-site") {
            settings.publicSite = value();
        } else if (flag == "--threads") {
            settings.threads = std::stoi(value());
        } else if (flag == "--keep-alive-ms") {
            // Zero and negative values are raised to 1 here, not refused.
            settings.keepAliveMs = std::max(1, std::stoi(value()));
        } else if (flag == "--idle-connection-seconds") {
            settings.idleConnectionSeconds = std::max(1, std::stoi(value()));
        } else if (flag == "--max-request-bytes") {
            const long long bytes = std::stoll(value());
            // Checked before the conversion below, which would turn -1 into an enormous unsigned
            // limit.
            if (bytes < 1) {
                throw std::invalid_argument("--max-request-bytes takes a positive number");
            }
            settings.maxRequestBytes = std::size_t(bytes);
        } else if (flag == "--error-report-key") {
            settings.errorReportKey = value();
        } else if (flag == "--test-control") {
            settings.testControl = true;
        } else if (flag == "--simulate-ai") {
            settings.simulateAi = true;
        } else if (flag == "--help" || flag == "-h") {
            std::cout << kUsage;
            return false;
        } else {
            throw std::invalid_argument("unknown argument " + flag);
        }
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    // Request bodies run to many megabytes, on whichever worker thread reads them. Left to
    // itself, the allocator would serve later ones from the heap of each worker and keep that
    // memory after them; with a fixed threshold every large buffer is given back when freed.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
    devcloud::Settings settings;
    // Set before parsing, so that --port can replace it.
    settings.port = devcloud::Settings::kDefaultPort;
    try {
        if (!parse(argc, argv, settings)) {
            return 0;
        }
    } catch (const std::exception& error) {
        std::cerr << "devcloud: " << error.what() << "\n" << kUsage;
        return 2;
    }
    // The server's threads inherit this mask, so only the main thread takes the stop signals.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // sigwait needs the signals blocked. One that arrives during startup stays pending and is
    // taken as soon as sigwait is reached.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // Writing to a connection the client has closed then fails with an error and does not end the
    // process.
    std::signal(SIGPIPE, SIG_IGN);
    try {
        devcloud::DevCloud cloud(settings);
        // std::endl flushes, so a program reading this through a pipe gets the address at once.
        std::cout << cloud.start() << std::endl;
        int received = 0;
        sigwait(&stopSignals, &received);
        cloud.stop();
    } catch (const devcloud::PortTaken& error) {
        // Handlers are tried in order, so this one has to stay ahead of the general one.
        std::cerr << "devcloud: " << error.what()
                  << "; another devcloud may be running there (use --port to choose another)"
                  << std::endl;
        return kPortTaken;
    } catch (const std::exception& error) {
        std::cerr << "devcloud: " << error.what() << std::endl;
        return 1;
    }
    return 0;
}
