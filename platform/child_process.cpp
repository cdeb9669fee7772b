/*
 * Starts a program with posix_spawn, talks to it over non-blocking pipes and sees to its end. The
 * constructor resolves the program, describes the child's streams as file actions and keeps this
 * process's pipe ends. Reads, blocked writes and timed waits go through pump, which polls the open
 * output pipes and appends what arrives to the two stream buffers, from which the read methods
 * then take. The exit is recorded once, in status_, by reap; signals go out only while status_ is
 * empty, so whatever should reach the process group has to be sent before reaping.
 */
#include "platform/child_process.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <utility>

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

// readSome keeps a chunk of this size on the stack, so a larger value costs stack in the calling
// thread.
constexpr std::size_t readChunk = 64 * 1024;
// More than this in one go and the other stream would wait too long for its turn.
constexpr std::size_t readLimitPerWake = 1024 * 1024;
// poll takes its time-out as an int of milliseconds; the cap keeps even an endless deadline within
// that range, and pump simply polls again.
constexpr std::chrono::milliseconds longestPollStep{1000};

[[noreturn]] void throwErrno(int error, const std::string& what) {
    throw std::system_error(error, std::generic_category(), what);
}

Clock::time_point deadlineAfter(std::chrono::milliseconds timeout) {
    const auto now = Clock::now();
    if (timeout <= std::chrono::milliseconds::zero()) {
        return now;
    }
    // Adding a huge time-out such as milliseconds::max() to now would overflow the clock's count,
    // so it becomes the latest time point instead.
    if (timeout >=
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::time_point::max() - now)) {
        return Clock::time_point::max();
    }
    return now + timeout;
}

int pollTimeout(Clock::time_point deadline) {
    const auto now = Clock::now();
    if (deadline <= now) {
        return 0;
    }
    // Rounded up, because 0.4 ms left would otherwise become 0 and make pump spin until the
    // deadline. With 2500 ms left the result is 1000.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
    return static_cast<int>(std::min(left, longestPollStep).count());
}

void closeFd(int& fd) {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

// One pipe, both ends close-on-exec and above the three standard descriptors, so that the
// child's dup2 onto 0, 1 or 2 always makes a new descriptor without close-on-exec.
struct Pipe {
    int read = -1;
    int write = -1;

    Pipe() {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) {
            throwErrno(errno, "cannot make a pipe");
        }
        read = raise(fds[0]);
        write = raise(fds[1]);
    }
    ~Pipe() {
        closeFd(read);
        closeFd(write);
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;

    int release(int& end) { return std::exchange(end, -1); }

  private:
    // If this process runs with stdin closed, pipe2 may return 0; the descriptor is then
    // duplicated to the lowest free number from 3 up and the low one closed. errno is saved first
    // because close may change it.
    static int raise(int fd) {
        if (fd > STDERR_FILENO) {
            return fd;
        }
        const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
        const int error = errno;
        ::close(fd);
        if (moved < 0) {
            throwErrno(error, "cannot make a pipe");
        }
        return moved;
    }
};

// Applied only to this process's ends. The two ends of a pipe have separate status flags, so the
// child still sees ordinary blocking streams.
void setNonBlocking(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) {
        throwErrno(errno, "cannot set up a pipe");
    }
}

struct FileActions {
    posix_spawn_file_actions_t actions;
    FileActions() {
        if (int rc = posix_spawn_file_actions_init(&actions); rc != 0) {
            throwErrno(rc, "cannot prepare a child process");
        }
    }
    ~FileActions() { posix_spawn_file_actions_destroy(&actions); }
    FileActions(const FileActions&) = delete;
    FileActions& operator=(const FileActions&) = delete;

    // The posix_spawn family returns the error number instead of setting errno, so the return code
    // itself is what gets thrown.
    void check(int rc) {
        if (rc != 0) {
            throwErrno(rc, "cannot prepare a child process");
        }
    }
};

struct SpawnAttributes {
    posix_spawnattr_t attributes;
    SpawnAttributes() {
        if (int rc = posix_spawnattr_init(&attributes); rc != 0) {
            throwErrno(rc, "cannot prepare a child process");
        }
        // A process group of its own, so that ending it ends whatever it started too; no signal
        // blocked and every signal at its default, whatever this process does with them (an
        // ignored SIGPIPE or SIGTERM would otherwise pass on to the child).
        sigset_t none;
        sigset_t all;
        sigemptyset(&none);
        sigfillset(&all);
        // Each later call runs only if rc is still 0, so the first error is the one reported.
        // Group 0 means a new group whose id equals the child's pid, which signalGroup relies on.
        int rc = posix_spawnattr_setflags(
            &attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
        rc = rc != 0 ? rc : posix_spawnattr_setpgroup(&attributes, 0);
        rc = rc != 0 ? rc : posix_spawnattr_setsigmask(&attributes, &none);
        rc = rc != 0 ? rc : posix_spawnattr_setsigdefault(&attributes, &all);
        if (rc != 0) {
            // The destructor does not run for an object whose constructor throws, so the
            // attributes are released by hand.
            posix_spawnattr_destroy(&attributes);
            throwErrno(rc, "cannot prepare a child process");
        }
    }
    ~SpawnAttributes() { posix_spawnattr_destroy(&attributes); }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;
};

// The first PATH entry wins. An entry that is present but empty yields an empty string, not the
// default, and a bare name is then not found.
std::string pathOf(const std::vector<std::string>& environment) {
    for (const auto& entry : environment) {
        if (entry.starts_with("PATH=")) {
            return entry.substr(5);
        }
    }
    return "/usr/bin:/bin";
}

bool isExecutableFile(const std::string& path) {
    struct stat info {};
    // Directories usually carry the execute bit too, so the regular-file test keeps a folder with
    // the program's name from being chosen.
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

// The file posix_spawn runs. A bare name is looked up in the child's own PATH, not in this
// process's; empty PATH entries (the working folder) are skipped.
std::string resolveProgram(const ChildProcessOptions& options) {
    const std::string& program = options.program;
    if (program.empty()) {
        throwErrno(ENOENT, "cannot start a child process without a program");
    }
    if (program.find('/') != std::string::npos) {
        // The file actions change the folder before the program is run; a relative path means
        // the one seen from here.
        return std::filesystem::absolute(program).string();
    }
    const std::string path = pathOf(options.environment);
    std::size_t start = 0;
    // With "/a::/b" the rounds see "/a", an empty entry that is skipped, and "/b"; start then
    // becomes 7, past the size of 6, and the loop ends. When no colon is left, find returns npos
    // and min turns it into the end of the string.
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find(':', start), path.size());
        if (end > start) {
            std::string candidate = path.substr(start, end - start) + "/" + program;
            if (isExecutableFile(candidate)) {
                return std::filesystem::absolute(candidate).string();
            }
        }
        start = end + 1;
    }
    throwErrno(ENOENT, "cannot start '" + program + "': not found in PATH " + path);
}

// Writing into a pipe whose reader has gone raises SIGPIPE, which would end this whole process.
// The signal is held back for this thread while it writes, and one that the write raised is
// taken away before the mask is restored; a SIGPIPE that was already pending stays pending.
class SigpipeHeld {
  public:
    SigpipeHeld() {
        sigemptyset(&pipeOnly_);
        sigaddset(&pipeOnly_, SIGPIPE);
        sigset_t pending;
        sigemptyset(&pending);
        sigpending(&pending);
        // Noted before the write, so that discardRaised can tell a signal that was already waiting
        // from one the write raised.
        wasPending_ = sigismember(&pending, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &pipeOnly_, &previous_);
    }
    ~SigpipeHeld() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
    SigpipeHeld(const SigpipeHeld&) = delete;
    SigpipeHeld& operator=(const SigpipeHeld&) = delete;

    void discardRaised() {
        if (wasPending_) {
            return;
        }
        const timespec noWait{};
        // The zero time-out makes this return at once when nothing is pending, as when the process
        // ignores SIGPIPE; only an interrupted call is repeated.
        while (sigtimedwait(&pipeOnly_, nullptr, &noWait) == -1 && errno == EINTR) {
        }
    }

  private:
    sigset_t pipeOnly_;
    sigset_t previous_;
    bool wasPending_ = false;
};

} // namespace

ChildProcess::ChildProcess(const ChildProcessOptions& options) {
    const std::string file = resolveProgram(options);
    std::string what = "cannot start '" + options.program + "'";
    if (options.workingFolder) {
        what += " in '" + options.workingFolder->string() + "'";
    }

    // These hold both ends of each pipe until the constructor returns. Their destructors then
    // close the child's ends here; an output's write end left open in this process would keep read
    // from ever reporting end of file.
    std::optional<Pipe> pipes[3];
    const StreamMode modes[3] = {options.stdinMode, options.stdoutMode, options.stderrMode};
    FileActions actions;
    for (int stream = 0; stream < 3; ++stream) {
        switch (modes[stream]) {
        case StreamMode::pipe: {
            Pipe& p = pipes[stream].emplace();
            actions.check(posix_spawn_file_actions_adddup2(&actions.actions,
                                                           stream == 0 ? p.read : p.write, stream));
            break;
        }
        case StreamMode::null:
            actions.check(posix_spawn_file_actions_addopen(&actions.actions, stream, "/dev/null",
                                                           stream == 0 ? O_RDONLY : O_WRONLY, 0));
            break;
        case StreamMode::inherit:
            break;
        }
    }
    // Added after the stream actions; the order does no harm because /dev/null is absolute and
    // resolveProgram has already made the program's path absolute.
    if (options.workingFolder) {
        actions.check(
            posix_spawn_file_actions_addchdir_np(&actions.actions, options.workingFolder->c_str()));
    }
    SpawnAttributes attributes;

    std::vector<char*> argv;
    // argv and envp only point into the strings of options, which outlive the spawn call. Both
    // arrays must end with a null pointer.
    argv.push_back(const_cast<char*>(options.program.c_str()));
    for (const auto& argument : options.arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const auto& entry : options.environment) {
        envp.push_back(const_cast<char*>(entry.c_str()));
    }
    envp.push_back(nullptr);

    pid_t pid = -1;
    const int rc = posix_spawn(&pid, file.c_str(), &actions.actions, &attributes.attributes,
                               argv.data(), envp.data());
    if (rc != 0) {
        throwErrno(rc, what);
    }
    pid_ = pid;
    // From here on the child runs; a failure must not leave it behind unreaped.
    try {
        if (pipes[0]) {
            // Stored in the member before setNonBlocking can throw, so that closeAll in the
            // handler below finds and closes it.
            stdinFd_ = pipes[0]->release(pipes[0]->write);
            setNonBlocking(stdinFd_);
        }
        Input* outputs[2] = {&stdout_, &stderr_};
        for (int stream = 1; stream < 3; ++stream) {
            if (pipes[stream]) {
                Input& in = *outputs[stream - 1];
                in.fd = pipes[stream]->release(pipes[stream]->read);
                // An Input starts out as ended; only a stream with a pipe is marked open, so reads
                // on inherited or null streams return without waiting.
                in.ended = false;
                setNonBlocking(in.fd);
            }
        }
    } catch (...) {
        kill();
        closeAll();
        throw;
    }
}

ChildProcess::~ChildProcess() {
    // Closed before anything else so that a child reading its stdin sees end of file even as it is
    // being ended.
    closeStdin();
    try {
        if (pid_ > 0 && !reap(false)) {
            terminate(destructorGrace);
        }
    } catch (...) {
        // Waiting on the pipes failed; end the child without waiting for it to go quietly.
        signalGroup(SIGKILL);
        reap(true);
    }
    closeAll();
}

// The source is left with no pid and no descriptors, so its destructor neither signals nor closes
// anything that now belongs here.
ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)), stdinFd_(std::exchange(other.stdinFd_, -1)),
      stdout_(std::exchange(other.stdout_, Input{})),
      stderr_(std::exchange(other.stderr_, Input{})), status_(std::exchange(other.status_, {})) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
    if (this != &other) {
        // It is destroyed at the end of this block, after the new state has been taken over, so
        // the assignment can last as long as terminate's grace.
        ChildProcess gone(std::move(*this)); // ends the child this object held
        pid_ = std::exchange(other.pid_, -1);
        stdinFd_ = std::exchange(other.stdinFd_, -1);
        stdout_ = std::exchange(other.stdout_, Input{});
        stderr_ = std::exchange(other.stderr_, Input{});
        status_ = std::exchange(other.status_, {});
    }
    return *this;
}

ChildProcess::Input& ChildProcess::input(Stream stream) {
    return stream == Stream::stdoutStream ? stdout_ : stderr_;
}

const ChildProcess::Input& ChildProcess::input(Stream stream) const {
    return stream == Stream::stdoutStream ? stdout_ : stderr_;
}

bool ChildProcess::readSome(Input& in) {
    char chunk[readChunk];
    std::size_t total = 0;
    // The limit is checked before each read, so a call can pass it by less than one chunk. Reading
    // also stops when the pipe is empty or has ended.
    while (in.fd >= 0 && total < readLimitPerWake) {
        const ssize_t n = ::read(in.fd, chunk, sizeof chunk);
        if (n > 0) {
            in.buffer.append(chunk, static_cast<std::size_t>(n));
            total += static_cast<std::size_t>(n);
        } else if (n == 0) {
            closeFd(in.fd);
            in.ended = true;
        } else if (errno == EINTR) {
            continue;
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            break;
        } else {
            closeFd(in.fd); // a broken pipe reads as its end
            in.ended = true;
        }
    }
    return total > 0;
}

// Each round checks done, polls the open pipes and reads from those that are ready. Both outputs
// are read whichever one the caller wants, and done is judged again after every round.
template <typename Done>
bool ChildProcess::pump(Clock::time_point deadline, Done done, int writeFd) {
    for (;;) {
        if (done()) {
            return true;
        }
        pollfd fds[3];
        Input* owners[3] = {nullptr, nullptr, nullptr};
        nfds_t count = 0;
        for (Input* in : {&stdout_, &stderr_}) {
            if (in->fd >= 0) {
                owners[count] = in;
                fds[count++] = pollfd{in->fd, POLLIN, 0};
            }
        }
        if (writeFd >= 0) {
            fds[count++] = pollfd{writeFd, POLLOUT, 0};
        }
        // With nothing left to poll, done can no longer become true, so waiting out the deadline
        // would be pointless. Callers that need the time to pass must sleep themselves.
        if (count == 0) {
            return false;
        }
        // Taken before poll, so a deadline already past still gets one poll with time-out 0. A
        // read with a zero time-out therefore picks up data that is already in the pipe.
        const bool last = Clock::now() >= deadline;
        const int ready = ::poll(fds, count, pollTimeout(deadline));
        if (ready < 0 && errno != EINTR) {
            throwErrno(errno, "cannot wait for a child process's pipes");
        }
        bool writable = false;
        for (nfds_t i = 0; ready > 0 && i < count; ++i) {
            // Not only POLLIN counts: a hang-up without data must also reach readSome, whose read
            // then returns 0 and marks the stream as ended.
            if (fds[i].revents == 0) {
                continue;
            }
            if (owners[i] != nullptr) {
                readSome(*owners[i]);
            } else {
                writable = true; // room, or an error the next write reports
            }
        }
        if (writable) {
            return true;
        }
        if (last) {
            return done();
        }
    }
}

std::size_t ChildProcess::writeStdin(std::string_view data, Milliseconds timeout) {
    if (stdinFd_ < 0) {
        throw std::logic_error("the child's stdin is not an open pipe");
    }
    const auto deadline = deadlineAfter(timeout);
    std::size_t written = 0;
    while (written < data.size()) {
        ssize_t n;
        int error;
        {
            SigpipeHeld held;
            n = ::write(stdinFd_, data.data() + written, data.size() - written);
            // Saved at once, since discardRaised and the restoring of the signal mask may
            // overwrite errno.
            error = errno;
            if (n < 0 && error == EPIPE) {
                held.discardRaised();
            }
        }
        if (n >= 0) {
            written += static_cast<std::size_t>(n);
        } else if (error == EINTR) {
            continue;
        } else if (error == EAGAIN || error == EWOULDBLOCK) {
            // The pipe is full. While waiting for room, pump keeps reading the child's output, so
            // a child that is itself stuck writing can get back to reading its stdin.
            if (!pump(
                    deadline, [] { return false; }, stdinFd_)) {
                break;
            }
        } else {
            throwErrno(error, "cannot write to the child's stdin");
        }
    }
    return written;
}

void ChildProcess::closeStdin() {
    closeFd(stdinFd_);
}

std::string ChildProcess::readAvailable(Stream stream, Milliseconds timeout) {
    Input& in = input(stream);
    // The result of pump is not needed: after a time-out or at the end the buffer is empty, and
    // the empty string is the answer.
    pump(deadlineAfter(timeout), [&] { return !in.buffer.empty() || in.ended; });
    return std::exchange(in.buffer, {});
}

std::optional<std::string> ChildProcess::readLine(Stream stream, Milliseconds timeout) {
    Input& in = input(stream);
    pump(deadlineAfter(timeout),
         [&] { return in.ended || in.buffer.find('\n') != std::string::npos; });
    std::string line;
    // From "ab\r\ncd" this returns "ab" and leaves "cd" buffered. "cd" comes out on a later call,
    // once its line feed has arrived or the stream has ended.
    if (const auto end = in.buffer.find('\n'); end != std::string::npos) {
        line = in.buffer.substr(0, end);
        in.buffer.erase(0, end + 1);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        return line;
    }
    if (in.ended && !in.buffer.empty()) {
        return std::exchange(in.buffer, {});
    }
    return std::nullopt;
}

std::string ChildProcess::readToEnd(Stream stream, Milliseconds timeout) {
    Input& in = input(stream);
    // A time-out and the end of the stream both return the buffered bytes; atEnd tells them apart.
    pump(deadlineAfter(timeout), [&] { return in.ended; });
    return std::exchange(in.buffer, {});
}

// Looks only at what earlier calls have read; it does not poll the pipe itself.
bool ChildProcess::atEnd(Stream stream) const {
    const Input& in = input(stream);
    return in.ended && in.buffer.empty();
}

// Without block an empty result means the child still runs. With block and a valid pid_ the loop
// leaves only with status_ set, so kill and terminate may dereference the result.
std::optional<ExitStatus> ChildProcess::reap(bool block) {
    if (status_ || pid_ <= 0) {
        return status_;
    }
    int status = 0;
    for (;;) {
        const pid_t r = ::waitpid(pid_, &status, block ? 0 : WNOHANG);
        if (r == pid_) {
            status_ = ExitStatus::fromWaitStatus(status);
            break;
        }
        if (r == 0) {
            break;
        }
        if (errno == EINTR) {
            continue;
        }
        // ECHILD: something else in this process reaped it (or ignores SIGCHLD). Either way
        // the id is no longer ours to signal.
        status_ = ExitStatus{};
        break;
    }
    return status_;
}

bool ChildProcess::exitedNotReaped() {
    if (status_) {
        return true;
    }
    for (;;) {
        // Zeroed because waitid also returns 0 when the child has not ended; si_pid then stays 0
        // and the comparison is false.
        siginfo_t info{};
        if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0) {
            return info.si_pid == pid_;
        }
        if (errno != EINTR) {
            return reap(false).has_value();
        }
    }
}

void ChildProcess::signalGroup(int signal) {
    // Only while the child is unreaped: until then its id, and the group id that equals it,
    // cannot have been given to anyone else.
    if (pid_ <= 0 || status_) {
        return;
    }
    // A negative id addresses the whole group: for pid 4711, kill(-4711) reaches the child and
    // those of its descendants still in its group.
    if (::kill(-pid_, signal) != 0 && errno == ESRCH) {
        ::kill(pid_, signal); // it left its group; it is still our unreaped child
    }
}

std::optional<ExitStatus> ChildProcess::wait(Milliseconds timeout) {
    const auto deadline = deadlineAfter(timeout);
    auto step = std::chrono::milliseconds(1);
    // The child is checked before the clock, so a zero time-out still reports one that has already
    // ended.
    while (!reap(false)) {
        const auto now = Clock::now();
        if (now >= deadline) {
            return std::nullopt;
        }
        // Keep draining the output while waiting: a child stuck on a full pipe never ends.
        const auto until = std::min(deadline, now + step);
        pump(until, [] { return false; });
        // pump returns early once both output pipes are closed; without this sleep the loop would
        // spin. The steps grow 1, 2, 4 up to 32 and then stay at 50 ms, which bounds how late an
        // exit is noticed.
        std::this_thread::sleep_until(until);
        step = std::min(step * 2, std::chrono::milliseconds(50));
    }
    return status_;
}

ExitStatus ChildProcess::wait() {
    // The maximum time-out becomes a deadline that is never reached, so the result holds a status
    // whenever this returns.
    return *wait(Milliseconds::max());
}

bool ChildProcess::running() {
    // This may reap the child. From then on the group is no longer signalled, and terminate just
    // returns the stored status.
    return pid_ > 0 && !reap(false);
}

ExitStatus ChildProcess::terminate(Milliseconds grace) {
    if (pid_ <= 0) {
        return ExitStatus{};
    }
    if (status_) {
        return *status_;
    }
    signalGroup(SIGTERM);
    const auto deadline = deadlineAfter(grace);
    auto step = std::chrono::milliseconds(1);
    // Unlike wait, this loop must not reap: that would release the group id while the SIGKILL
    // below still needs it. Output is drained here too, so a child flushing a full pipe can finish
    // within the grace.
    while (!exitedNotReaped()) {
        const auto now = Clock::now();
        if (now >= deadline) {
            break;
        }
        const auto until = std::min(deadline, now + step);
        pump(until, [] { return false; });
        std::this_thread::sleep_until(until);
        step = std::min(step * 2, std::chrono::milliseconds(50));
    }
    // The child has not been reaped yet, so the group id is still ours: end whatever is left.
    signalGroup(SIGKILL);
    return *reap(true);
}

ExitStatus ChildProcess::kill() {
    if (pid_ <= 0) {
        return ExitStatus{};
    }
    // Does nothing if the child was reaped earlier; reap then returns the stored status without
    // waiting.
    signalGroup(SIGKILL);
    return *reap(true);
}

int ChildProcess::takeOutputPipe(Stream stream) {
    Input& in = input(stream);
    // With the descriptor gone from in, neither pump nor closeAll touches it again, and a second
    // call returns -1.
    const int fd = std::exchange(in.fd, -1);
    in.ended = true;
    if (fd >= 0) {
        // The new owner reads on a thread of its own and may simply block.
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags >= 0) {
            ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
        }
    }
    return fd;
}

// Closes descriptors only; buffered output is kept. Those already closed or handed over are -1 and
// are passed over.
void ChildProcess::closeAll() {
    closeFd(stdinFd_);
    closeFd(stdout_.fd);
    closeFd(stderr_.fd);
}

} // namespace platform
