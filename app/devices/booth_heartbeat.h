#pragma once

#include "app/support/clock.h"
#include "app/support/timer_factory.h"
#include "platform/known_folders.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>

namespace mivo::devices {

inline constexpr std::chrono::seconds kHeartbeatInterval{30};

// Rewrites "heartbeat.txt" in the watchdog folder with the current UTC time (ISO-8601, ending in
// "Z", no line end) at start and every 30 s, so that an outside watchdog can tell that the
// application still runs. Nothing in this program reads the file. UI thread.
class BoothHeartbeat {
  public:
    BoothHeartbeat(std::optional<std::filesystem::path> file,
                   std::shared_ptr<const support::Clock> clock,
                   std::shared_ptr<support::TimerFactory> timers);
    ~BoothHeartbeat();
    BoothHeartbeat(const BoothHeartbeat&) = delete;
    BoothHeartbeat& operator=(const BoothHeartbeat&) = delete;

    // "heartbeat.txt" in the watchdog folder, or none.
    static std::optional<std::filesystem::path>
    resolveDefaultFile(const platform::KnownFolders& folders = platform::KnownFolders());

    const std::optional<std::filesystem::path>& file() const { return file_; }
    bool running() const { return timer_ != nullptr; }

    // With a file and no timer yet: writes at once, then every 30 s. Otherwise does nothing.
    void start();
    // Writes the current time now; every failure is ignored (the next tick tries again).
    void write() noexcept;
    // Stops the timer.
    void dispose();

  private:
    const std::optional<std::filesystem::path> file_;
    const std::shared_ptr<const support::Clock> clock_;
    const std::shared_ptr<support::TimerFactory> timers_;
    std::unique_ptr<support::RepeatingTimer> timer_;
};

} // namespace mivo::devices
