#pragma once

#include "app/admin/admin_sync_scope.h"

namespace mivo::cloud {
class BoothSyncOffers;
}

namespace mivo::root {

// The console's view of the cloud sync scope around it: its sync, its newest result and its
// AI-style fast-sync switch, as the scope offers them to its child. It lives inside the console,
// which the scope destroys before its offers.
class OffersSyncScope final : public admin::AdminSyncScope {
    Q_OBJECT

  public:
    explicit OffersSyncScope(cloud::BoothSyncOffers& offers, QObject* parent = nullptr);

    QCoro::Task<> syncNow() override;
    std::shared_ptr<const cloud::EventSyncResult> lastResult() const override;
    void setPromptFastSync(bool on) override;

  private:
    cloud::BoothSyncOffers& offers_;
};

} // namespace mivo::root
