#pragma once

#include "app/devices/breadcrumb.h"
#include "app/support/clock.h"
#include "platform/known_folders.h"

#include <QString>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>

namespace mivo::devices {

// The diagnostic logs, one per area.
inline constexpr char kGuestFlowLog[] = "guest-flow.log";
inline constexpr char kAuthLog[] = "auth.log";
inline constexpr char kHandledErrorLog[] = "handled-error.log";
inline constexpr char kHealthMonitorLog[] = "health-monitor.log";
inline constexpr char kUpdaterLog[] = "updater.log";
inline constexpr char kCollaborationLog[] = "collaboration.log";

// A log longer than this is rotated before its next line.
inline constexpr std::uintmax_t kLogRotateAboveBytes = 5242879;
inline constexpr int kLogBackups = 3;

// Receives the breadcrumb of every line.
using BreadcrumbSink = std::function<void(const Breadcrumb&)>;

// Appends lines to the per-area logs of one folder:
//   <local ISO time> timestamp_ms=<epoch ms> <message>\n
// rotating a log that has grown past kLogRotateAboveBytes into ".1" .. ".3" first, and leaves
// each line as a breadcrumb. Secrets in the message (keys, tokens) are redacted before the line
// is written. Never throws: a line that cannot be written is lost, and so is its breadcrumb.
class BoothLogWriter {
  public:
    BoothLogWriter(std::filesystem::path folder, std::shared_ptr<const support::Clock> clock,
                   BreadcrumbSink breadcrumbs);

    // The product folder under the common application data folder: PROGRAMDATA, else its XDG
    // default, then "Mivobox".
    static std::filesystem::path defaultFolder(const platform::KnownFolders& folders);

    const std::filesystem::path& folder() const { return folder_; }
    void write(const QString& fileName, const QString& message) noexcept;

  private:
    bool rotateIfFull(const std::filesystem::path& log);

    const std::filesystem::path folder_;
    const std::shared_ptr<const support::Clock> clock_;
    const BreadcrumbSink breadcrumbs_;
    std::mutex mutex_;
};

// The writer behind the free functions: by default the default folder, the system clock and
// the process's error-reporting client. Replacing it returns the one it replaces.
std::shared_ptr<BoothLogWriter> boothLogWriter();
std::shared_ptr<BoothLogWriter> setBoothLogWriter(std::shared_ptr<BoothLogWriter> writer);

// The breadcrumb sink of the default writer: the process's error-reporting client, when set.
BreadcrumbSink processBreadcrumbSink();

void boothLog(const QString& fileName, const QString& message) noexcept;
void guestFlowLog(const QString& message) noexcept;
void authLog(const QString& message) noexcept;
void healthMonitorLog(const QString& message) noexcept;
void updaterLog(const QString& message) noexcept;
void collaborationLog(const QString& message) noexcept;

} // namespace mivo::devices
