/*
 * Passes each call straight to the cloud scope's offers and keeps no copy of the result, so
 * lastResult reads the notifier's newest value every time. The notifier's changed signal is passed
 * on as resultChanged.
 */
#include "app/root/offers_sync_scope.h"

#include "app/cloud/booth_sync_offers.h"
#include "app/cloud/event_sync_result_notifier.h"

namespace mivo::root {

OffersSyncScope::OffersSyncScope(cloud::BoothSyncOffers& offers, QObject* parent)
    : admin::AdminSyncScope(parent), offers_(offers) {
    connect(&offers_.results(), &cloud::EventSyncResultNotifier::changed, this,
            &admin::AdminSyncScope::resultChanged);
}

QCoro::Task<> OffersSyncScope::syncNow() {
    return offers_.syncNow();
}

std::shared_ptr<const cloud::EventSyncResult> OffersSyncScope::lastResult() const {
    return offers_.results().last();
}

void OffersSyncScope::setPromptFastSync(bool on) {
    offers_.setPromptFastSync(on);
}

} // namespace mivo::root
