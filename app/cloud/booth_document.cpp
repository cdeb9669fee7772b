/*
 * Builds the path and field maps of the booth's record without sending anything.
 */
#include "app/cloud/booth_document.h"

namespace mivo::cloud {

QString boothDocumentPath(const QString& boothId) {
    return QStringLiteral("booths/") + boothId;
}

PlainMap boothRefreshFields(const QString& name, const QString& appVersion, const QString& now) {
    return {{"name", name}, {"appVersion", appVersion}, {"lastSeenAt", now}};
}

// Keep in step with boothRefreshFields(): Firestore ignores a sent field the mask lacks, and
// deletes a stored one that the mask names but the write lacks.
const QStringList& boothRefreshMask() {
    static const QStringList mask{QStringLiteral("name"), QStringLiteral("appVersion"),
                                  QStringLiteral("lastSeenAt")};
    return mask;
}

// createdAt is set here and not in the refresh, so later cycles leave it alone.
PlainMap boothClaimFields(const QString& accountId, const QString& name, const QString& appVersion,
                          const QString& now) {
    return {
        {"ownerUid", accountId},    {"name", name},      {"platform", "windows"},
        {"appVersion", appVersion}, {"lastSeenAt", now}, {"createdAt", now},
    };
}

} // namespace mivo::cloud
