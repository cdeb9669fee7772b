#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace lenslink::testing {

// The helper program under test, started with pipes on its three standard streams and an
// environment of the test's own making.
class HelperProcess {
  public:
    struct Outcome {
        std::string out;
        std::string err;
        int exitCode = -1; // -1 when it did not exit normally
    };

    HelperProcess(const std::string& program, const std::vector<std::string>& environment);
    ~HelperProcess();
    HelperProcess(const HelperProcess&) = delete;
    HelperProcess& operator=(const HelperProcess&) = delete;

    void write(std::string_view bytes);
    void closeInput();
    // The next standard-output line without its line feed; absent on end of stream or time-out.
    std::optional<std::string> readLine(std::chrono::milliseconds timeout);
    bool running();
    // Closes the input, reads both streams to their end and waits for the exit.
    Outcome finish(std::chrono::milliseconds timeout);

  private:
    // Reads what is there on either stream within timeout; false once both have ended.
    bool pump(std::chrono::milliseconds timeout);

    pid_t pid_ = -1;
    int in_ = -1;
    int out_ = -1;
    int err_ = -1;
    std::string outBuffer_;
    std::string errBuffer_;
    bool exited_ = false;
    int status_ = 0;
};

} // namespace lenslink::testing
