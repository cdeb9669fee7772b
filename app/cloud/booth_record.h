#pragma once

#include <QCoro/QCoroTask>
#include <QString>

namespace mivo::storage {
class SettingsStore;
}

namespace mivo::cloud {

class FirestoreRestClient;

// Keeps the booth's own record booths/<boothId> and gives the booth id. A booth without an id or
// a name gets one (a new "booth" id, the computer's host name) stored in its settings. An
// existing record is refreshed (name, version, last seen); a missing one is claimed for the
// account. A claim refused with 403 means the id belongs to another account: the booth takes a
// new id and claims that. Other failures are passed on.
QCoro::Task<QString> refreshBoothRecord(FirestoreRestClient& documents,
                                        storage::SettingsStore& settings, QString accountId,
                                        QString appVersion);

} // namespace mivo::cloud
