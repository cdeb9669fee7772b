#pragma once

#include "app/cloud/booth_sync_offers.h"
#include "app/cloud/booth_sync_services.h"

#include <QWidget>
#include <functional>
#include <memory>

class QStackedLayout;

namespace mivo::storage {
class LocalBoothRepository;
}

namespace mivo::cloud {

struct CloudUploadAuth;
class BoothSyncScopeState;

// The cloud sync scope that the root places around the admin console once an operator is signed
// in: the loading page while the account is checked, the retry page when the check failed, then
// the console, which it builds only then (a console made earlier would load the previous
// account's events before the check clears them). The console reaches the sync through the
// offers handed to its builder. Destroying the scope (sign-out) destroys the console first and
// then stops everything the scope started.
class BoothSyncScope : public QWidget {
    Q_OBJECT

  public:
    // Builds the child with the scope's offers; the scope takes the widget over.
    using ChildBuilder = std::function<QWidget*(BoothSyncOffers& offers)>;

    // store outlives the scope; auth none is local mode (no cloud services).
    BoothSyncScope(storage::LocalBoothRepository& store,
                   std::shared_ptr<const CloudUploadAuth> auth, ChildBuilder childBuilder,
                   BoothSyncServices services, QWidget* parent = nullptr);
    ~BoothSyncScope() override;

    BoothSyncScopeState& state() { return *state_; }
    // The built child, or null while not ready.
    QWidget* child() const { return child_; }

  private:
    void render();
    QWidget* makeRetryPage();

    ChildBuilder childBuilder_;
    std::unique_ptr<BoothSyncScopeState> state_;
    QStackedLayout* stack_ = nullptr;
    QWidget* loading_ = nullptr;
    QWidget* retry_ = nullptr;
    QWidget* child_ = nullptr;
};

} // namespace mivo::cloud
