/*
 * Connects the health monitor to the document database: the writer turns the monitor's JSON fields
 * into a PlainMap and hands path and mask on unchanged. The configuration function wraps the
 * client in such a writer and adds the token provider and the function that reads the account id
 * from a token.
 */
#include "app/cloud/firestore_health_document_writer.h"

#include "app/cloud/firestore_rest_client.h"
#include "app/cloud/id_token_claims.h"
#include "app/cloud/plain_value.h"

namespace mivo::cloud {

FirestoreHealthDocumentWriter::FirestoreHealthDocumentWriter(
    std::shared_ptr<FirestoreRestClient> client)
    : client_(std::move(client)) {}

QCoro::Task<> FirestoreHealthDocumentWriter::patchDocument(QString path, design::Json fields,
                                                           QStringList updateMask) {
    // The client is held by the running write, so a monitor torn down meanwhile does not pull
    // it away.
    const std::shared_ptr<FirestoreRestClient> client = client_;
    // Converted before the wait, so fields that cannot be converted end the write with no request
    // sent.
    const PlainMap map = plainMapFromJson(fields);
    co_await client->patchDocument(path, map, updateMask);
}

devices::BoothHealthMonitor::Config
cloudHealthMonitorConfig(std::shared_ptr<FirestoreRestClient> client,
                         devices::BoothHealthMonitor::IdTokenProvider idToken) {
    devices::BoothHealthMonitor::Config config;
    config.documents = std::make_shared<FirestoreHealthDocumentWriter>(std::move(client));
    config.idToken = std::move(idToken);
    config.uidFromToken = [](const QString& token) { return uidFromIdToken(token); };
    return config;
}

} // namespace mivo::cloud
