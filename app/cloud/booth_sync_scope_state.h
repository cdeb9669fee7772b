#pragma once

#include "app/cloud/booth_sync_offers.h"
#include "app/cloud/booth_sync_services.h"
#include "app/cloud/event_sync_result_notifier.h"
#include "app/support/task_guard.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <chrono>
#include <memory>

namespace mivo::devices {
class BoothHealthMonitor;
}
namespace mivo::storage {
class LocalBoothRepository;
}
namespace mivo::support {
class RepeatingTimer;
}

namespace mivo::cloud {

struct CloudUploadAuth;
class EventSyncController;
class FirestoreRestClient;

// How often the account's AI-style revision is compared while fast sync is on.
inline constexpr std::chrono::milliseconds kPromptRevisionPollInterval{std::chrono::seconds(5)};

// The decisions of the cloud sync scope around the admin console. Before the console may exist
// the signed-in account is checked against the local data (another account's events, photos and
// styles are cleared first); then the event-sync driver, the health monitor and the AI-style
// revision poll run until the scope ends. Without an account (local mode) it is ready at once and
// starts nothing. The view (BoothSyncScope) shows the loading page, the retry page or the console
// from phase(). UI thread.
class BoothSyncScopeState : public QObject {
    Q_OBJECT

  public:
    enum class Phase { preparing, failed, ready };

    // store outlives the state. auth: the signed-in operator's, or none for local mode. Starts
    // the account check: at once in local mode and when the account has no id (the retry page),
    // otherwise on the event loop's next turn, behind the loading page.
    BoothSyncScopeState(storage::LocalBoothRepository& store,
                        std::shared_ptr<const CloudUploadAuth> auth, BoothSyncServices services,
                        QObject* parent = nullptr);
    // The scope's end: the poll, the monitor and the driver stop; nothing is delivered later.
    ~BoothSyncScopeState() override;

    Phase phase() const { return phase_; }
    bool promptFastSync() const { return promptFastSync_; }
    // A revision check is waiting for the cloud (for tests and diagnostics).
    bool checkingPromptRevision() const { return revisionCheckInFlight_; }
    const BoothSyncServices& services() const { return services_; }

    BoothSyncOffers& offers() { return offers_; }

    // The retry page's button: the account check again. Only from the failed phase.
    void retry();

  signals:
    void changed();

  private:
    friend class BoothSyncOffers;

    void prepareAccount();
    void finishPreparing(support::TaskTicket ticket);
    void failPreparing(support::TaskTicket ticket);
    void setPhase(Phase phase);
    void startIfPossible();
    void stop();

    QCoro::Task<> syncNow();
    void setPromptFastSync(bool on);
    QCoro::Task<> checkPromptLibraryRevision();

    storage::LocalBoothRepository& store_;
    const std::shared_ptr<const CloudUploadAuth> auth_;
    const BoothSyncServices services_;

    std::unique_ptr<EventSyncController> driver_;
    std::shared_ptr<FirestoreRestClient> documents_;
    std::unique_ptr<devices::BoothHealthMonitor> monitor_;
    std::unique_ptr<support::RepeatingTimer> revisionPoll_;
    EventSyncResultNotifier results_;
    BoothSyncOffers offers_{*this};

    bool promptFastSync_ = false;
    bool revisionCheckInFlight_ = false;
    Phase phase_ = Phase::preparing;

    // Account checks: a retry supersedes the check before it; the scope's end ends them all.
    support::TaskGuard preparing_;
    // The revision checks' late continuations after the scope's end.
    support::TaskGuard lifetime_;
};

} // namespace mivo::cloud
