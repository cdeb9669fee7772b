#pragma once

#include <filesystem>
#include <string>

// Keeps every print of a file queue: the queue's device overwrites one file for each job, and
// each time a job's writer closes it the collector copies it into the prints folder as
// "print-<N>.<type>" (png, pdf, jpg, or prn for anything else), N counting from 1.
namespace mivo::simulated {

class PrintCollector {
  public:
    // Watches `output`, the file the queue's device writes, which need not exist yet.
    PrintCollector(std::filesystem::path output, std::filesystem::path prints);
    ~PrintCollector();
    PrintCollector(const PrintCollector&) = delete;
    PrintCollector& operator=(const PrintCollector&) = delete;

    // Waits up to `timeoutMs` for the device to finish a job and keeps what it wrote; the file
    // kept, or empty when none came.
    std::filesystem::path collect(int timeoutMs);

  private:
    std::filesystem::path output_;
    std::filesystem::path prints_;
    int inotify_ = -1;
    int count_ = 0;
};

} // namespace mivo::simulated
