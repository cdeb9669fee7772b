#pragma once

#include "app/devices/hardware_records.h"

#include <QCoro/QCoroTask>
#include <QFuture>
#include <QString>
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace mivo::guest {

// Prints left at which guests are warned, once per threshold and printer.
inline constexpr std::array<int, 3> kMediaWarningThresholds{100, 50, 10};

inline constexpr char kMediaWarningStateFileName[] = "printer_media_warnings.json";

// The remaining count of a reliable reading: an online printer without error that reports a
// remaining count of at least 0. None for any other status, which leaves the warnings alone.
std::optional<qint64> reliableMediaRemaining(const devices::PrinterStatus& status);

// "serial:" and the trimmed serial number, or without one "name:" and the trimmed, lower-cased
// printer name.
QString printerMediaKey(const devices::PrinterStatus& status);

// Which low-media warnings guests have acknowledged, per printer, kept across restarts in a state
// file until the media is refilled. All calls come from the UI thread.
class PrinterMediaWarnings {
  public:
    // The state file's path; throws when it cannot be resolved, and acknowledgements then hold in
    // memory only. Called once, off the UI thread.
    using StateFileLocator = std::function<std::filesystem::path()>;

    explicit PrinterMediaWarnings(StateFileLocator locateStateFile);
    // Waits for the saves still being written.
    ~PrinterMediaWarnings();
    PrinterMediaWarnings(const PrinterMediaWarnings&) = delete;
    PrinterMediaWarnings& operator=(const PrinterMediaWarnings&) = delete;

    // The process-wide store on the default state file; never disposed.
    static PrinterMediaWarnings& instance();
    // "printer_media_warnings.json" in the per-user application-support folder.
    static std::filesystem::path defaultStateFile();

    // The remaining count when the status is a reliable reading and a threshold at or above it is
    // not acknowledged for its printer. Answers from memory at once: before the state file has
    // been loaded (by the first acknowledge or observe), nothing counts as acknowledged.
    std::optional<qint64>
    pendingRemaining(const std::optional<devices::PrinterStatus>& status) const;

    // For a reliable reading: after the load, every threshold at or above the remaining count is
    // acknowledged for the printer and the state saved. Completes when that save is done.
    QCoro::Task<> acknowledge(const devices::PrinterStatus& status);

    // For a reliable reading: after the load, the printer's thresholds below the remaining count
    // (the media was refilled above them) are dropped, and the state saved when any was.
    QCoro::Task<> observe(const devices::PrinterStatus& status);

    // Completes when every save requested so far is written or has failed.
    QCoro::Task<> whenSaved() const;

    // The printer's acknowledged thresholds in the order they were acknowledged; none when the
    // printer has no set.
    std::optional<std::vector<int>> acknowledgedFor(const QString& printerKey) const;

  private:
    using Acknowledged = std::vector<std::pair<QString, std::vector<int>>>;
    struct LoadedState {
        std::optional<std::filesystem::path> stateFile;
        Acknowledged acknowledged;
    };

    static LoadedState loadState(const StateFileLocator& locate);
    QCoro::Task<> ensureLoaded();
    const std::vector<int>* find(const QString& printerKey) const;
    std::vector<int>& setFor(const QString& printerKey);
    QCoro::Task<> save();

    const StateFileLocator locateStateFile_;
    Acknowledged acknowledged_;
    std::optional<QFuture<LoadedState>> load_;
    bool loadApplied_ = false;
    std::optional<std::filesystem::path> stateFile_;
    // The saves run on the application's thread pool, which the application object waits for
    // as it goes; they are not chained, so each writes under the lock only when no later save
    // was written before it: the last state asked for is the last one on disk.
    struct Writes;
    std::shared_ptr<Writes> writes_;
    std::uint64_t savesAsked_ = 0;
    QFuture<void> lastSave_;
};

} // namespace mivo::guest
