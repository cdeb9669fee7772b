/*
 * Turns a message into one redacted, timestamped line, appends it to a log file that is rotated
 * first when full, and passes the same text on as a breadcrumb. The free functions all go through
 * boothLog to one shared writer, which is made on first use and can be swapped. One mutex guards
 * that shared slot, and each writer has another for its files. Errors stop at the writer or at
 * boothLog, so callers need no handling of their own.
 */
#include "app/devices/booth_log.h"

#include "app/devices/error_reporter.h"
#include "app/devices/local_timestamp.h"
#include "app/support/secret_redaction.h"

#include <QFileInfo>
#include <fmt/format.h>
#include <fstream>
#include <system_error>

namespace mivo::devices {

namespace fs = std::filesystem;

namespace {

// Appends to the file name without a separator: "auth.log" and 1 give "auth.log.1".
fs::path backupOf(const fs::path& log, int number) {
    fs::path backup = log;
    backup += "." + std::to_string(number);
    return backup;
}

std::mutex writerMutex;
std::shared_ptr<BoothLogWriter>& writerSlot() {
    static std::shared_ptr<BoothLogWriter> writer;
    return writer;
}

} // namespace

BoothLogWriter::BoothLogWriter(fs::path folder, std::shared_ptr<const support::Clock> clock,
                               BreadcrumbSink breadcrumbs)
    : folder_(std::move(folder)), clock_(std::move(clock)), breadcrumbs_(std::move(breadcrumbs)) {}

fs::path BoothLogWriter::defaultFolder(const platform::KnownFolders& folders) {
    return folders.commonAppData() / "Mivobox";
}

// Returns false when a backup or the log cannot be moved, and the caller then drops its line. A
// log of 5242879 bytes is still appended to; one of 5242880 is rotated.
bool BoothLogWriter::rotateIfFull(const fs::path& log) {
    std::error_code error;
    const auto size = fs::file_size(log, error);
    if (error || size <= kLogRotateAboveBytes) {
        // A log that does not exist yet is simply started.
        return true;
    }
    // Oldest first, so that no backup is overwritten before it has moved on.
    for (int number = kLogBackups - 1; number >= 1; --number) {
        const fs::path from = backupOf(log, number);
        const fs::path to = backupOf(log, number + 1);
        if (!fs::exists(from, error)) {
            continue;
        }
        fs::remove(to, error);
        if (error) {
            return false;
        }
        fs::rename(from, to, error);
        if (error) {
            return false;
        }
    }
    fs::remove(backupOf(log, 1), error);
    fs::rename(log, backupOf(log, 1), error);
    return !error;
}

void BoothLogWriter::write(const QString& fileName, const QString& message) noexcept {
    try {
        const support::Clock::TimePoint now = clock_->now();
        // Redacted once, before both uses, so the breadcrumb carries the same text as the file.
        const QString text = support::redactSecrets(message);
        {
            // Covers rotation and append together, so that no other thread using this writer can
            // append between the size check and the renames.
            std::lock_guard lock(mutex_);
            std::error_code error;
            fs::create_directories(folder_, error);
            if (error) {
                return;
            }
            const fs::path log = folder_ / fs::path(fileName.toStdU16String());
            if (!rotateIfFull(log)) {
                return;
            }
            const std::string line = fmt::format("{} timestamp_ms={} {}\n", isoTimestampLocal(now),
                                                 epochMilliseconds(now), text.toStdString());
            std::ofstream out(log, std::ios::binary | std::ios::app);
            if (!out) {
                return;
            }
            out.write(line.data(), static_cast<std::streamsize>(line.size()));
            out.flush();
            if (!out) {
                return;
            }
        }
        // Runs after the lock is released, so a sink that logs through this writer does not
        // deadlock on the mutex. For "guest-flow.log" the category is "booth.guest-flow".
        if (breadcrumbs_) {
            breadcrumbs_(
                Breadcrumb{text, QStringLiteral("booth.") + QFileInfo(fileName).completeBaseName(),
                           QStringLiteral("info"), now});
        }
    } catch (...) {
        // Logging never interrupts its caller.
    }
}

BreadcrumbSink processBreadcrumbSink() {
    return [](const Breadcrumb& breadcrumb) {
        // Looked up for every breadcrumb, so a reporter set after the writer was made is still
        // used.
        if (ErrorReporter* reporter = processErrorReporter()) {
            reporter->addBreadcrumb(breadcrumb);
        }
    };
}

// Returns a shared pointer, so a writer replaced during a call lives until that call ends.
std::shared_ptr<BoothLogWriter> boothLogWriter() {
    std::lock_guard lock(writerMutex);
    auto& writer = writerSlot();
    if (!writer) {
        writer = std::make_shared<BoothLogWriter>(
            BoothLogWriter::defaultFolder(platform::KnownFolders()),
            std::make_shared<support::SystemClock>(), processBreadcrumbSink());
    }
    return writer;
}

std::shared_ptr<BoothLogWriter> setBoothLogWriter(std::shared_ptr<BoothLogWriter> writer) {
    std::lock_guard lock(writerMutex);
    // The parameter leaves with the previous writer, which is null if none was made yet. After
    // setting null, the next boothLogWriter call builds a default one.
    std::swap(writerSlot(), writer);
    return writer;
}

void boothLog(const QString& fileName, const QString& message) noexcept {
    // Guards the making of the default writer, which can throw; write itself cannot.
    try {
        boothLogWriter()->write(fileName, message);
    } catch (...) {
    }
}

void guestFlowLog(const QString& message) noexcept {
    boothLog(QLatin1String(kGuestFlowLog), message);
}
void authLog(const QString& message) noexcept {
    boothLog(QLatin1String(kAuthLog), message);
}
void healthMonitorLog(const QString& message) noexcept {
    boothLog(QLatin1String(kHealthMonitorLog), message);
}
void updaterLog(const QString& message) noexcept {
    boothLog(QLatin1String(kUpdaterLog), message);
}
void collaborationLog(const QString& message) noexcept {
    boothLog(QLatin1String(kCollaborationLog), message);
}

} // namespace mivo::devices
