#pragma once

#include "platform/exit_status.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace platform {

// What a child's standard stream is connected to.
enum class StreamMode {
    pipe,    // a pipe to this process (read or written through ChildProcess)
    inherit, // the same stream as this process
    null,    // /dev/null
};

struct ChildProcessOptions {
    // The program: a path, or a bare name that is looked up in the PATH of `environment` (in
    // "/usr/bin:/bin" when that has none). The child's argv[0] is the program as given.
    std::string program;
    // argv[1] onwards.
    std::vector<std::string> arguments;
    // The child's whole environment, NAME=VALUE each; nothing of this process's is passed on.
    std::vector<std::string> environment;
    // The folder the child starts in; this process's own when absent.
    std::optional<std::filesystem::path> workingFolder;
    StreamMode stdinMode = StreamMode::pipe;
    StreamMode stdoutMode = StreamMode::pipe;
    StreamMode stderrMode = StreamMode::pipe;
};

// One child process, started with posix_spawn in a process group of its own.
//
// Every pipe end is close-on-exec, so one child never holds another child's pipes. The object is
// used from one thread at a time. While it waits for one of the child's output streams it also
// drains the other (and keeps what it read for later), so a child that fills one pipe while this
// process waits on the other cannot stall.
//
// It only ever signals the child it spawned, and only until it has reaped it: once the exit
// status is known, the process id may belong to someone else. The destructor closes the child's
// stdin and, if the child still runs, ends it (terminate with a short grace) and reaps it, so no
// zombie is left behind.
class ChildProcess {
  public:
    enum class Stream { stdoutStream, stderrStream };

    using Milliseconds = std::chrono::milliseconds;
    static constexpr Milliseconds destructorGrace{1000};

    // Starts the child. Throws std::system_error (with the reason from the system, such as "No
    // such file or directory") when it cannot be started, for example when the program or the
    // working folder does not exist.
    explicit ChildProcess(const ChildProcessOptions& options);
    ~ChildProcess();
    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&& other) noexcept;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }

    // Writes data to the child's stdin, waiting at most timeout for room in the pipe. Returns how
    // many bytes went in (less than data.size() after the time-out). Throws std::system_error
    // with EPIPE when the child no longer reads its stdin (this process gets no SIGPIPE), and
    // std::logic_error when stdin is not a pipe or has been closed.
    std::size_t writeStdin(std::string_view data, Milliseconds timeout);
    // Closes the child's stdin so that it reads end of file. Closing twice does nothing.
    void closeStdin();

    // The reads below take what has been read from the stream so far and read more as needed. A
    // stream that is not a pipe reads as ended at once.
    //
    // Whatever the stream holds within timeout: returns as soon as there is some data, or empty
    // after the time-out or at the end of the stream.
    std::string readAvailable(Stream stream, Milliseconds timeout);
    // One line without its line end ("\n", or "\r\n"). At the end of the stream the last
    // unterminated piece counts as a line. Absent after the time-out (a partial line stays for
    // the next read) and at the end of the stream.
    std::optional<std::string> readLine(Stream stream, Milliseconds timeout);
    // Everything up to the end of the stream, or what came within timeout.
    std::string readToEnd(Stream stream, Milliseconds timeout);
    // True when the stream has ended and everything read from it has been taken.
    bool atEnd(Stream stream) const;
    // Hands the read end of an output pipe to the caller, who from then on owns (and closes) it,
    // so that a reader thread of its own can follow the stream while this object is used from
    // another thread. The stream then reads as ended here. -1 when it is no pipe or was taken.
    // The pipe is handed over in blocking mode. Take it before reading from the stream: what was
    // read into this object stays here.
    int takeOutputPipe(Stream stream);

    // Waits at most timeout for the child to end and reaps it. Absent when it still runs.
    std::optional<ExitStatus> wait(Milliseconds timeout);
    // Waits for the child to end, however long that takes.
    ExitStatus wait();
    // The exit status once the child has been reaped.
    std::optional<ExitStatus> exitStatus() const { return status_; }
    bool running();

    // Sends SIGTERM to the child's process group, waits up to grace for the child to end, then
    // sends SIGKILL to the group (which also ends whatever of the group outlived the child) and
    // reaps the child. Returns the exit status (at once when the child has already been reaped).
    ExitStatus terminate(Milliseconds grace);
    // Sends SIGKILL to the group at once and reaps the child.
    ExitStatus kill();

  private:
    struct Input {
        int fd = -1;
        std::string buffer;
        bool ended = true; // no pipe counts as ended
    };

    Input& input(Stream stream);
    const Input& input(Stream stream) const;
    // Reads from the open output pipes until done() holds or the deadline passes; with writeFd
    // it also returns as soon as that fd can take data. Returns done().
    template <typename Done>
    bool pump(std::chrono::steady_clock::time_point deadline, Done done, int writeFd = -1);
    bool readSome(Input& in);
    std::optional<ExitStatus> reap(bool block);
    bool exitedNotReaped(); // observes the end without reaping, so the group id stays ours
    void signalGroup(int signal);
    void closeAll();

    pid_t pid_ = -1;
    int stdinFd_ = -1;
    Input stdout_;
    Input stderr_;
    std::optional<ExitStatus> status_;
};

} // namespace platform
