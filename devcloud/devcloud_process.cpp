/*
 * Runs a program as a child whose standard output is a pipe, and takes the first line it prints as
 * its address. spawn() sets the process id, the pipe and the address; stop() ends the child, reaps
 * it and keeps its exit status, which startAgain() reads to decide whether another try makes
 * sense.
 */
#include "devcloud/devcloud_process.h"

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace devcloud {

// arguments_ keeps the list as given, without the added port, so that startAgain() can add the
// port really used instead of 0.
DevCloudProcess::DevCloudProcess(const std::vector<std::string>& arguments,
                                 std::filesystem::path program)
    : program_(std::move(program)), arguments_(arguments) {
    std::vector<std::string> args = arguments_;
    if (std::find(args.begin(), args.end(), "--port") == args.end()) {
        args.push_back("--port");
        args.push_back("0");
    }
    spawn(std::move(args));
}

void DevCloudProcess::startAgain() {
    if (pid_ > 0) {
        throw std::logic_error("devcloud still runs");
    }
    const std::string::size_type colon = baseUrl_.rfind(':');
    std::vector<std::string> args = arguments_;
    if (std::find(args.begin(), args.end(), "--port") == args.end()) {
        args.push_back("--port");
        args.push_back(baseUrl_.substr(colon + 1));
    }
    const std::string previous = baseUrl_;
    // The connections the last run closed hold the port for a while (TIME_WAIT); devcloud says
    // so with exit status 3 until it is free again.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (true) {
        try {
            spawn(args);
            break;
        } catch (const std::runtime_error&) {
            // A spawn() that got no address has called stop(), so status_ holds the exit status of
            // this try.
            if (status_ != 3 || std::chrono::steady_clock::now() > deadline) {
                throw;
            }
        }
        std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    if (baseUrl_ != previous) {
        throw std::runtime_error("devcloud came back at " + baseUrl_ + ", not " + previous);
    }
}

void DevCloudProcess::spawn(const std::vector<std::string>& arguments) {
    int pipeFds[2];
    // Close-on-exec keeps both pipe ends out of the child; the copy made by dup2 as its standard
    // output does not carry the flag.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        throw std::system_error(errno, std::generic_category(), "pipe");
    }
    const std::filesystem::path& program = program_;
    std::vector<std::string> args = {program.string()};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // argv points into the strings of args, which must stay unchanged until posix_spawn returns.
    for (auto& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    const int error =
        ::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    output_ = pipeFds[0];
    if (error != 0) {
        // Without a child there must be no process id left for stop() to signal.
        pid_ = -1;
        ::close(output_);
        output_ = -1;
        throw std::system_error(error, std::generic_category(), "cannot start " + program.string());
    }
    // The first line it prints is its address; a loaded machine may take a while to start it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    std::string line;
    // The line may come in pieces, so reading goes on until its end has arrived.
    while (line.find('\n') == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd fd{output_, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&fd, 1, int(left.count())) <= 0) {
            stop();
            throw std::runtime_error("devcloud printed no address");
        }
        char buffer[256];
        const auto n = ::read(output_, buffer, sizeof buffer);
        // The parent has closed its own write end, so a child that ends shows up here as 0 bytes.
        if (n <= 0) {
            stop();
            throw std::runtime_error("devcloud ended before printing its address");
        }
        line.append(buffer, std::size_t(n));
    }
    baseUrl_ = line.substr(0, line.find('\n'));
}

DevCloudProcess::~DevCloudProcess() {
    stop();
}

int DevCloudProcess::stop() {
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        // A child ended by a signal has no exit status and counts as -1.
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        pid_ = -1;
    }
    if (output_ >= 0) {
        ::close(output_);
        output_ = -1;
    }
    // A second call finds nothing to stop and gives the remembered status again.
    return status_;
}

} // namespace devcloud
