#pragma once

#include "app/cloud/booth_event_sync_record.h"
#include "app/cloud/plain_value.h"

#include <QString>
#include <QStringList>
#include <cstdint>

// The document events/<eventId> that carries one event between the booth and the account, and
// the update mask of a push. Pure conversions: no files, settings or network.
namespace mivo::cloud {

// The version of the document forms the booth writes (events and AI styles).
inline constexpr std::int64_t kSyncDocumentSchemaVersion = 2;

// The record of an event document: the settings with their defaults and bounds, the texts and
// JSON; not dirty, not current, with the given remote time (the index's updatedAt). The local
// background file is no part of the document and reads as "".
BoothEventSyncRecord decodeEventDoc(const QString& eventId, const PlainMap& fields,
                                    const QString& remoteUpdatedAt);

// The document fields of a record. The creation fields (deletedAt null, createdAt, ownerUid,
// createdByEmail, source) only when isNew holds.
PlainMap encodeEventDoc(const BoothEventSyncRecord& record, const QString& boothId, bool isNew,
                        const QString& operatorEmail, const QString& accountId);

// The fields a push to an existing document writes: the 13 fixed paths, "gdpr" when the fields
// hold it, and one path per asset id of their "assets" map. Fields outside it stay in the cloud.
QStringList eventPushMask(const PlainMap& fields);

// "assets.`<id>`" with backslashes doubled, then backticks escaped.
QString assetFieldPath(const QString& assetId);

} // namespace mivo::cloud
