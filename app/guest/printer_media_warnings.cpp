/*
 * Remembers for each printer which low-media thresholds were acknowledged, and decides from that
 * whether a reading still calls for a warning. The first acknowledge or observe with a reliable
 * reading loads the JSON state on the thread pool; acknowledge adds thresholds, observe removes
 * those the count has risen above, and changes are saved as numbered snapshots. Pool jobs work on
 * copies and the shared Writes record, so acknowledged_ itself stays with the callers' thread.
 * pendingRemaining and acknowledgedFor start no load: they answer from what has been applied so
 * far.
 */
#include "app/guest/printer_media_warnings.h"

#include "app/design/json.h"
#include "app/devices/booth_log.h"
#include "platform/known_folders.h"
#include "platform/replace_state_file.h"

#include <QCoro/QCoroFuture>
#include <QFile>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <exception>
#include <mutex>

namespace mivo::guest {

namespace {

using design::Json;

QString errorText(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

void logFailure(const char* what, const QString& error) {
    devices::guestFlowLog(QStringLiteral("printer_media_warnings %1 error=\"%2\"")
                              .arg(QString::fromLatin1(what), error));
}

// Compares at the full width of the stored number, since narrowing first could turn 4294967396
// into 100. Fractions and non-numbers are refused.
bool isThreshold(const Json& value) {
    if (!value.is_number_integer()) {
        return false;
    }
    return std::any_of(
        kMediaWarningThresholds.begin(), kMediaWarningThresholds.end(), [&](int threshold) {
            return value.is_number_unsigned()
                       ? value.get<std::uint64_t>() == static_cast<std::uint64_t>(threshold)
                       : value.get<std::int64_t>() == threshold;
        });
}

bool contains(const std::vector<int>& set, int threshold) {
    return std::find(set.begin(), set.end(), threshold) != set.end();
}

} // namespace

// Zero counts as reliable, because an empty printer is a real reading; a negative count does not.
std::optional<qint64> reliableMediaRemaining(const devices::PrinterStatus& status) {
    if (!status.online() || status.hasError() || !status.mediaRemaining() ||
        *status.mediaRemaining() < 0) {
        return std::nullopt;
    }
    return status.mediaRemaining();
}

// The prefix keeps a serial number from colliding with an equal printer name. Without a serial, "
// DNP DS620 " becomes "name:dnp ds620", so printers sharing a name share one entry.
QString printerMediaKey(const devices::PrinterStatus& status) {
    const QString serial = status.serialNumber().trimmed();
    if (!serial.isEmpty()) {
        return QStringLiteral("serial:") + serial;
    }
    return QStringLiteral("name:") + status.printerName().trimmed().toLower();
}

// Held through a shared_ptr that each save job copies; the lock lets one job write at a time.
struct PrinterMediaWarnings::Writes {
    std::mutex lock;
    std::uint64_t written = 0; // the number of the last save on disk
};

// lastSave_ starts as a finished future, so whenSaved and the destructor have nothing to wait for
// before the first save.
PrinterMediaWarnings::PrinterMediaWarnings(StateFileLocator locateStateFile)
    : locateStateFile_(std::move(locateStateFile)), writes_(std::make_shared<Writes>()),
      lastSave_(QtFuture::makeReadyFuture()) {}

PrinterMediaWarnings::~PrinterMediaWarnings() {
    // The saves and the load log on the pool; none refers to the UI thread or to this object.
    lastSave_.waitForFinished();
    if (load_) {
        load_->waitForFinished();
    }
}

PrinterMediaWarnings& PrinterMediaWarnings::instance() {
    // Process-wide and never disposed, so a save still running at exit is not cut off by a
    // destructor.
    static PrinterMediaWarnings* const store = new PrinterMediaWarnings(&defaultStateFile);
    return *store;
}

std::filesystem::path PrinterMediaWarnings::defaultStateFile() {
    return platform::KnownFolders().applicationSupport() / kMediaWarningStateFileName;
}

std::optional<qint64>
PrinterMediaWarnings::pendingRemaining(const std::optional<devices::PrinterStatus>& status) const {
    if (!status) {
        return std::nullopt;
    }
    const std::optional<qint64> remaining = reliableMediaRemaining(*status);
    if (!remaining) {
        return std::nullopt;
    }
    const std::vector<int>* acknowledged = find(printerMediaKey(*status));
    for (int threshold : kMediaWarningThresholds) {
        // One reached but unacknowledged threshold is enough. With {100, 50} acknowledged, 42
        // gives none, while 9 also reaches 10 and is returned; the result is the count, not the
        // threshold.
        if (threshold >= *remaining &&
            (acknowledged == nullptr || !contains(*acknowledged, threshold))) {
            return remaining;
        }
    }
    return std::nullopt;
}

// The status is read before the first suspension, so a reference suffices (and g++ 12
// mishandles coroutine parameters of class type passed by value).
QCoro::Task<> PrinterMediaWarnings::acknowledge(const devices::PrinterStatus& status) {
    const std::optional<qint64> remaining = reliableMediaRemaining(status);
    if (!remaining) {
        co_return;
    }
    const QString key = printerMediaKey(status);
    co_await ensureLoaded();
    // The reference is taken after the load, which replaces acknowledged_, and is not used past
    // the next await, since another printer's entry could move the vector's elements.
    std::vector<int>& acknowledged = setFor(key);
    // Every reached threshold is taken at once, so a drop straight to 9 adds 100, 50 and 10 and
    // needs one confirmation.
    for (int threshold : kMediaWarningThresholds) {
        if (threshold >= *remaining && !contains(acknowledged, threshold)) {
            acknowledged.push_back(threshold);
        }
    }
    co_await save();
}

// Makes warnings possible again after a refill: with {100, 50} acknowledged, a reading of 60
// removes 50, so a later 48 warns once more. As in acknowledge, the key is worked out before the
// first await, after which the status may be gone.
QCoro::Task<> PrinterMediaWarnings::observe(const devices::PrinterStatus& status) {
    const std::optional<qint64> remaining = reliableMediaRemaining(status);
    if (!remaining) {
        co_return;
    }
    const QString key = printerMediaKey(status);
    co_await ensureLoaded();
    auto entry = std::find_if(acknowledged_.begin(), acknowledged_.end(),
                              [&](const auto& item) { return item.first == key; });
    if (entry == acknowledged_.end()) {
        co_return;
    }
    // The comparison is strict because a count equal to a threshold still counts as having reached
    // it.
    const auto removed =
        std::erase_if(entry->second, [&](int threshold) { return threshold < *remaining; });
    // Saving only on a real change keeps repeated readings from rewriting the file.
    if (removed > 0) {
        co_await save();
    }
}

QCoro::Task<> PrinterMediaWarnings::whenSaved() const {
    // Once the last save is done, every earlier one is written or has been passed over for it.
    QFuture<void> last = lastSave_;
    // The local copy stays with the save that was last at the call, even if lastSave_ is replaced
    // during the wait.
    co_await last;
}

std::optional<std::vector<int>>
PrinterMediaWarnings::acknowledgedFor(const QString& printerKey) const {
    if (const std::vector<int>* set = find(printerKey)) {
        return *set;
    }
    return std::nullopt;
}

// Runs on the pool and touches no member. An exception is logged and ends the reading, and
// whatever was gathered by then is returned.
PrinterMediaWarnings::LoadedState PrinterMediaWarnings::loadState(const StateFileLocator& locate) {
    LoadedState loaded;
    try {
        // The path is stored before the file is looked for, so a first run without a file still
        // knows where to save.
        loaded.stateFile = locate();
        std::error_code missing;
        if (!std::filesystem::exists(*loaded.stateFile, missing)) {
            // exists() returns false both for an absent file and for a failed check; only the
            // error code tells them apart.
            if (missing) {
                throw std::filesystem::filesystem_error("cannot look for", *loaded.stateFile,
                                                        missing);
            }
            return loaded;
        }
        QFile file(QString::fromStdString(loaded.stateFile->string()));
        if (!file.open(QIODevice::ReadOnly)) {
            throw std::runtime_error("cannot read " + loaded.stateFile->string() + ": " +
                                     file.errorString().toStdString());
        }
        const QByteArray text = file.readAll();
        if (file.error() != QFileDevice::NoError) {
            throw std::runtime_error("cannot read " + loaded.stateFile->string() + ": " +
                                     file.errorString().toStdString());
        }
        const Json state = design::json::parse(std::string_view(text.constData(), text.size()));
        if (!state.is_object()) {
            return loaded;
        }
        for (const auto& [key, value] : state.items()) {
            if (!value.is_array()) {
                continue;
            }
            std::vector<int> thresholds;
            for (const Json& item : value) {
                // Unknown values and repeats are dropped: [100, 100, 7] loads as {100}.
                if (isThreshold(item) && !contains(thresholds, item.get<int>())) {
                    thresholds.push_back(item.get<int>());
                }
            }
            loaded.acknowledged.emplace_back(QString::fromStdString(key), std::move(thresholds));
        }
    } catch (...) {
        logFailure("load_failed", errorText(std::current_exception()));
    }
    return loaded;
}

QCoro::Task<> PrinterMediaWarnings::ensureLoaded() {
    // The first caller starts the load and later callers await the same future.
    if (!load_) {
        load_ = QtConcurrent::run([locate = locateStateFile_] { return loadState(locate); });
    }
    QFuture<LoadedState> load = *load_;
    LoadedState loaded = co_await load;
    // Several callers may resume from one load; only the first applies it, or a later one would
    // overwrite changes made in between.
    if (!loadApplied_) {
        // Nothing changes the acknowledgements before the load is applied: every change waits
        // for it first.
        loadApplied_ = true;
        stateFile_ = std::move(loaded.stateFile);
        acknowledged_ = std::move(loaded.acknowledged);
    }
}

const std::vector<int>* PrinterMediaWarnings::find(const QString& printerKey) const {
    for (const auto& [key, set] : acknowledged_) {
        if (key == printerKey) {
            return &set;
        }
    }
    return nullptr;
}

std::vector<int>& PrinterMediaWarnings::setFor(const QString& printerKey) {
    for (auto& [key, set] : acknowledged_) {
        if (key == printerKey) {
            return set;
        }
    }
    return acknowledged_.emplace_back(printerKey, std::vector<int>{}).second;
}

QCoro::Task<> PrinterMediaWarnings::save() {
    // Without a located file the acknowledgements last only as long as this object.
    if (!stateFile_) {
        co_return;
    }
    // The state as it is now: a later change is a later save.
    Json state = Json::object();
    for (const auto& [key, set] : acknowledged_) {
        state[key.toStdString()] = set;
    }
    const std::string text = design::json::dump(state);
    lastSave_ =
        QtConcurrent::run([writes = writes_, number = ++savesAsked_, file = *stateFile_, text] {
            const std::lock_guard<std::mutex> held(writes->lock);
            // Jobs may get the lock out of order: if save 5 wrote first, save 4 finds 4 < 5 and
            // leaves the newer state alone.
            if (number < writes->written) {
                return; // a later state is on disk already
            }
            writes->written = number;
            // A failed write ends in the log, so the future finishes normally and those awaiting
            // it carry on.
            try {
                platform::replaceStateFile(file, text);
            } catch (...) {
                logFailure("save_failed", errorText(std::current_exception()));
            }
        });
    co_await whenSaved();
}

} // namespace mivo::guest
