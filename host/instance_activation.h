#pragma once

#include <QLocalServer>
#include <QObject>
#include <chrono>
#include <filesystem>
#include <functional>

// How a second start reaches the first instance: a local socket beside the single-instance lock.
namespace mivo::host {

// The first instance's end. Each connection that sends "activate" and a line end runs
// comeForward and is answered "front" (it came forward) or "hidden" (nothing to show yet).
class ActivationListener : public QObject {
  public:
    explicit ActivationListener(std::function<bool()> comeForward, QObject* parent = nullptr);

    // Listens at socket, for this user only. Only the holder of the single-instance lock may
    // call it: a socket file left there belongs to an instance that has ended and is removed.
    bool listen(const std::filesystem::path& socket);

  private:
    void serve();

    std::function<bool()> comeForward_;
    QLocalServer server_;
};

// The second instance's end: asks the first to come forward and waits at most timeout for the
// answer. True when it answered that it came forward.
bool askToComeForward(const std::filesystem::path& socket, std::chrono::milliseconds timeout);

} // namespace mivo::host
