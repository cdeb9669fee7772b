#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

// A CUPS scheduler of a test's own: its configuration, spool and logs in a private folder, its
// only listener a socket in that folder, and queues that print to files. Starting it points the
// CUPS client of this process at it (CUPS_SERVER, and cupsSetServer for the calling thread);
// stopping it, or destroying it, ends the scheduler and puts CUPS_SERVER back.
//
//   auto started = mivo_testing::PrivateCupsd::start({mivo_testing::ds620Queue()});
//   if (!started.cupsd) GTEST_SKIP() << started.whyNot;
//
// Runs as root (the scheduler then runs its filters as "lp") and as any other user (everything
// runs as that user). Each queue accepts any document and writes its bytes unchanged to its
// output file. Start it from the test's own thread: the scheduler also ends when the thread that
// started it ends, so that a test that crashes leaves none running.
namespace mivo_testing {

struct CupsQueue {
    std::string name;         // the queue's name, such as "DP-DS620"
    std::string makeAndModel; // the driver text the spooler reports for it
    bool isDefault = false;   // the server's default printer
};

// "DP-DS620" by "DNP DS620", the server's default.
CupsQueue ds620Queue();
// The lines a DS620's own driver adds to its PPD for the cutter, whose 2-inch cut a strip print
// asks for: a queue started with them can cut, as a real DS620 can.
std::string ds620CutterPpdLines();

class PrivateCupsd {
  public:
    struct Started;

    // Starts the scheduler with these queues and waits until it answers. Never throws: when the
    // scheduler cannot be started, Started::cupsd is empty and whyNot says why. The scheduler is
    // the installed cupsd unless program names another.
    static Started start(std::vector<CupsQueue> queues, std::filesystem::path program = {});
    // The same, each queue named in ppdLines getting those lines added to its driver (its PPD),
    // such as an option of the driver's own.
    static Started start(std::vector<CupsQueue> queues, std::map<std::string, std::string> ppdLines,
                         std::filesystem::path program = {});

    ~PrivateCupsd();
    PrivateCupsd(const PrivateCupsd&) = delete;
    PrivateCupsd& operator=(const PrivateCupsd&) = delete;

    // The folder everything lives in; removed when the scheduler stops.
    const std::filesystem::path& folder() const { return folder_; }
    // The socket CUPS_SERVER names.
    std::filesystem::path socketPath() const;
    // The "file:" device URI of a queue, as the spooler reports it as the queue's port.
    std::string deviceUri(const std::string& queue) const;
    // Where a queue's printed bytes land (absent until something was printed).
    std::filesystem::path outputFile(const std::string& queue) const;
    // The scheduler's error log, for failure messages.
    std::string errorLog() const;

    // Ends the scheduler (TERM, then KILL if it lingers) and restores CUPS_SERVER. Idempotent.
    void stop();

  private:
    PrivateCupsd(std::filesystem::path folder, pid_t pid, std::string previousServer,
                 bool hadPreviousServer);

    std::filesystem::path folder_;
    pid_t pid_ = -1;
    std::string previousServer_;
    bool hadPreviousServer_ = false;
};

struct PrivateCupsd::Started {
    std::unique_ptr<PrivateCupsd> cupsd;
    std::string whyNot;
};

} // namespace mivo_testing
