#pragma once

#include "app/cloud/http_client.h"
#include "app/cloud/sync_diagnostics.h"
#include "app/support/clock.h"
#include "app/support/timer_factory.h"

#include <QString>
#include <memory>

namespace mivo::devices {
class NativeCoreLibrary;
}
namespace mivo::l10n {
class AppLocalizations;
}

namespace mivo::cloud {

// What the cloud sync scope needs beyond the store, the account and its child: the pieces the
// event-sync driver and the health monitor are made with, and the texts of its pages. The root
// fills it from the application's services and the cloud build settings.
struct BoothSyncServices {
    // The operator's language: the texts of the loading and retry pages. Required.
    const l10n::AppLocalizations* strings = nullptr;

    // The native core: the health monitor's runtime health and printer status.
    std::shared_ptr<devices::NativeCoreLibrary> core;
    // Written to the booth's record and the health documents.
    QString appVersion;
    // Cloud build settings: the document database's REST root, the storage root and bucket of
    // the event assets.
    QString documentsBaseUrl;
    QString storageRoot;
    QString bucket;
    // The HTTP client of the running task, when one is installed; none makes a new one.
    std::shared_ptr<HttpClient> httpClient;

    std::shared_ptr<support::TimerFactory> timers = std::make_shared<support::QtTimerFactory>();
    std::shared_ptr<const support::Clock> clock = std::make_shared<support::SystemClock>();
    // Where failed cycles are told.
    SyncDiagnosticSink diagnostics = printSyncDiagnostic;
};

} // namespace mivo::cloud
