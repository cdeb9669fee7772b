/*
 * Follows a locally written event until its cloud push is done, so the pending flag can go as
 * early as possible. pushLocalEvent() fills a budget of checks, asks for a sync and then makes the
 * first store check; a check that still finds a waiting push arms a one-shot timer for the next,
 * until the budget is spent or the flag is gone.
 */
#include "app/admin/admin_console_state.h"
#include "app/admin/admin_sync_scope.h"
#include "app/l10n/app_localizations.h"
#include "app/support/task_guard.h"

#include <chrono>

namespace mivo::admin {
namespace {

// The store is asked this often, this many times (ten seconds), after a local event write.
constexpr std::chrono::milliseconds kPushCheckInterval{500};
constexpr int kPushChecks = 20;

} // namespace

void AdminConsoleState::pushLocalEvent() {
    if (!shown() || !syncResults_) {
        return;
    }
    pushChecksLeft_ = kPushChecks;
    const auto watch = [](AdminConsoleState* state) -> QCoro::Task<> {
        const support::TaskTicket alive = state->whileShown();
        // The cycle runs on by itself; the console does not wait for it.
        QCoro::Task<> syncing = state->syncResults_->syncNow();
        co_await syncing;
        if (!alive) {
            co_return;
        }
        QCoro::Task<> checking = state->recheckCloudSyncPending();
        co_await checking;
    };
    // The lambda captures nothing and takes the state as a parameter: the coroutine keeps its own
    // copy of the pointer, while captures would die with the lambda when this method returns.
    QCoro::Task<> watching = watch(this);
}

QCoro::Task<> AdminConsoleState::recheckCloudSyncPending() {
    pushCheckTimer_.reset();
    if (!shown() || !cloudSyncPending_) {
        co_return;
    }
    const support::TaskTicket alive = shown_.current();
    QCoro::Task<bool> asking = hasPendingCloudSync();
    const bool pending = co_await asking;
    if (!alive || !cloudSyncPending_) {
        co_return;
    }
    if (pending) {
        // The first check needs no timer, so a budget of 20 allows 20 more at 500 ms. At zero the
        // flag stays set.
        if (pushChecksLeft_ > 0) {
            --pushChecksLeft_;
            pushCheckTimer_ = timers_->startOnce(
                kPushCheckInterval, [this] { QCoro::Task<> checking = recheckCloudSyncPending(); });
        }
        co_return;
    }
    pushChecksLeft_ = 0;
    cloudSyncPending_ = false;
    if (status_ == texts().adminStatusSavedLocallySyncPending()) {
        status_ = texts().adminStatusSaved();
    }
    announce();
}

} // namespace mivo::admin
