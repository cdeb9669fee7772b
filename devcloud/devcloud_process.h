#pragma once

#include <filesystem>
#include <string>
#include <sys/types.h>
#include <vector>

// The devcloud program as a child process, for tests that need it as a separate program (a
// restart with the same data folder, say). It gets "--port 0" unless the arguments name a port;
// the address it prints is read from its standard output.
namespace devcloud {

class DevCloudProcess {
  public:
    explicit DevCloudProcess(const std::vector<std::string>& arguments,
                             std::filesystem::path program = MIVO_DEVCLOUD_PROGRAM);
    ~DevCloudProcess();
    DevCloudProcess(const DevCloudProcess&) = delete;
    DevCloudProcess& operator=(const DevCloudProcess&) = delete;

    const std::string& baseUrl() const { return baseUrl_; }
    pid_t pid() const { return pid_; }
    // Asks it to stop (SIGTERM) and waits; gives its exit status, or -1 when it did not exit
    // normally. Safe to call twice.
    int stop();
    // After stop: the program again with the same arguments on the port it had, so that clients
    // made with its address find it again (with a data folder, with the same state).
    void startAgain();
    bool running() const { return pid_ > 0; }

  private:
    void spawn(const std::vector<std::string>& arguments);

    std::filesystem::path program_;
    std::vector<std::string> arguments_;
    pid_t pid_ = -1;
    int output_ = -1;
    int status_ = -1;
    std::string baseUrl_;
};

} // namespace devcloud
