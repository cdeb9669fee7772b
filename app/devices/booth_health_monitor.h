#pragma once

#include "app/devices/health_document_writer.h"
#include "app/support/clock.h"
#include "app/support/timer_factory.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace mivo::storage {
class SettingsStore;
}

namespace mivo::devices {

class BoothOperationRegistry;
class ErrorReporter;
class NativeCoreLibrary;
class PrinterStatusTracker;

inline constexpr std::chrono::seconds kHealthSampleInterval{10};

// Watches the booth PC while an operator is signed in. Every 10 s it samples the native core's
// runtime health, checks it against the thresholds (health_conditions.h) and keeps the result in
// the cloud: at most once a minute a heartbeat into the booth's document ("booths/<id>", fields
// "health" and, when a recent printer status is at hand, "printer"), and for conditions that
// have lasted two minutes an incident document ("boothHealthIncidents/<id>"), updated at most
// once a minute and marked recovered after a clean minute. The open incident is remembered in
// the setting "health_active_incident" as "<uid>|<id>", so a restart under the same operator
// goes on with it. Failures are logged to health-monitor.log and reported sparingly; none
// reaches the screens. UI thread.
class BoothHealthMonitor {
  public:
    using IdTokenProvider = std::function<QCoro::Task<std::optional<QString>>()>;

    struct Config {
        std::shared_ptr<HealthDocumentWriter> documents;
        // The signed-in operator's current ID token, or none.
        IdTokenProvider idToken;
        // The account id carried in a token, or none.
        std::function<std::optional<QString>(const QString&)> uidFromToken;
        // Must outlive the monitor and any sample still running.
        storage::SettingsStore* settings = nullptr;
        // Runtime health and (through a private, unmonitored client) the printer status.
        std::shared_ptr<NativeCoreLibrary> core;
        // The current event's id, or none; unset: no event.
        std::function<std::optional<QString>()> currentEventId;
        QString appVersion;

        std::shared_ptr<const support::Clock> clock = std::make_shared<support::SystemClock>();
        // The stopwatch against which the event-loop delay is measured; a monotonic clock,
        // so that setting the wall clock does not look like a stalled event loop.
        std::function<std::chrono::steady_clock::time_point()> stopwatch = [] {
            return std::chrono::steady_clock::now();
        };
        std::shared_ptr<support::TimerFactory> timers = std::make_shared<support::QtTimerFactory>();
        // Null: the process-wide instances.
        BoothOperationRegistry* registry = nullptr;
        PrinterStatusTracker* printerTracker = nullptr;
        // Where the booth id and version go as scope tags; null: the process's client.
        ErrorReporter* errorReporter = nullptr;
    };

    explicit BoothHealthMonitor(Config config);
    ~BoothHealthMonitor();
    BoothHealthMonitor(const BoothHealthMonitor&) = delete;
    BoothHealthMonitor& operator=(const BoothHealthMonitor&) = delete;

    // Once: a sample now, then one every 10 s.
    void start();
    // Stops the timer; a sample in progress finishes.
    void dispose();

    // How many samples have ended (for tests and diagnostics).
    int completedSamples() const;
    bool sampling() const;
    // The open incident, if any.
    std::optional<QString> activeIncidentId() const;

  private:
    struct State;
    std::shared_ptr<State> state_;
};

} // namespace mivo::devices
