#pragma once

#include <QString>

namespace mivo::storage {
class EventStore;
class SettingsStore;
} // namespace mivo::storage

namespace mivo::cloud {

// The account whose data the local store holds, the booth's identifier and its display name.
inline constexpr char kLastSyncedUidSetting[] = "last_synced_uid";
inline constexpr char kBoothIdSetting[] = "booth_id";
inline constexpr char kBoothNameSetting[] = "booth_name";

// Makes the local store hold only the signed-in account's data: when another account's data is
// on the booth, it is cleared (events, sessions, photos, cloud-gallery rows, AI styles with their
// settings, event folders); the booth's identity and other settings stay. Then the account is
// remembered. Runs before the admin console shows anything and at the start of every sync cycle.
// Throws std::invalid_argument "Account identity is required." for an empty id, and what the
// store throws.
void prepareBoothAccount(storage::SettingsStore& settings, storage::EventStore& events,
                         const QString& accountId);

} // namespace mivo::cloud
