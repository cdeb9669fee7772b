/*
 * Replaces the content of one file with the clock's UTC time, once on start and then on each tick
 * of a timer whose handle also serves as the running flag.
 */
#include "app/devices/booth_heartbeat.h"

#include "app/devices/watchdog_folder.h"
#include "platform/timestamp.h"

namespace mivo::devices {

BoothHeartbeat::BoothHeartbeat(std::optional<std::filesystem::path> file,
                               std::shared_ptr<const support::Clock> clock,
                               std::shared_ptr<support::TimerFactory> timers)
    : file_(std::move(file)), clock_(std::move(clock)), timers_(std::move(timers)) {}

BoothHeartbeat::~BoothHeartbeat() {
    dispose();
}

std::optional<std::filesystem::path>
BoothHeartbeat::resolveDefaultFile(const platform::KnownFolders& folders) {
    if (auto folder = watchdogFolder(folders)) {
        return *folder / "heartbeat.txt";
    }
    return std::nullopt;
}

void BoothHeartbeat::start() {
    // A missing file turns the heartbeat off. After dispose the timer is null again, so start can
    // be called anew.
    if (!file_ || timer_) {
        return;
    }
    write();
    // The callback holds a bare this, which stays valid because the destructor resets the timer.
    timer_ = timers_->startRepeating(kHeartbeatInterval, [this] { write(); });
}

void BoothHeartbeat::write() noexcept {
    if (!file_) {
        return;
    }
    try {
        replaceFileContent(*file_,
                           QByteArray::fromStdString(platform::isoTimestampUtc(clock_->now())));
    } catch (...) {
        // A missed heartbeat is retried on the next tick.
    }
}

void BoothHeartbeat::dispose() {
    timer_.reset();
}

} // namespace mivo::devices
