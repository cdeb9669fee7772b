/*
 * Runs a CUPS scheduler of the test's own, with its configuration, spool, logs and socket in one
 * private temporary folder. start() finds the installed programs, writes the configuration and one
 * PPD per queue, forks cupsd and polls its socket; only when that answers does it point libcups
 * and CUPS_SERVER at the socket. Failures on the way come back as text in whyNot, without a
 * scheduler. The PrivateCupsd object owns the process and the folder, and stop(), which the
 * destructor also calls, ends the one, restores the server setting and removes the other.
 */
#include "testing/private_cupsd.h"

#include "platform/known_folders.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <cups/cups.h>
#include <fcntl.h>
#include <fstream>
#include <grp.h>
#include <optional>
#include <pwd.h>
#include <sstream>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace mivo_testing {
namespace fs = std::filesystem;

namespace {

// Long enough for a loaded machine under the sanitizers; the scheduler answers within a second
// when idle.
constexpr auto startTimeout = std::chrono::seconds(60);
// How long stop() waits after SIGTERM before it sends SIGKILL.
constexpr auto stopTimeout = std::chrono::seconds(30);
constexpr auto pollInterval = std::chrono::milliseconds(20);

// Searches PATH in order, then the sbin folders, which an ordinary user's PATH often lacks. Empty
// PATH entries, which a shell reads as the current folder, are skipped.
std::optional<fs::path> findCupsd() {
    std::vector<fs::path> candidates;
    if (const char* path = std::getenv("PATH")) {
        std::stringstream entries(path);
        std::string entry;
        while (std::getline(entries, entry, ':')) {
            if (!entry.empty()) {
                candidates.push_back(fs::path(entry) / "cupsd");
            }
        }
    }
    candidates.push_back("/usr/sbin/cupsd");
    candidates.push_back("/usr/local/sbin/cupsd");
    for (const auto& candidate : candidates) {
        if (access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    return std::nullopt;
}

// The installed scheduler's own programs (cups-exec, backends, notifiers).
std::optional<fs::path> findServerBin() {
    for (const fs::path candidate : {"/usr/lib/cups", "/usr/libexec/cups", "/usr/local/lib/cups"}) {
        if (access((candidate / "daemon" / "cups-exec").c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    return std::nullopt;
}

// Throws when the text did not reach the file. The stream is checked after close(), because
// buffered text may fail to be written only then. The permissions are set explicitly, so the umask
// does not decide them.
void writeFile(const fs::path& path, const std::string& text, fs::perms perms) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << text;
    file.close();
    if (!file) {
        throw std::runtime_error("cannot write " + path.string());
    }
    fs::permissions(path, perms);
}

// Gives "" for a file that cannot be read, so callers can add a log to a message without checking
// that it exists.
std::string readFile(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream content;
    content << file.rdbuf();
    return content.str();
}

// Who runs the filters: the scheduler refuses root for them.
struct RunAs {
    std::string user;
    std::string group;
};

// As root the filters get "lp", which must exist both as user and as group; otherwise they run as
// the current user and group. whyNot is written only when nothing is returned.
std::optional<RunAs> runAs(std::string& whyNot) {
    if (geteuid() == 0) {
        const passwd* lp = getpwnam("lp");
        const group* lpGroup = getgrnam("lp");
        if (lp == nullptr || lpGroup == nullptr) {
            whyNot = "running as root, but there is no user and group \"lp\" to run filters as";
            return std::nullopt;
        }
        return RunAs{"lp", "lp"};
    }
    const passwd* self = getpwuid(geteuid());
    const group* selfGroup = getgrgid(getegid());
    if (self == nullptr || selfGroup == nullptr) {
        whyNot = "the current user or group has no name";
        return std::nullopt;
    }
    // The names are copied into strings here, since passwd and group point to storage that later
    // lookups may overwrite.
    return RunAs{self->pw_name, selfGroup->gr_name};
}

// Builds a minimal PPD with a single page size: 288 by 432 points at 72 to the inch is 4 by 6
// inches. The manufacturer is the model up to its first space, so "DNP DS620" gives "DNP"; without
// a space find returns npos and the whole model is taken. A queue without a model uses its name.
// extraLines goes at the very end, so it must consist of complete PPD lines, each with its
// newline.
std::string ppdFor(const CupsQueue& queue, const std::string& extraLines) {
    const std::string model = queue.makeAndModel.empty() ? queue.name : queue.makeAndModel;
    const std::string manufacturer = model.substr(0, model.find(' '));
    return "*PPD-Adobe: \"4.3\"\n"
           "*FormatVersion: \"4.3\"\n"
           "*FileVersion: \"1.0\"\n"
           "*LanguageVersion: English\n"
           "*LanguageEncoding: ISOLatin1\n"
           "*PCFileName: \"TESTQ.PPD\"\n"
           "*Manufacturer: \"" +
           manufacturer +
           "\"\n"
           "*Product: \"(" +
           model +
           ")\"\n"
           "*ModelName: \"" +
           model +
           "\"\n"
           "*ShortNickName: \"" +
           model +
           "\"\n"
           "*NickName: \"" +
           model +
           "\"\n"
           "*PSVersion: \"(3010.000) 0\"\n"
           "*cupsVersion: 2.4\n"
           "*cupsFilter: \"*/* 0 passthrough\"\n"
           "*OpenUI *PageSize/Media Size: PickOne\n"
           "*DefaultPageSize: w288h432\n"
           "*PageSize w288h432/4x6: \"<</PageSize[288 432]>>setpagedevice\"\n"
           "*CloseUI: *PageSize\n"
           "*DefaultImageableArea: w288h432\n"
           "*ImageableArea w288h432: \"0 0 288 432\"\n"
           "*DefaultPaperDimension: w288h432\n"
           "*PaperDimension w288h432: \"288 432\"\n" +
           extraLines;
}

// The scheduler's configuration: nothing shared, nothing browsed, anyone on the socket may do
// anything, and "file:" devices allowed.
void writeConfiguration(const fs::path& folder, const std::vector<CupsQueue>& queues,
                        const std::map<std::string, std::string>& ppdLines, const RunAs& who,
                        const fs::path& systemServerBin) {
    // The scheduler's folders must exist before the files below are written into them. Errors here
    // and below are thrown, and start() turns them into whyNot.
    for (const char* sub :
         {"conf/ppd", "spool/tmp", "cache", "state", "log", "output", "serverbin/filter"}) {
        fs::create_directories(folder / sub);
    }
    // ServerBin is one folder for all helper programs. Linking the installed ones into a folder of
    // our own leaves "filter" free to hold just the passthrough script, without touching the
    // system.
    for (const char* sub : {"daemon", "backend", "notifier"}) {
        fs::create_directory_symlink(systemServerBin / sub, folder / "serverbin" / sub);
    }
    // Others need read as well as execute: the filter is a shell script that its interpreter must
    // open, and under root it runs as "lp".
    const auto executable = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec;
    const auto readable = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                          fs::perms::others_read;
    writeFile(folder / "serverbin" / "filter" / "passthrough",
              "#!/bin/sh\n"
              "# job user title copies options [file]: the document, unchanged\n"
              "if [ -n \"$6\" ]; then exec cat \"$6\"; else exec cat; fi\n",
              executable);
    writeFile(folder / "conf" / "cupsd.conf",
              "Listen " + (folder / "cupsd.sock").string() +
                  "\n"
                  "LogLevel debug\n"
                  "Browsing No\n"
                  "DefaultShared No\n"
                  "DefaultAuthType None\n"
                  "WebInterface No\n"
                  "<Location />\n"
                  "  Order allow,deny\n"
                  "  Allow all\n"
                  "</Location>\n"
                  "<Policy default>\n"
                  "  JobPrivateAccess all\n"
                  "  JobPrivateValues none\n"
                  "  SubscriptionPrivateAccess all\n"
                  "  SubscriptionPrivateValues none\n"
                  "  <Limit All>\n"
                  "    Order deny,allow\n"
                  "  </Limit>\n"
                  "</Policy>\n",
              readable);
    const auto at = [&](const char* sub) { return (folder / sub).string(); };
    writeFile(folder / "conf" / "cups-files.conf",
              "ServerRoot " + at("conf") + "\nRequestRoot " + at("spool") + "\nTempDir " +
                  at("spool/tmp") + "\nCacheDir " + at("cache") + "\nStateDir " + at("state") +
                  "\nServerBin " + at("serverbin") + "\nErrorLog " + at("log/error_log") +
                  "\nAccessLog " + at("log/access_log") + "\nPageLog " + at("log/page_log") +
                  "\nPrintcap " + at("state/printcap") + "\nFileDevice Yes\nUser " + who.user +
                  "\nGroup " + who.group + "\n",
              readable);
    // One block per queue goes into printers.conf. The device is a file in "output" named after
    // the queue, the same path that outputFile() returns, so the two must change together. The
    // scheduler finds a queue's PPD by name, as <queue>.ppd in the "ppd" folder under ServerRoot.
    std::string printers;
    for (const auto& queue : queues) {
        const char* tag = queue.isDefault ? "DefaultPrinter" : "Printer";
        printers += std::string("<") + tag + " " + queue.name + ">\n" + "Info " + queue.name +
                    "\nMakeModel " + queue.makeAndModel + "\nDeviceURI file://" +
                    (folder / "output" / queue.name).string() +
                    "\nState Idle\nAccepting Yes\nShared No\n</" + tag + ">\n";
        writeFile(folder / "conf" / "ppd" / (queue.name + ".ppd"),
                  ppdFor(queue, ppdLines.contains(queue.name) ? ppdLines.at(queue.name) : ""),
                  readable);
    }
    // Owner access is enough, because cupsd is started by the same user who writes this file.
    writeFile(folder / "conf" / "printers.conf", printers,
              fs::perms::owner_read | fs::perms::owner_write);
}

// Probes by connecting and sends no request. The connection fails while the socket file is missing
// or nobody listens on it, so false during startup just means "not yet".
bool answers(const fs::path& socketPath) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The structure is zeroed and one byte is held back, so the path stays terminated. start() has
    // already refused a path that would be cut off here.
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof(address.sun_path) - 1);
    const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    close(fd);
    return ok;
}

// Starts cupsd in the foreground. It is ended with the thread that starts it, so that a test
// that crashes leaves no scheduler behind; start it from the test's own thread.
std::optional<pid_t> spawnCupsd(const fs::path& cupsd, const fs::path& folder,
                                std::string& whyNot) {
    // The strings and the argument list are built before the fork: the child may not allocate
    // memory, and argv holds pointers into these strings, which must outlive the exec.
    const std::string output = (folder / "log" / "cupsd.out").string();
    const std::string conf = (folder / "conf" / "cupsd.conf").string();
    const std::string files = (folder / "conf" / "cups-files.conf").string();
    std::string program = cupsd.string();
    std::vector<char*> argv = {program.data(),
                               const_cast<char*>("-f"),
                               const_cast<char*>("-c"),
                               const_cast<char*>(conf.c_str()),
                               const_cast<char*>("-s"),
                               const_cast<char*>(files.c_str()),
                               nullptr};
    // The child reports a failed exec through this pipe; a successful one closes it.
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) {
        whyNot = std::string("cannot make a pipe: ") + std::strerror(errno);
        return std::nullopt;
    }
    // Taken before the fork so that the child can compare it with getppid().
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid < 0) {
        whyNot = std::string("cannot fork: ") + std::strerror(errno);
        close(report[0]);
        close(report[1]);
        return std::nullopt;
    }
    if (pid == 0) {
        // Only async-signal-safe calls from here on.
        close(report[0]);
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        // The parent may have died between fork() and prctl(), in which case no death signal would
        // ever come. The child then has a new parent and ends itself.
        if (getppid() != parent) {
            _exit(127);
        }
        const int in = open("/dev/null", O_RDONLY);
        const int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(out, 2) < 0) {
            // Saved at once, as the write that follows may change errno.
            const int error = errno;
            (void)!write(report[1], &error, sizeof(error));
            _exit(127);
        }
        execve(program.c_str(), argv.data(), environ);
        const int error = errno;
        (void)!write(report[1], &error, sizeof(error));
        _exit(127);
    }
    // The parent must drop its own writing end, or the read below would never see the end of the
    // pipe after a successful exec.
    close(report[1]);
    int error = 0;
    ssize_t got = 0;
    do {
        got = read(report[0], &error, sizeof(error));
    } while (got < 0 && errno == EINTR);
    close(report[0]);
    // A whole int means that the child could not set up its streams or exec, and the value is its
    // errno. The child is then reaped so that no zombie stays. End of file gives 0 bytes and
    // normally means that cupsd is running; a child that ended without a report is noticed by the
    // waitpid() in start().
    if (got == static_cast<ssize_t>(sizeof(error))) {
        int status = 0;
        waitpid(pid, &status, 0);
        whyNot = "cannot start " + program + ": " + std::strerror(error);
        return std::nullopt;
    }
    return pid;
}

// Walks back over `lines` newlines, counting one that closes the text, and returns what follows
// from the last one found, that newline included. For "a\nb\nc\n" and 2 it stops at index 5, then
// 3, and returns "\nc\n". A text with fewer newlines comes back whole. The check for at > 0 keeps
// at - 1 from wrapping on an empty text or a newline at index 0.
std::string tail(const std::string& text, std::size_t lines) {
    std::size_t at = text.size();
    while (lines > 0 && at > 0) {
        at = text.rfind('\n', at - 1);
        if (at == std::string::npos) {
            return text;
        }
        --lines;
    }
    return text.substr(at);
}

} // namespace

CupsQueue ds620Queue() {
    return {"DP-DS620", "DNP DS620", true};
}

// Meant for start()'s ppdLines under the queue's name; ppdFor appends it as it stands. The choices
// carry no PostScript code of their own.
std::string ds620CutterPpdLines() {
    return "*OpenUI *CutterControl/Cutter: PickOne\n"
           "*DefaultCutterControl: CUT_STANDARD\n"
           "*CutterControl CUT_STANDARD/Standard: \"\"\n"
           "*CutterControl CUT_2INCH/2 inch: \"\"\n"
           "*CloseUI: *CutterControl\n";
}

PrivateCupsd::Started PrivateCupsd::start(std::vector<CupsQueue> queues, fs::path program) {
    return start(std::move(queues), {}, std::move(program));
}

// Each return before the last leaves started.cupsd unset and the reason in whyNot. The cheap
// checks for installed programs and a usable account come first, so nothing needs cleaning up when
// they fail.
PrivateCupsd::Started PrivateCupsd::start(std::vector<CupsQueue> queues,
                                          std::map<std::string, std::string> ppdLines,
                                          fs::path program) {
    Started started;
    // A program given by the caller is not checked here; if it cannot be executed, spawnCupsd
    // reports that.
    const auto cupsd = program.empty() ? findCupsd() : std::optional<fs::path>(program);
    if (!cupsd) {
        started.whyNot = "cupsd is not installed (Debian package cups-daemon)";
        return started;
    }
    const auto serverBin = findServerBin();
    if (!serverBin) {
        started.whyNot = "the scheduler's programs (daemon/cups-exec) are not installed";
        return started;
    }
    const auto who = runAs(started.whyNot);
    if (!who) {
        return started;
    }
    fs::path folder;
    try {
        folder = platform::makePrivateTempFolder("mivo-cupsd");
        if (geteuid() == 0) {
            // The filters run as "lp" and must reach their programs in here.
            fs::permissions(folder, fs::perms::others_exec | fs::perms::group_exec,
                            fs::perm_options::add);
        }
        // The size must stay below that of sun_path because the terminating zero needs a place
        // too: with Linux's 108 bytes the longest usable path has 107 characters.
        if ((folder / "cupsd.sock").string().size() >= sizeof(sockaddr_un::sun_path)) {
            throw std::runtime_error("the socket path " + (folder / "cupsd.sock").string() +
                                     " is too long");
        }
        writeConfiguration(folder, queues, ppdLines, *who, *serverBin);
    } catch (const std::exception& error) {
        started.whyNot = std::string("cannot prepare the scheduler's folder: ") + error.what();
        // Still empty if making the temporary folder was itself what failed.
        if (!folder.empty()) {
            std::error_code ignored;
            fs::remove_all(folder, ignored);
        }
        return started;
    }
    const auto pid = spawnCupsd(*cupsd, folder, started.whyNot);
    if (!pid) {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
        return started;
    }
    // Read before CUPS_SERVER is changed below. The extra flag tells a variable that was unset
    // from one that was set to an empty string, so stop() can restore either.
    const char* previous = std::getenv("CUPS_SERVER");
    // From here on this object owns the process and the folder, so an early return stops the
    // scheduler and cleans up by itself.
    std::unique_ptr<PrivateCupsd> running(
        new PrivateCupsd(folder, *pid, previous ? previous : "", previous != nullptr));

    const auto deadline = std::chrono::steady_clock::now() + startTimeout;
    while (!answers(running->socketPath())) {
        int status = 0;
        if (waitpid(*pid, &status, WNOHANG) == *pid) {
            // waitpid() has reaped the process and its number may be reused, so stop() must not
            // signal it. With -1 it also leaves CUPS_SERVER alone, which has not been changed yet.
            running->pid_ = -1;
            // cupsd.out holds what the scheduler printed to its standard streams, such as
            // complaints made before it opened error_log. Both are read now, because the folder
            // goes away on return.
            started.whyNot = "cupsd ended at start:\n" +
                             tail(readFile(folder / "log" / "cupsd.out"), 10) +
                             tail(running->errorLog(), 10);
            return started; // running's destructor removes the folder
        }
        if (std::chrono::steady_clock::now() > deadline) {
            started.whyNot =
                "cupsd did not answer on its socket within 60 s:\n" + tail(running->errorLog(), 10);
            return started;
        }
        std::this_thread::sleep_for(pollInterval);
    }
    // The variable reaches programs started later from this process, while cupsSetServer() sets
    // the server for libcups in the calling thread. Both wait until the socket answers, so a
    // failed start leaves the caller's settings as they were.
    setenv("CUPS_SERVER", running->socketPath().c_str(), 1);
    cupsSetServer(running->socketPath().c_str());
    started.cupsd = std::move(running);
    return started;
}

PrivateCupsd::PrivateCupsd(fs::path folder, pid_t pid, std::string previousServer,
                           bool hadPreviousServer)
    : folder_(std::move(folder)), pid_(pid), previousServer_(std::move(previousServer)),
      hadPreviousServer_(hadPreviousServer) {}

PrivateCupsd::~PrivateCupsd() {
    stop();
}

fs::path PrivateCupsd::socketPath() const {
    return folder_ / "cupsd.sock";
}

std::string PrivateCupsd::deviceUri(const std::string& queue) const {
    return "file://" + outputFile(queue).string();
}

fs::path PrivateCupsd::outputFile(const std::string& queue) const {
    return folder_ / "output" / queue;
}

// Empty when the log does not exist yet, and after stop(), which removes the folder. Copy what you
// need before stopping.
std::string PrivateCupsd::errorLog() const {
    return readFile(folder_ / "log" / "error_log");
}

// Can be called more than once: pid_ becomes -1 and folder_ is cleared, so a second call, such as
// the destructor's, finds nothing to do. The process goes first, since a running scheduler would
// still be using the folder.
void PrivateCupsd::stop() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        const auto deadline = std::chrono::steady_clock::now() + stopTimeout;
        int status = 0;
        // 0 means that the process is still running; its own number, or -1 for an error, ends the
        // loop.
        while (waitpid(pid_, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                kill(pid_, SIGKILL);
                // SIGKILL cannot be ignored, so this wait may block; it reaps the process.
                waitpid(pid_, &status, 0);
                break;
            }
            std::this_thread::sleep_for(pollInterval);
        }
        pid_ = -1;
        // Puts back the value found by start(), or removes the variable if there was none.
        if (hadPreviousServer_) {
            setenv("CUPS_SERVER", previousServer_.c_str(), 1);
        } else {
            unsetenv("CUPS_SERVER");
        }
        // Null drops the override, so libcups goes back to its default server, for which it
        // consults CUPS_SERVER; that is restored by now.
        cupsSetServer(nullptr);
    }
    if (!folder_.empty()) {
        // Errors are swallowed because this also runs in the destructor, where an exception would
        // end the program.
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
        folder_.clear();
    }
}

} // namespace mivo_testing
