#pragma once

#include "app/devices/booth_health_monitor.h"
#include "app/devices/health_document_writer.h"

#include <memory>

namespace mivo::cloud {

class FirestoreRestClient;

// The health monitor's documents through the document database client.
class FirestoreHealthDocumentWriter final : public devices::HealthDocumentWriter {
  public:
    explicit FirestoreHealthDocumentWriter(std::shared_ptr<FirestoreRestClient> client);

    QCoro::Task<> patchDocument(QString path, design::Json fields, QStringList updateMask) override;

  private:
    std::shared_ptr<FirestoreRestClient> client_;
};

// The monitor's cloud side: its documents through the client and the operator's account id
// read from the token. The rest of the configuration is the caller's.
devices::BoothHealthMonitor::Config
cloudHealthMonitorConfig(std::shared_ptr<FirestoreRestClient> client,
                         devices::BoothHealthMonitor::IdTokenProvider idToken);

} // namespace mivo::cloud
