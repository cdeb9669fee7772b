#include "app/cloud/booth_account.h"

#include "app/storage/local_booth_repository.h"

#include <stdexcept>

namespace mivo::cloud {

void prepareBoothAccount(storage::LocalBoothRepository& store, const QString& accountId) {
    if (accountId.isEmpty()) {
        throw std::invalid_argument("Account identity is required.");
    }
    const QString lastSynced = store.getAppSetting(QString::fromLatin1(kLastSyncedUidSetting));
    if (lastSynced == accountId) {
        return;
    }
    if (!lastSynced.isEmpty()) {
        store.clearSyncedData();
    }
    store.setAppSetting(QString::fromLatin1(kLastSyncedUidSetting), accountId);
}

} // namespace mivo::cloud
