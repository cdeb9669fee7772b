/*
 * Each timer tick starts one coroutine that reads a health snapshot from the native core, derives
 * detected and matured conditions from it, and passes them first to the incident step and then to
 * the heartbeat step. That order lets a heartbeat carry the id of an incident opened in the same
 * sample. What has to last between samples sits in State, which the running coroutine shares with
 * the monitor. Both steps call resolveIdentity before they write, since document paths and owner
 * fields come from it. Each step catches its own errors and hands them to reportFailure, which
 * thins out log lines and reports.
 */
#include "app/devices/booth_health_monitor.h"

#include "app/devices/booth_log.h"
#include "app/devices/booth_operation_registry.h"
#include "app/devices/error_reporter.h"
#include "app/devices/handled_error_reporter.h"
#include "app/devices/health_conditions.h"
#include "app/devices/health_documents.h"
#include "app/devices/native_core_library.h"
#include "app/devices/native_hardware_client.h"
#include "app/devices/native_records.h"
#include "app/devices/printer_status_tracker.h"
#include "app/devices/runtime_health_records.h"
#include "app/storage/record_id.h"
#include "app/storage/settings_store.h"
#include "app/support/http_client.h"

#include <QSet>
#include <QStringList>
#include <map>

namespace mivo::devices {

namespace {

using namespace std::chrono_literals;
using design::Json;
using TimePoint = support::Clock::TimePoint;

constexpr std::uint32_t kRuntimeHealthSnapshotOp = 22;
constexpr auto kHeartbeatEvery = 60s;
constexpr auto kIncidentWriteEvery = 60s;
constexpr auto kRecoveryAfter = 60s;
constexpr auto kProcessStartWindow = 60s;
constexpr auto kPrinterRefreshAfter = 20s;
constexpr auto kPrinterPartWithin = 120s;
// Applied to each failure name, and separately to log lines and to reports. A sample failing every
// 10 s is logged at 0 s and again at 300 s, with 29 silent failures between.
constexpr auto kFailureQuietFor = 300s;
constexpr int kDeliveryReportFrom = 3;

const QString kActiveIncidentSetting = QStringLiteral("health_active_incident");
const QString kSampleFailure = QStringLiteral("health.sample");
const QString kIncidentFailure = QStringLiteral("health.incident_delivery");
const QString kHeartbeatFailure = QStringLiteral("health.heartbeat_delivery");
const QString kPrinterFailure = QStringLiteral("printer.status");

// The error being handled, and whether it is the network's rather than ours: a request without
// an answer (time-out, socket, TLS), which is not worth a report.
struct Failure {
    HandledError error;
    bool network = false;
};

// Rethrows the exception in flight to sort it by type. Call it only inside a catch block: with no
// exception in flight, a bare throw ends the process.
Failure currentFailure() {
    try {
        throw;
    } catch (const support::HttpClientError& error) {
        return {HandledError::of(error), true};
    } catch (...) {
        return {HandledError::current(), false};
    }
}

// The result serves as the update mask, so the mask names exactly the fields that are sent.
QStringList keysOf(const Json& object) {
    QStringList keys;
    for (const auto& item : object.items()) {
        keys.append(QString::fromStdString(item.key()));
    }
    return keys;
}

QString joinedKeys(const HealthConditions& conditions) {
    QStringList keys;
    for (const auto& condition : conditions) {
        keys.append(condition.first);
    }
    return keys.join(QLatin1Char(','));
}

} // namespace

// Settings, registry, tracker and error reporter are borrowed pointers. They must stay valid until
// the last sample has ended, which can be after the monitor is gone.
struct BoothHealthMonitor::State {
    explicit State(Config c)
        : config(std::move(c)),
          registry(config.registry ? config.registry : &BoothOperationRegistry::instance()),
          tracker(config.printerTracker ? config.printerTracker
                                        : &PrinterStatusTracker::instance()),
          printer(config.core) {}

    // Static, with self taken by value, so that the coroutine frame itself owns a share of State
    // across every suspension. A member coroutine would hold only a bare this.
    static QCoro::Task<> runSample(std::shared_ptr<State> self, int tick);

    QCoro::Task<bool> resolveIdentity();
    // The references stay valid across suspensions because runSample awaits this call and keeps
    // the arguments in its own frame.
    QCoro::Task<> updateIncident(const HealthConditions& detected, const HealthConditions& matured,
                                 const Json& sampleFields, TimePoint now);
    QCoro::Task<> writeHeartbeat(Json health, TimePoint sampledAt);

    void recordProcessStarts(const native::RuntimeHealthSnapshot& sample, TimePoint now);
    bool incidentWriteIsDue(TimePoint now);
    void forgetIncident();
    void recordSuccess(const QString& name) { failureCounts.erase(name); }
    void reportFailure(const QString& name, const Failure& failure, TimePoint now,
                       const Json& context = Json::object());
    QString currentEventId();
    void setScopeTags();

    const Config config;
    BoothOperationRegistry* const registry;
    PrinterStatusTracker* const tracker;
    NativeHardwareClient printer;

    std::unique_ptr<support::RepeatingTimer> timer;
    std::chrono::steady_clock::time_point stopwatchStart;
    int ticks = 0;
    bool started = false;
    bool sampling = false;
    int completed = 0;

    std::optional<TimePoint> lastHeartbeatAttempt;
    // Start of the present run of samples with no detected condition while an incident is open;
    // unset when there is no such run.
    std::optional<TimePoint> cleanSince;
    std::optional<QString> activeIncidentId;
    // Set together with boothId and boothName and never cleared, so a value here also means that
    // the identity is known.
    std::optional<QString> ownerUid;
    QString boothId;
    QString boothName;
    // Time of the last successful write to the open incident, whereas lastIncidentWrite is the
    // time of the last attempt. After a failure only the latter has moved.
    std::optional<TimePoint> lastIncidentUpdate;
    std::optional<TimePoint> lastIncidentWrite;
    HealthFirstSeen firstSeen;
    std::vector<TimePoint> processStarts;
    QSet<std::uint32_t> previousChildren;
    // Failures since the last recorded success; recordSuccess erases the entry.
    std::map<QString, int> failureCounts;
    std::map<QString, TimePoint> lastFailureLog;
    std::map<QString, TimePoint> lastFailureReport;
};

QCoro::Task<> BoothHealthMonitor::State::runSample(std::shared_ptr<State> self, int tick) {
    self->sampling = true;
    // Tick n is due n intervals after the start. Tick 3 is expected at 30 s, so a stopwatch
    // reading of 31.2 s gives a delay of 1200 ms; a tick that comes early is clamped to 0.
    const auto expected = kHealthSampleInterval * tick;
    const auto elapsed = self->config.stopwatch() - self->stopwatchStart;
    const auto loopDelay =
        std::max(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed - expected), 0ms);
    // Read once, before the first suspension, so that conditions, throttles and timestamps of this
    // sample agree however long the calls take.
    const TimePoint now = self->config.clock->now();
    try {
        const QByteArray bytes = co_await self->config.core->call(kRuntimeHealthSnapshotOp);
        const native::RuntimeHealthSnapshot sample =
            native::decodeWhole(bytes, native::readRuntimeHealthSnapshot);
        self->recordSuccess(kSampleFailure);

        self->recordProcessStarts(sample, now);
        const int starts = static_cast<int>(self->processStarts.size());
        const HealthConditions detected =
            evaluateHealthConditions(starts, loopDelay, self->registry->overdue(now), sample);
        // Only matured conditions open or update an incident. Detected ones set the heartbeat's
        // status and hold back recovery, so a short disturbance shows in the heartbeat without
        // opening an incident.
        const HealthConditions matured = matureHealthConditions(detected, now, self->firstSeen);
        const Json fields = healthSampleFields(sample, {now, self->config.appVersion, starts});

        // Caught here and not by the outer handler, so that a failed incident write does not cost
        // the heartbeat.
        try {
            co_await self->updateIncident(detected, matured, fields, now);
        } catch (...) {
            const Json context{{"conditions", healthConditionsJson(matured)}};
            self->reportFailure(kIncidentFailure, currentFailure(), now, context);
        }

        if (!self->lastHeartbeatAttempt || now - *self->lastHeartbeatAttempt >= kHeartbeatEvery) {
            Json health = fields;
            health["status"] = detected.empty() ? "healthy" : "observing";
            health["eventLoopDelayMs"] = static_cast<std::int64_t>(loopDelay.count());
            health["currentConditions"] = healthConditionsJson(detected);
            health["activeIncidentId"] = self->activeIncidentId
                                             ? Json(self->activeIncidentId->toStdString())
                                             : Json(nullptr);
            Json successes = Json::object();
            const auto recent = self->registry->recentSuccesses();
            for (auto it = recent.cbegin(); it != recent.cend(); ++it) {
                successes[it.key().toStdString()] = it.value().toStdString();
            }
            health["lastSuccessfulOperations"] = successes;
            try {
                co_await self->writeHeartbeat(health, now);
                self->lastHeartbeatAttempt = now;
                self->recordSuccess(kHeartbeatFailure);
            } catch (...) {
                self->reportFailure(kHeartbeatFailure, currentFailure(), now);
            }
        }
    } catch (...) {
        self->reportFailure(kSampleFailure, currentFailure(), now);
    }
    // Reached after a caught failure as well as after success. If the flag stayed set, start's
    // callback would drop every later tick.
    self->sampling = false;
    ++self->completed;
}

void BoothHealthMonitor::State::recordProcessStarts(const native::RuntimeHealthSnapshot& sample,
                                                    TimePoint now) {
    // A start is a pid that the previous sample did not have. With {10, 11} before and {11, 12,
    // 13} now, two starts are added. In the first sample every running child counts as one.
    QSet<std::uint32_t> children;
    for (const auto& child : sample.descendants) {
        children.insert(child.pid);
        if (!previousChildren.contains(child.pid)) {
            processStarts.push_back(now);
        }
    }
    previousChildren = std::move(children);
    // A start exactly 60 s old still counts; only older ones go.
    std::erase_if(processStarts,
                  [&](TimePoint start) { return now - start > kProcessStartWindow; });
}

// Returns whether ownerUid and boothId may be used. When the token, the uid or the booth id cannot
// be had, an identity found earlier stands, so a booth once identified goes on writing under it.
QCoro::Task<bool> BoothHealthMonitor::State::resolveIdentity() {
    const bool resolvedBefore = ownerUid.has_value();
    const std::optional<QString> token = co_await config.idToken();
    if (!token || token->isEmpty()) {
        co_return resolvedBefore;
    }
    const std::optional<QString> uid = config.uidFromToken(*token);
    const QString settingBoothId = config.settings->getAppSetting(QStringLiteral("booth_id"));
    const QString settingBoothName = config.settings->getAppSetting(QStringLiteral("booth_name"));
    if (!uid || settingBoothId.isEmpty()) {
        co_return resolvedBefore;
    }
    const bool first = !resolvedBefore;
    // Testing first before the comparison keeps ownerUid from being dereferenced while unset. A
    // new booth id under the same account counts as a change too.
    const bool changed = !first && (*uid != *ownerUid || settingBoothId != boothId);
    ownerUid = *uid;
    boothId = settingBoothId;
    boothName = settingBoothName.isEmpty() ? settingBoothId : settingBoothName;
    if (changed) {
        // The open incident was filed under the earlier account or booth, so both the memory of it
        // and the stored entry go.
        forgetIncident();
        config.settings->setAppSetting(kActiveIncidentSetting, QString());
    } else if (first) {
        // For uid "u1", the entry "u1|h7" has its bar at 2 and yields the id "h7". An entry of
        // another account, or one with nothing before the bar, is cleared. After a start without
        // matured conditions the heartbeat gets here first, because updateIncident returns early
        // while no incident is known.
        const QString remembered = config.settings->getAppSetting(kActiveIncidentSetting);
        const qsizetype bar = remembered.indexOf(QLatin1Char('|'));
        if (bar >= 1 && remembered.left(bar) == *uid) {
            const QString id = remembered.mid(bar + 1);
            activeIncidentId = id.isEmpty() ? std::nullopt : std::optional<QString>(id);
        } else if (!remembered.isEmpty()) {
            config.settings->setAppSetting(kActiveIncidentSetting, QString());
        }
    }
    setScopeTags();
    co_return true;
}

// Runs after every successful resolve, so a changed booth id reaches the tags as well.
void BoothHealthMonitor::State::setScopeTags() {
    ErrorReporter* reporter =
        config.errorReporter != nullptr ? config.errorReporter : processErrorReporter();
    if (reporter != nullptr) {
        reporter->setTag(QStringLiteral("booth_id"), boothId);
        reporter->setTag(QStringLiteral("app_version"), config.appVersion);
    }
}

// Clears memory only; the callers clear the stored setting themselves. With lastIncidentWrite
// gone, the next incident write is due at once.
void BoothHealthMonitor::State::forgetIncident() {
    activeIncidentId.reset();
    lastIncidentUpdate.reset();
    lastIncidentWrite.reset();
    cleanSince.reset();
}

// A true answer also takes the slot, so ask last, right before writing. Opening, updating and
// recovery share this one slot: after a write at 0 s, the samples at 10 to 50 s get false and the
// one at 60 s gets true.
bool BoothHealthMonitor::State::incidentWriteIsDue(TimePoint now) {
    const bool due = !lastIncidentWrite || now - *lastIncidentWrite >= kIncidentWriteEvery;
    if (due) {
        // Counted as written even when the write then fails: a failing cloud is tried once a
        // minute, not at every sample.
        lastIncidentWrite = now;
    }
    return due;
}

QCoro::Task<> BoothHealthMonitor::State::updateIncident(const HealthConditions& detected,
                                                        const HealthConditions& matured,
                                                        const Json& sampleFields, TimePoint now) {
    if (matured.empty()) {
        // A detected condition breaks the clean run even before it matures. If the run began at 0
        // s, a condition shows at 50 s and the sample at 60 s is clean, recovery comes at 120 s at
        // the earliest.
        if (!activeIncidentId || !detected.empty()) {
            cleanSince.reset();
            co_return;
        }
        if (!cleanSince) {
            cleanSince = now;
        }
        if (now - *cleanSince < kRecoveryAfter) {
            co_return;
        }
        const bool identified = co_await resolveIdentity();
        // Identity is tested first, so that an unidentified booth does not use up the minute.
        if (!identified || !incidentWriteIsDue(now)) {
            co_return;
        }
        const QString id = *activeIncidentId;
        const QString path = QStringLiteral("boothHealthIncidents/") + id;
        const std::string at = healthTimestamp(now).toStdString();
        const Json recovery{{"status", "recovered"}, {"lastObservedAt", at}, {"recoveredAt", at}};
        const QStringList mask = keysOf(recovery);
        // If this throws, nothing below runs: the incident stays open, cleanSince is kept, and
        // recovery is tried again when the next write is due.
        co_await config.documents->patchDocument(path, recovery, mask);
        recordSuccess(kIncidentFailure);
        healthMonitorLog(QStringLiteral("incident recovered id=") + id);
        forgetIncident();
        config.settings->setAppSetting(kActiveIncidentSetting, QString());
        co_return;
    }

    cleanSince.reset();
    const bool identified = co_await resolveIdentity();
    if (!identified) {
        co_return;
    }
    Json details = sampleFields;
    details["appVersion"] = config.appVersion.toStdString();
    details["boothName"] = boothName.toStdString();
    details["conditions"] = healthConditionsJson(matured);
    const std::string at = healthTimestamp(now).toStdString();

    // Tested only after resolveIdentity, which may have restored a remembered id or dropped the
    // current one.
    if (!activeIncidentId) {
        if (!incidentWriteIsDue(now)) {
            co_return;
        }
        const QString id = storage::newRecordId(u"health");
        const QString path = QStringLiteral("boothHealthIncidents/") + id;
        Json document = details;
        document["ownerUid"] = ownerUid->toStdString();
        document["boothId"] = boothId.toStdString();
        document["status"] = "active";
        document["firstObservedAt"] = at;
        document["lastObservedAt"] = at;
        document["recoveredAt"] = nullptr;
        const QStringList wholeDocument;
        co_await config.documents->patchDocument(path, document, wholeDocument);
        recordSuccess(kIncidentFailure);
        // Set only after the write has succeeded. After a failure no incident is open, and the
        // next attempt makes a new id.
        activeIncidentId = id;
        config.settings->setAppSetting(kActiveIncidentSetting, *ownerUid + u'|' + id);
        lastIncidentUpdate = now;
        healthMonitorLog(
            QStringLiteral("incident opened id=%1 issues=%2").arg(id, joinedKeys(matured)));
        co_return;
    }

    // Two throttles apply: this one counts from the last success, the next from the last attempt.
    // With a success at 0 s and a failure at 60 s, the sample at 70 s passes here but is held
    // below until 120 s. After a restart this time is unset, so a restored incident is updated
    // without waiting.
    if (lastIncidentUpdate && now - *lastIncidentUpdate < kIncidentWriteEvery) {
        co_return;
    }
    if (!incidentWriteIsDue(now)) {
        co_return;
    }
    const QString path = QStringLiteral("boothHealthIncidents/") + *activeIncidentId;
    // The status, owner and first-observed fields set at opening are not added here, so an update
    // sends just the sample, the names and the conditions.
    details["lastObservedAt"] = at;
    const QStringList mask = keysOf(details);
    co_await config.documents->patchDocument(path, details, mask);
    recordSuccess(kIncidentFailure);
    lastIncidentUpdate = now;
}

QString BoothHealthMonitor::State::currentEventId() {
    if (!config.currentEventId) {
        return {};
    }
    // The event id is an extra to the printer part; a provider that throws yields an empty id
    // instead of losing the heartbeat.
    try {
        return config.currentEventId().value_or(QString());
    } catch (...) {
        return {};
    }
}

QCoro::Task<> BoothHealthMonitor::State::writeHeartbeat(Json health, TimePoint sampledAt) {
    const bool identified = co_await resolveIdentity();
    if (!identified) {
        co_return;
    }
    const auto& observedAt = tracker->observedAt();
    // Asks the printer only when the tracker has no status or one at least 20 s old.
    if (!tracker->lastStatus() || !observedAt || sampledAt - *observedAt >= kPrinterRefreshAfter) {
        try {
            const PrinterStatus status = co_await printer.printerStatus();
            // Stamped with a fresh time, since the query may have taken a while. The status can
            // then be newer than sampledAt; the negative age passes the test below.
            tracker->record(status, config.clock->now());
        } catch (...) {
            reportFailure(kPrinterFailure, currentFailure(), config.clock->now());
        }
    }

    Json fields{{"health", std::move(health)}};
    QStringList mask{QStringLiteral("health")};
    // After a failed query an older status still serves: one 90 s old is sent, one 130 s old is
    // left out of both fields and mask.
    if (tracker->lastStatus() && tracker->observedAt() &&
        sampledAt - *tracker->observedAt() <= kPrinterPartWithin) {
        fields["printer"] = printerHeartbeatValues(currentEventId(), *tracker->observedAt(),
                                                   *tracker->lastStatus());
        mask.append(QStringLiteral("printer"));
    }
    const QString path = QStringLiteral("booths/") + boothId;
    co_await config.documents->patchDocument(path, fields, mask);
}

void BoothHealthMonitor::State::reportFailure(const QString& name, const Failure& failure,
                                              TimePoint now, const Json& context) {
    // Counted even when nothing is logged, so the next line shows how many failures have added up.
    const int count = ++failureCounts[name];
    const auto logged = lastFailureLog.find(name);
    if (logged == lastFailureLog.end() || now - logged->second >= kFailureQuietFor) {
        healthMonitorLog(QStringLiteral("%1 failed count=%2 error=\"%3\"")
                             .arg(name)
                             .arg(count)
                             .arg(failure.error.text));
        lastFailureLog[name] = now;
    }
    if (failure.network) {
        return;
    }
    // Delivery failures are reported from the third since the last success; other names are
    // reported at the first. The log line above has already been written either way.
    if (name.endsWith(QStringLiteral("_delivery")) && count < kDeliveryReportFrom) {
        return;
    }
    const auto reported = lastFailureReport.find(name);
    if (reported == lastFailureReport.end() || now - reported->second >= kFailureQuietFor) {
        reportHandledError(failure.error, QString(), name, context);
        lastFailureReport[name] = now;
    }
}

BoothHealthMonitor::BoothHealthMonitor(Config config)
    : state_(std::make_shared<State>(std::move(config))) {}

BoothHealthMonitor::~BoothHealthMonitor() {
    dispose();
}

void BoothHealthMonitor::start() {
    if (state_->started) {
        return;
    }
    state_->started = true;
    // Must be set before the first sample, which measures its delay from it. The started flag is
    // never cleared, so start does nothing after dispose.
    state_->stopwatchStart = state_->config.stopwatch();
    // Held weakly because State owns the timer and the timer owns its callback; a shared pointer
    // here would form a cycle that keeps State alive.
    auto sampleAt = [weak = std::weak_ptr<State>(state_)](int tick) {
        auto state = weak.lock();
        // A tick that finds the previous sample still running is dropped, not queued.
        if (state && !state->sampling) {
            // The task is not awaited. It runs at once up to its first suspension and sets the
            // sampling flag before that, so the next tick already sees it.
            State::runSample(state, tick);
        }
    };
    sampleAt(0);
    state_->timer = state_->config.timers->startRepeating(
        kHealthSampleInterval, [weak = std::weak_ptr<State>(state_), sampleAt] {
            if (auto state = weak.lock()) {
                // Counts dropped ticks as well, since the expected time is the tick number times
                // 10 s. Otherwise each dropped tick would make later samples look 10 s late.
                sampleAt(++state->ticks);
            }
        });
}

void BoothHealthMonitor::dispose() {
    state_->timer.reset();
}

int BoothHealthMonitor::completedSamples() const {
    return state_->completed;
}

bool BoothHealthMonitor::sampling() const {
    return state_->sampling;
}

std::optional<QString> BoothHealthMonitor::activeIncidentId() const {
    return state_->activeIncidentId;
}

} // namespace mivo::devices
