/*
 * Runs a helper program as a child process with its standard streams on pipes, so a test can talk
 * to it. write and closeInput feed its input; pump moves whatever arrives on its output and error
 * streams into two buffers, from which readLine and finish take their text. The child must be
 * waited for exactly once, and exited_ records that between running, finish and the destructor.
 */
#include "lenslink/test_helper_process.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace lenslink::testing {

namespace {

void makePipe(int fds[2]) {
    // Close-on-exec keeps the parent's pipe ends out of the child. If the child inherited the
    // write end of its own input, it would never see that input end.
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
}

} // namespace

HelperProcess::HelperProcess(const std::string& program,
                             const std::vector<std::string>& environment) {
    // A helper that exits early must not end the test through SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    int input[2], output[2], error[2];
    makePipe(input);
    makePipe(output);
    makePipe(error);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The duplicates at 0, 1 and 2 do not carry the close-on-exec flag, so they stay open in the
    // new program.
    posix_spawn_file_actions_adddup2(&actions, input[0], 0);
    posix_spawn_file_actions_adddup2(&actions, output[1], 1);
    posix_spawn_file_actions_adddup2(&actions, error[1], 2);

    std::vector<char*> argv{const_cast<char*>(program.c_str()), nullptr};
    std::vector<char*> envp;
    // The child gets exactly these entries and nothing from the test's own environment. The
    // pointers refer to the caller's strings, which live until posix_spawn has returned.
    for (const auto& entry : environment) {
        envp.push_back(const_cast<char*>(entry.c_str()));
    }
    envp.push_back(nullptr);
    const int failed =
        posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    // The child's ends are closed here next; while the parent held a write end of output or error,
    // pump could not see the stream end.
    posix_spawn_file_actions_destroy(&actions);
    ::close(input[0]);
    ::close(output[1]);
    ::close(error[1]);
    in_ = input[1];
    out_ = output[0];
    err_ = error[0];
    if (failed != 0) {
        pid_ = -1;
        throw std::runtime_error("posix_spawn of " + program + " failed");
    }
}

HelperProcess::~HelperProcess() {
    if (pid_ > 0 && !exited_) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status_, 0);
    }
    for (int fd : {in_, out_, err_}) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
}

void HelperProcess::write(std::string_view bytes) {
    while (!bytes.empty()) {
        const auto written = ::write(in_, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw std::runtime_error("writing to the helper failed");
        }
        // A pipe may take only part of the data: if 4 of 10 bytes were written, the loop goes on
        // with the other 6.
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

void HelperProcess::closeInput() {
    if (in_ >= 0) {
        ::close(in_);
        // Marks the input as closed, so that a second call and the destructor leave the descriptor
        // alone.
        in_ = -1;
    }
}

// Waits once for output and returns false only when both streams have ended; a timeout or an
// interrupted poll gives true. Both streams are read together, so a helper that fills its error
// pipe does not block while the test waits for a line.
bool HelperProcess::pump(std::chrono::milliseconds timeout) {
    pollfd fds[2];
    nfds_t count = 0;
    for (int fd : {out_, err_}) {
        if (fd >= 0) {
            fds[count++] = pollfd{fd, POLLIN, 0};
        }
    }
    if (count == 0) {
        return false;
    }
    const int ready = ::poll(fds, count, static_cast<int>(timeout.count()));
    if (ready <= 0) {
        return true;
    }
    for (nfds_t i = 0; i < count; ++i) {
        // A hang-up also sets revents; the read then returns 0, which closes that stream below.
        if (fds[i].revents == 0) {
            continue;
        }
        char buffer[4096];
        const auto got = ::read(fds[i].fd, buffer, sizeof buffer);
        const bool isOut = fds[i].fd == out_;
        if (got <= 0) {
            ::close(fds[i].fd);
            (isOut ? out_ : err_) = -1;
            continue;
        }
        (isOut ? outBuffer_ : errBuffer_).append(buffer, static_cast<std::size_t>(got));
    }
    return out_ >= 0 || err_ >= 0;
}

std::optional<std::string> HelperProcess::readLine(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // The buffer is searched before the time is checked, so a line already received is
        // returned even with a timeout of 0. Text without a line end stays buffered for finish.
        if (const auto end = outBuffer_.find('\n'); end != std::string::npos) {
            auto line = outBuffer_.substr(0, end);
            outBuffer_.erase(0, end + 1);
            return line;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || out_ < 0) {
            return std::nullopt;
        }
        pump(left);
    }
}

bool HelperProcess::running() {
    if (exited_) {
        return false;
    }
    // WNOHANG returns 0 while the child runs. Once it has ended, status_ keeps the exit status for
    // finish.
    if (::waitpid(pid_, &status_, WNOHANG) == pid_) {
        exited_ = true;
    }
    return !exited_;
}

HelperProcess::Outcome HelperProcess::finish(std::chrono::milliseconds timeout) {
    closeInput();
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // Ends when both streams are closed or the time is up; streams still open afterwards mean the
    // child is killed.
    while (std::chrono::steady_clock::now() < deadline) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (!pump(left)) {
            break;
        }
    }
    Outcome outcome;
    if (!exited_) {
        if (out_ >= 0 || err_ >= 0) {
            ::kill(pid_, SIGKILL); // it hung: the test fails on the exit code
        }
        ::waitpid(pid_, &status_, 0);
        exited_ = true;
    }
    outcome.out = std::move(outBuffer_);
    outcome.err = std::move(errBuffer_);
    // A child ended by a signal, including the kill above, has no exit code and gives -1.
    outcome.exitCode = WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
    return outcome;
}

} // namespace lenslink::testing
