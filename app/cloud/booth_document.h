#pragma once

#include "app/cloud/plain_value.h"

#include <QString>
#include <QStringList>

// The booth's own record, booths/<boothId>: refreshed on every cycle, claimed for the account
// when it does not exist yet.
namespace mivo::cloud {

QString boothDocumentPath(const QString& boothId);

// name, appVersion and lastSeenAt (now, UTC ISO-8601), written under boothRefreshMask().
PlainMap boothRefreshFields(const QString& name, const QString& appVersion, const QString& now);
const QStringList& boothRefreshMask();

// A new record, written without a mask: ownerUid, name, platform "windows", appVersion, and
// lastSeenAt and createdAt both now.
PlainMap boothClaimFields(const QString& accountId, const QString& name, const QString& appVersion,
                          const QString& now);

} // namespace mivo::cloud
