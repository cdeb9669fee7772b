#include "platform/owned_process.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/syscall.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace platform {
namespace {

constexpr std::chrono::milliseconds killSettling{5000};

[[noreturn]] void throwOwnedProcessErrno(int error, const std::string& what) {
    throw std::system_error(error, std::generic_category(), what);
}

std::optional<pid_t> readPid(const std::filesystem::path& pidFile) {
    std::ifstream in(pidFile, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto first = text.find_first_not_of(" \t\r\n");
    const auto last = text.find_last_not_of(" \t\r\n");
    if (first == std::string::npos) {
        return std::nullopt;
    }
    pid_t pid = 0;
    const char* begin = text.data() + first;
    const char* end = text.data() + last + 1;
    auto [stop, error] = std::from_chars(begin, end, pid);
    if (error != std::errc{} || stop != end || pid <= 1) {
        return std::nullopt;
    }
    return pid;
}

// The process held by a pidfd where the system has them; the bare pid otherwise.
class HeldProcess {
  public:
    explicit HeldProcess(pid_t pid) : pid_(pid) {
        // Through syscall: the C++ declarations of glibc 2.36's <sys/pidfd.h> lack C linkage.
        fd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
        if (fd_ < 0 && errno == ESRCH) {
            gone_ = true;
        }
    }
    ~HeldProcess() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    HeldProcess(const HeldProcess&) = delete;
    HeldProcess& operator=(const HeldProcess&) = delete;

    bool gone() const { return gone_; }

    // True once the process has ended; false also where there is no pidfd to ask.
    bool exited() const {
        if (fd_ < 0) {
            return false;
        }
        pollfd p{fd_, POLLIN, 0};
        return ::poll(&p, 1, 0) == 1;
    }

    void signal(int number) {
        if (fd_ >= 0) {
            ::syscall(SYS_pidfd_send_signal, fd_, number, nullptr, 0);
        } else {
            ::kill(pid_, number);
        }
    }

    // Waits at most timeout for the process to end; true when it has.
    bool waitForEnd(std::chrono::milliseconds timeout, const std::filesystem::path& program,
                    const std::filesystem::path& procRoot) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            if (fd_ >= 0) {
                pollfd p{fd_, POLLIN, 0};
                if (::poll(&p, 1, 0) == 1) {
                    return true;
                }
            }
            if (!processRunsProgram(pid_, program, procRoot)) {
                return true;
            }
            if (std::chrono::steady_clock::now() >= deadline) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

  private:
    pid_t pid_;
    int fd_ = -1;
    bool gone_ = false;
};

} // namespace

void writePidFile(const std::filesystem::path& pidFile, pid_t pid) {
    const std::filesystem::path temporary = pidFile.string() + ".new";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        throwOwnedProcessErrno(errno, "cannot write " + temporary.string());
    }
    const std::string text = std::to_string(pid) + "\n";
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    const int writeError = errno;
    ::close(fd);
    if (!written) {
        ::unlink(temporary.c_str());
        throwOwnedProcessErrno(writeError != 0 ? writeError : EIO,
                               "cannot write " + temporary.string());
    }
    if (::rename(temporary.c_str(), pidFile.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        throwOwnedProcessErrno(error, "cannot write " + pidFile.string());
    }
}

namespace {

// The first command-line argument; empty for a process that has ended or is still inside exec.
std::string firstArgument(pid_t pid, const std::filesystem::path& procRoot) {
    std::ifstream in(procRoot / std::to_string(pid) / "cmdline", std::ios::binary);
    std::string argv0;
    if (in) {
        std::getline(in, argv0, '\0');
    }
    return argv0;
}

} // namespace

bool processRunsProgram(pid_t pid, const std::filesystem::path& expectedProgram,
                        const std::filesystem::path& procRoot) {
    if (pid <= 0) {
        return false;
    }
    const std::string argv0 = firstArgument(pid, procRoot);
    if (argv0.empty()) {
        return false;
    }
    if (argv0 == expectedProgram.string()) {
        return true;
    }
    return !expectedProgram.has_parent_path() &&
           std::filesystem::path(argv0).filename() == expectedProgram;
}

OwnedProcessEnd endOwnedProcess(const std::filesystem::path& pidFile,
                                const std::filesystem::path& expectedProgram,
                                const std::filesystem::path& procRoot,
                                std::chrono::milliseconds grace) {
    std::error_code ignored;
    if (!std::filesystem::exists(pidFile, ignored)) {
        return OwnedProcessEnd::noPidFile;
    }
    const std::optional<pid_t> pid = readPid(pidFile);
    if (!pid || *pid == ::getpid()) {
        std::filesystem::remove(pidFile, ignored);
        return OwnedProcessEnd::invalid;
    }
    // Hold the process first and check it afterwards: what is checked is then what is signalled.
    HeldProcess process(*pid);
    // A process started a moment ago shows an empty command line until exec has laid out its
    // arguments; give it that moment rather than take it for someone else's.
    for (int tries = 0; tries < 200 && !process.gone() && !process.exited() &&
                        firstArgument(*pid, procRoot).empty();
         ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (process.gone() || !processRunsProgram(*pid, expectedProgram, procRoot)) {
        std::filesystem::remove(pidFile, ignored);
        return OwnedProcessEnd::notOurs;
    }
    process.signal(SIGTERM);
    if (!process.waitForEnd(grace, expectedProgram, procRoot) &&
        processRunsProgram(*pid, expectedProgram, procRoot)) {
        process.signal(SIGKILL);
        // SIGKILL cannot be refused, but a loaded machine may take a moment to carry it out.
        if (!process.waitForEnd(std::max(grace, killSettling), expectedProgram, procRoot)) {
            return OwnedProcessEnd::stillRunning;
        }
    }
    std::filesystem::remove(pidFile, ignored);
    return OwnedProcessEnd::ended;
}

} // namespace platform
