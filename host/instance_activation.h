#pragma once

#include <QLocalServer>
#include <QObject>
#include <chrono>
#include <filesystem>
#include <functional>

// How a second start reaches the first instance: a local socket beside the single-instance lock.
namespace mivo::host {

// What the first instance answers a second start.
enum class ActivationAnswer {
    front,   // "front": it came to the front, the second start ends
    hidden,  // "hidden": nothing to show yet, the second start ends
    leaving, // "leaving": its start-up failed, it ends so that the second start takes its place
    none,    // no answer in time (no instance listens)
};

// The first instance's end. Each connection that sends "activate" and a line end runs
// comeForward and is answered with its answer's word and a line end. After "leaving" is sent,
// leave runs (the instance ends itself there).
class ActivationListener : public QObject {
  public:
    explicit ActivationListener(std::function<ActivationAnswer()> comeForward,
                                std::function<void()> leave = {}, QObject* parent = nullptr);

    // Listens at socket, for this user only. Only the holder of the single-instance lock may
    // call it: a socket file left there belongs to an instance that has ended and is removed.
    bool listen(const std::filesystem::path& socket);

  private:
    void serve();

    std::function<ActivationAnswer()> comeForward_;
    std::function<void()> leave_;
    QLocalServer server_;
};

// The second instance's end: asks the first to come forward and waits at most timeout for the
// answer.
ActivationAnswer askToComeForward(const std::filesystem::path& socket,
                                  std::chrono::milliseconds timeout);

} // namespace mivo::host
