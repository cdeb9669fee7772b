#pragma once

#include "app/cloud/plain_value.h"
#include "app/cloud/prompt_library_sync_record.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

// The account's AI-style documents: promptLibraries/<documentId>, one per style, and
// promptSettings/<uid> with the default reference photo and the library's revision. Pure
// conversions: no files, settings or network.
namespace mivo::cloud {

// "promptLibraries/<documentId>".
QString promptDocumentPath(const QString& documentId);
// The id of a new style's document: "<uid>__<promptId>".
QString newPromptDocumentId(const QString& accountId, const QString& promptId);

// The record of a style document: an entry with the given id, not dirty, with the given remote
// time (the index's updatedAt).
PromptLibrarySyncRecord decodePromptDoc(const QString& promptId, const PlainMap& fields,
                                        const QString& remoteUpdatedAt);
// The fields of a style; empty importedAt, sourceEditedAt and deletedAt are written as null. The
// creation fields (ownerUid, createdByEmail, createdAt, source) only when isNew holds.
PlainMap encodePromptDoc(const PromptLibrarySyncRecord& record, const QString& boothId, bool isNew,
                         const QString& operatorEmail, const QString& accountId);
// The 21 paths a push to an existing style document writes.
const QStringList& promptPushMask();

// "promptSettings/<uid>".
QString promptSettingsPath(const QString& accountId);

// What the booth reads of promptSettings/<uid>.
struct PromptSettingsDocument {
    // Only an integer counts.
    std::optional<std::int64_t> promptLibraryRevision;
    QString updatedAt;
    QString referenceUrl;
    QString referenceObjectPath;
    QString referenceHash;

    bool operator==(const PromptSettingsDocument&) const = default;
};
PromptSettingsDocument decodePromptSettings(const PlainMap& fields);

// The default reference photo as the booth writes it into promptSettings/<uid>.
struct PromptReferenceWrite {
    QString referenceUrl;
    QString referenceObjectPath;
    QString referenceHash;
    QString updatedAt;
};
PlainMap encodePromptReferenceSettings(const PromptReferenceWrite& reference,
                                       const QString& boothId, const QString& accountId);
// The mask of that write: exactly the names it writes, so that the revision counter and the
// fields the dashboard keeps in the document survive it.
QStringList promptReferenceSettingsMask(const PlainMap& fields);
// The field written beside the revision increment.
PlainMap promptRevisionOwnerFields(const QString& accountId);

} // namespace mivo::cloud
