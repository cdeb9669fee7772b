#pragma once

#include "app/support/clock.h"
#include "platform/known_folders.h"

#include <QCoro/QCoroTask>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>

namespace mivo::devices {

// How long the outside watchdog is asked to leave the booth alone while the installer runs.
inline constexpr std::chrono::seconds kUpdateHandoffWindow{900};

// "update-until.txt" in the watchdog folder: written right before the application hands over to
// the update installer, with the epoch milliseconds until which the watchdog should hold off
// (now + 900 s, no line end), and deleted again when the hand-over fails.
class BoothUpdateHandoff {
  public:
    BoothUpdateHandoff(std::optional<std::filesystem::path> file,
                       std::shared_ptr<const support::Clock> clock);

    // "update-until.txt" in the watchdog folder, or none.
    static std::optional<std::filesystem::path>
    defaultFile(const platform::KnownFolders& folders = platform::KnownFolders());

    const std::optional<std::filesystem::path>& file() const { return file_; }

    // Writes the marker off the UI thread. Failures reach the caller as exceptions.
    QCoro::Task<> begin();
    // Deletes the marker when it exists. Failures reach the caller as exceptions.
    QCoro::Task<> cancel();

  private:
    const std::optional<std::filesystem::path> file_;
    const std::shared_ptr<const support::Clock> clock_;
};

} // namespace mivo::devices
