/*
 * Checks the account, then starts the event-sync driver, the health monitor and the revision poll
 * around one shared document client. Each check ends in finishPreparing() or failPreparing(), and
 * the view follows the phase they set. Once ready, cycles are asked for by the console through the
 * offers or by a revision check that found a difference. Work that resumes later holds a ticket
 * and tests it before it touches members, because the scope may have ended meanwhile. stop() takes
 * the parts down in the order their shared client needs.
 */
#include "app/cloud/booth_sync_scope_state.h"

#include "app/cloud/booth_account.h"
#include "app/cloud/cloud_upload_auth.h"
#include "app/cloud/event_sync_controller.h"
#include "app/cloud/event_sync_service.h"
#include "app/cloud/firestore_health_document_writer.h"
#include "app/cloud/firestore_rest_client.h"
#include "app/cloud/id_token_claims.h"
#include "app/cloud/prompt_document.h"
#include "app/design/errors.h"
#include "app/devices/booth_health_monitor.h"
#include "app/devices/handled_error_reporter.h"
#include "app/storage/app_setting_keys.h"
#include "app/storage/local_booth_repository.h"

#include <QMetaObject>

namespace mivo::cloud {

namespace {

// A task that is already complete, so callers can await a sync in local mode just as they await a
// real one.
QCoro::Task<> nothingToDo() {
    co_return;
}

// The stored revision; a text that is not a whole number counts as none, so it differs from any
// revision of the cloud.
std::optional<std::int64_t> storedRevision(storage::SettingsStore& settings) {
    constexpr std::string_view key = storage::setting_keys::promptLibraryRevision;
    const QString text =
        settings.getAppSetting(QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size())));
    bool ok = false;
    const qlonglong value = text.toLongLong(&ok);
    // For example "12" gives 12, while an empty text or "12x" fails the conversion and gives none.
    return ok ? std::optional<std::int64_t>(value) : std::nullopt;
}

} // namespace

BoothSyncScopeState::BoothSyncScopeState(storage::LocalBoothRepository& store,
                                         std::shared_ptr<const CloudUploadAuth> auth,
                                         BoothSyncServices services, QObject* parent)
    : QObject(parent), store_(store), auth_(std::move(auth)), services_(std::move(services)) {
    prepareAccount();
}

BoothSyncScopeState::~BoothSyncScopeState() {
    // Both guards close before stop(), so a continuation that wakes while the driver is being
    // disposed finds its ticket ended and leaves the members alone.
    preparing_.close();
    lifetime_.close();
    stop();
}

void BoothSyncScopeState::retry() {
    if (phase_ == Phase::failed) {
        prepareAccount();
    }
}

void BoothSyncScopeState::prepareAccount() {
    // Taking a new ticket ends the one before, so a check still queued from an earlier call
    // returns without touching the account data.
    const support::TaskTicket ticket = preparing_.next();
    setPhase(Phase::preparing);
    if (!auth_) {
        finishPreparing(ticket);
        return;
    }
    if (!auth_->uid || auth_->uid->isEmpty()) {
        // Thrown and caught on the spot because failPreparing() reports the exception being
        // handled; called outside a handler it would have none to report.
        try {
            throw design::StateError("Missing signed-in account identity.");
        } catch (...) {
            failPreparing(ticket);
        }
        return;
    }
    // Behind the loading page: clearing another account's photos and event folders may take a
    // while, and the operator should see that the booth is busy, not a frozen window.
    QMetaObject::invokeMethod(
        this,
        [this, ticket, uid = *auth_->uid] {
            // Between posting and running, a newer check may have taken over, and its result must
            // be the one that counts.
            if (!ticket) {
                return;
            }
            try {
                prepareBoothAccount(store_.settings(), store_.events(), uid);
            } catch (...) {
                failPreparing(ticket);
                return;
            }
            finishPreparing(ticket);
        },
        Qt::QueuedConnection);
}

void BoothSyncScopeState::finishPreparing(support::TaskTicket ticket) {
    if (!ticket) {
        return;
    }
    // The services start before the phase is announced: setPhase() runs the view's render at once,
    // and the console built there may already ask for a sync, which needs driver_.
    startIfPossible();
    setPhase(Phase::ready);
}

// Called inside the handler of the failure.
void BoothSyncScopeState::failPreparing(support::TaskTicket ticket) {
    // The report is made even for a superseded check; only the change of phase depends on the
    // ticket.
    devices::reportHandledError(devices::HandledError::current(), QString(),
                                QStringLiteral("account.prepare"));
    if (ticket) {
        setPhase(Phase::failed);
    }
}

void BoothSyncScopeState::setPhase(Phase phase) {
    phase_ = phase;
    emit changed();
}

void BoothSyncScopeState::startIfPossible() {
    if (!auth_) {
        return;
    }
    // One client serves the driver, the monitor and the revision checks, so closing it ends the
    // requests of all three.
    documents_ = std::make_shared<FirestoreRestClient>(
        FirestoreRestClient::Config{services_.documentsBaseUrl, auth_->currentIdToken,
                                    auth_->forceRefreshIdToken, services_.httpClient});

    EventSyncService::Config sync;
    sync.documents = documents_;
    sync.idToken = auth_->currentIdToken;
    sync.appVersion = services_.appVersion;
    sync.storageRoot = services_.storageRoot;
    sync.bucket = services_.bucket;
    sync.diagnostics = services_.diagnostics;
    driver_ = std::make_unique<EventSyncController>(
        std::make_unique<EventSyncService>(std::move(sync), store_),
        [this](const EventSyncResult& result) { results_.publish(result); }, services_.timers,
        services_.diagnostics);
    driver_->start();

    devices::BoothHealthMonitor::Config health =
        cloudHealthMonitorConfig(documents_, auth_->currentIdToken);
    health.settings = &store_.settings();
    health.core = services_.core;
    // Captures the store and not the scope, and reads the current event at each call, so a change
    // of event shows without restarting the monitor.
    health.currentEventId = [&store = store_]() -> std::optional<QString> {
        const std::optional<storage::BoothEventConfig> event = store.events().currentEventForSync();
        return event ? std::optional<QString>(event->id) : std::nullopt;
    };
    health.appVersion = services_.appVersion;
    health.clock = services_.clock;
    health.timers = services_.timers;
    monitor_ = std::make_unique<devices::BoothHealthMonitor>(std::move(health));
    monitor_->start();

    // The timer runs whether fast sync is on or off and the tick looks at the flag, so switching
    // never has to start or stop a timer.
    revisionPoll_ = services_.timers->startRepeating(kPromptRevisionPollInterval, [this] {
        if (promptFastSync_) {
            (void)checkPromptLibraryRevision();
        }
    });
}

// The poll goes first so that no tick starts a new check, then the monitor and the driver are
// disposed, and both are destroyed only after that. In local mode all three are null and nothing
// happens.
void BoothSyncScopeState::stop() {
    revisionPoll_.reset();
    if (monitor_) {
        monitor_->dispose();
    }
    if (driver_) {
        // Closes the document client the monitor and the revision checks share, so what they
        // still have running ends at its request.
        driver_->dispose();
    }
    monitor_.reset();
    driver_.reset();
}

QCoro::Task<> BoothSyncScopeState::syncNow() {
    if (!driver_) {
        return nothingToDo();
    }
    return driver_->syncNow();
}

void BoothSyncScopeState::setPromptFastSync(bool on) {
    if (on == promptFastSync_) {
        return;
    }
    // Remembered even when nothing can be started, so promptFastSync() gives the console's choice
    // in local mode too.
    promptFastSync_ = on;
    if (!on) {
        return;
    }
    if (driver_) {
        (void)driver_->syncNow();
    }
    if (auth_) {
        (void)checkPromptLibraryRevision();
    }
}

// Another booth or the dashboard changed the account's AI styles when the cloud's revision
// differs from the one this booth last synced; then a cycle brings the change in. Failures are
// silent: the next tick tries again.
QCoro::Task<> BoothSyncScopeState::checkPromptLibraryRevision() {
    // One check at a time, and it counts as running until the cycle it started is done. If that
    // takes 12 seconds, the ticks at 5 and 10 seconds return here.
    if (!documents_ || revisionCheckInFlight_) {
        co_return;
    }
    revisionCheckInFlight_ = true;
    const support::TaskTicket ticket = lifetime_.current();
    // Local copies keep the client and the account alive across the waits below, when the scope
    // that owns them may be gone.
    const std::shared_ptr<FirestoreRestClient> documents = documents_;
    const std::shared_ptr<const CloudUploadAuth> auth = auth_;
    try {
        auto tokenTask = auth->currentIdToken();
        const std::optional<QString> token = co_await tokenTask;
        // An ended ticket, a missing token and an empty one all give no uid, and the check then
        // finishes without a request.
        const std::optional<QString> uid =
            ticket && token && !token->isEmpty() ? uidFromIdToken(*token) : std::nullopt;
        if (uid) {
            auto read = documents->getDocument(promptSettingsPath(*uid));
            const std::optional<PlainMap> fields = co_await read;
            const std::optional<std::int64_t> cloud =
                ticket && fields ? decodePromptSettings(*fields).promptLibraryRevision
                                 : std::nullopt;
            // A value in cloud also proves that the ticket was still good after the last wait, so
            // the members may be used here. With 7 stored and 8 in the cloud a cycle runs; with 8
            // and 8, or no cloud revision, none does.
            if (cloud && storedRevision(store_.settings()) != cloud && driver_) {
                auto sync = driver_->syncNow();
                co_await sync;
            }
        }
    } catch (...) {
        // Dropped without a message, as a failed tick is simply tried again.
    }
    // Reached after failures too, so one failed check does not block the next tick. With an ended
    // ticket the object may no longer exist, and the flag is left untouched.
    if (ticket) {
        revisionCheckInFlight_ = false;
    }
}

// The offers only forward to the scope, and are defined here because they need its complete type
// and its private members.
QCoro::Task<> BoothSyncOffers::syncNow() {
    return scope_.syncNow();
}

const EventSyncResultNotifier& BoothSyncOffers::results() const {
    return scope_.results_;
}

void BoothSyncOffers::setPromptFastSync(bool on) {
    scope_.setPromptFastSync(on);
}

} // namespace mivo::cloud
