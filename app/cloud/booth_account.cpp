/*
 * Compares the remembered account with the signed-in one and clears synced data on a change, so a
 * repeated call for the same account writes nothing.
 */
#include "app/cloud/booth_account.h"

#include "app/storage/event_store.h"
#include "app/storage/settings_store.h"

#include <stdexcept>

namespace mivo::cloud {

void prepareBoothAccount(storage::SettingsStore& settings, storage::EventStore& events,
                         const QString& accountId) {
    if (accountId.isEmpty()) {
        throw std::invalid_argument("Account identity is required.");
    }
    const QString lastSynced = settings.getAppSetting(QString::fromLatin1(kLastSyncedUidSetting));
    if (lastSynced == accountId) {
        return;
    }
    if (!lastSynced.isEmpty()) {
        events.clearSyncedData();
    }
    // Written after the clearing: if that throws, the old id stays and the next call clears again.
    settings.setAppSetting(QString::fromLatin1(kLastSyncedUidSetting), accountId);
}

} // namespace mivo::cloud
