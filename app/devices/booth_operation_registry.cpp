/*
 * Keeps the running operations in a map by id and the latest success of each name in a second map.
 * An operation enters at begin and leaves at end, whatever its outcome, while only a success
 * updates the second map. Both take their times from the injected clock, but overdue compares
 * against the time its caller passes in.
 */
#include "app/devices/booth_operation_registry.h"

#include "platform/timestamp.h"

namespace mivo::devices {

BoothOperationRegistry& BoothOperationRegistry::instance() {
    static auto* registry = new BoothOperationRegistry(std::make_shared<support::SystemClock>());
    return *registry;
}

BoothOperationRegistry::BoothOperationRegistry(std::shared_ptr<const support::Clock> clock)
    : clock_(std::move(clock)) {}

int BoothOperationRegistry::begin(const QString& name, std::chrono::milliseconds expected) {
    const int id = nextId_++;
    active_.emplace(id, ActiveOperation{name, clock_->now(), expected});
    return id;
}

// Erasing by id leaves other running operations of the same name alone; their successes share one
// entry, where the latest wins.
void BoothOperationRegistry::end(int id, const QString& name, bool succeeded) {
    if (succeeded) {
        lastSuccesses_[name] = clock_->now();
    }
    active_.erase(id);
}

void BoothOperationRegistry::recordSuccess(const QString& name) {
    lastSuccesses_[name] = clock_->now();
}

QList<DiagnosticOperationSnapshot>
BoothOperationRegistry::overdue(support::Clock::TimePoint now) const {
    using std::chrono::duration_cast;
    using std::chrono::microseconds;
    QList<DiagnosticOperationSnapshot> late;
    for (const auto& [id, operation] : active_) {
        const auto elapsed = duration_cast<microseconds>(now - operation.started);
        // Strictly greater: with 500 ms expected, 500000 microseconds is not yet late and 500001
        // is.
        if (elapsed > duration_cast<microseconds>(operation.expected)) {
            late.push_back({operation.name, elapsed});
        }
    }
    return late;
}

QMap<QString, QString> BoothOperationRegistry::recentSuccesses() const {
    QMap<QString, QString> texts;
    for (auto it = lastSuccesses_.cbegin(); it != lastSuccesses_.cend(); ++it) {
        texts.insert(it.key(), QString::fromStdString(platform::isoTimestampUtc(it.value())));
    }
    return texts;
}

} // namespace mivo::devices
