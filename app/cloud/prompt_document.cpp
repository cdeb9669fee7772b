/*
 * Translates style records and prompt settings to and from ordered field maps, and builds the
 * paths and masks that go with them. Decoding is lenient: a missing field becomes a default
 * instead of an error. A style is written with a fixed mask that has to match the encoder's field
 * list, while the settings mask is derived from the encoded map itself. The local sync state,
 * syncDirty and remoteUpdatedAt, is set on decoding and left out of the encoded fields.
 */
#include "app/cloud/prompt_document.h"

#include "app/cloud/document_fields.h"
#include "app/cloud/event_document.h"

namespace mivo::cloud {
namespace {

// A missing or non-text value reads as an empty text, so callers cannot tell it from a stored
// empty one.
QString promptTextOf(const PlainMap& map, const char* key) {
    return textOr(map, QString::fromLatin1(key));
}

} // namespace

QString promptDocumentPath(const QString& documentId) {
    return QStringLiteral("promptLibraries/") + documentId;
}

// With the account in front, the same prompt id under two accounts gives two documents: u1 and p1
// make u1__p1.
QString newPromptDocumentId(const QString& accountId, const QString& promptId) {
    return accountId + QStringLiteral("__") + promptId;
}

PromptLibrarySyncRecord decodePromptDoc(const QString& promptId, const PlainMap& fields,
                                        const QString& remoteUpdatedAt) {
    PromptLibrarySyncRecord record;
    storage::PromptLibraryEntry& entry = record.entry;
    // The caller's id wins; the document's own promptId field is not consulted.
    entry.id = promptId;
    entry.name = promptTextOf(fields, "name");
    entry.prompt = promptTextOf(fields, "prompt");
    // Only a stored integer counts, so a double 2.0 gives position 0, not 2.
    entry.position = integerField(fields, QStringLiteral("position")).value_or(0);
    entry.useSimplePrompt = boolField(fields, QStringLiteral("useSimplePrompt")).value_or(true);
    entry.builtInKey = promptTextOf(fields, "builtInKey");
    entry.referenceUrl = promptTextOf(fields, "referenceUrl");
    entry.referenceObjectPath = promptTextOf(fields, "referenceObjectPath");
    entry.referenceHash = promptTextOf(fields, "referenceHash");
    entry.previewStatus = promptTextOf(fields, "previewStatus");
    entry.previewUrl = promptTextOf(fields, "previewUrl");
    entry.previewPromptHash = promptTextOf(fields, "previewPromptHash");
    entry.previewError = promptTextOf(fields, "previewError");
    entry.sourcePublicPromptId = promptTextOf(fields, "sourcePublicPromptId");
    entry.sourcePublicVersion =
        integerField(fields, QStringLiteral("sourcePublicVersion")).value_or(0);
    entry.importedAt = promptTextOf(fields, "importedAt");
    entry.sourceEditedAt = promptTextOf(fields, "sourceEditedAt");
    record.deletedAt = promptTextOf(fields, "deletedAt");
    record.createdAt = promptTextOf(fields, "createdAt");
    record.updatedAt = promptTextOf(fields, "updatedAt");
    // A record just read from the remote has no local change to push. Its remoteUpdatedAt comes
    // from the caller, apart from updatedAt, which is the document's own field.
    record.syncDirty = false;
    record.remoteUpdatedAt = remoteUpdatedAt;
    return record;
}

PlainMap encodePromptDoc(const PromptLibrarySyncRecord& record, const QString& boothId, bool isNew,
                         const QString& operatorEmail, const QString& accountId) {
    const storage::PromptLibraryEntry& entry = record.entry;
    // Names and order repeat promptPushMask, so a new field belongs in both. In a masked Firestore
    // write a field outside the mask is ignored, and a masked name without a field is deleted.
    // Cleared times are sent as null rather than left out, so the names still match the mask.
    PlainMap fields{
        {"schemaVersion", kSyncDocumentSchemaVersion},
        {"name", entry.name},
        {"prompt", entry.prompt},
        {"position", entry.position},
        {"useSimplePrompt", entry.useSimplePrompt},
        {"promptId", entry.id},
        {"builtInKey", entry.builtInKey},
        {"referenceUrl", entry.referenceUrl},
        {"referenceObjectPath", entry.referenceObjectPath},
        {"referenceHash", entry.referenceHash},
        {"previewStatus", entry.previewStatus},
        {"previewUrl", entry.previewUrl},
        {"previewPromptHash", entry.previewPromptHash},
        {"previewError", entry.previewError},
        {"sourcePublicPromptId", entry.sourcePublicPromptId},
        {"sourcePublicVersion", entry.sourcePublicVersion},
        {"importedAt", textOrNull(entry.importedAt)},
        {"sourceEditedAt", textOrNull(entry.sourceEditedAt)},
        {"deletedAt", textOrNull(record.deletedAt)},
        {"updatedAt", record.updatedAt},
        {"updatedBy", boothWriterTag(boothId)},
    };
    // These four names are not in the push mask, so an update leaves the owner and creation data
    // alone. Only this branch uses operatorEmail and accountId; an update may pass them empty.
    if (isNew) {
        fields.set(QStringLiteral("ownerUid"), accountId);
        fields.set(QStringLiteral("createdByEmail"), operatorEmail);
        fields.set(QStringLiteral("createdAt"), record.createdAt);
        fields.set(QStringLiteral("source"), QStringLiteral("booth"));
    }
    return fields;
}

const QStringList& promptPushMask() {
    // Built on the first call and then shared, so the returned reference stays valid.
    static const QStringList mask{
        QStringLiteral("schemaVersion"),
        QStringLiteral("name"),
        QStringLiteral("prompt"),
        QStringLiteral("position"),
        QStringLiteral("useSimplePrompt"),
        QStringLiteral("promptId"),
        QStringLiteral("builtInKey"),
        QStringLiteral("referenceUrl"),
        QStringLiteral("referenceObjectPath"),
        QStringLiteral("referenceHash"),
        QStringLiteral("previewStatus"),
        QStringLiteral("previewUrl"),
        QStringLiteral("previewPromptHash"),
        QStringLiteral("previewError"),
        QStringLiteral("sourcePublicPromptId"),
        QStringLiteral("sourcePublicVersion"),
        QStringLiteral("importedAt"),
        QStringLiteral("sourceEditedAt"),
        QStringLiteral("deletedAt"),
        QStringLiteral("updatedAt"),
        QStringLiteral("updatedBy"),
    };
    return mask;
}

QString promptSettingsPath(const QString& accountId) {
    return QStringLiteral("promptSettings/") + accountId;
}

PromptSettingsDocument decodePromptSettings(const PlainMap& fields) {
    // Filled by position: reordering the members of PromptSettingsDocument would silently swap
    // texts here. A missing revision stays nullopt, distinct from a stored 0.
    return {
        integerField(fields, QStringLiteral("promptLibraryRevision")),
        promptTextOf(fields, "updatedAt"),
        promptTextOf(fields, "referenceUrl"),
        promptTextOf(fields, "referenceObjectPath"),
        promptTextOf(fields, "referenceHash"),
    };
}

PlainMap encodePromptReferenceSettings(const PromptReferenceWrite& reference,
                                       const QString& boothId, const QString& accountId) {
    // Every field added here also enters the mask and overwrites the stored one, so the revision
    // counter must stay out of this list.
    return {
        {"ownerUid", accountId},
        {"referenceUrl", reference.referenceUrl},
        {"referenceObjectPath", reference.referenceObjectPath},
        {"referenceHash", reference.referenceHash},
        {"updatedAt", reference.updatedAt},
        {"updatedBy", boothWriterTag(boothId)},
    };
}

QStringList promptReferenceSettingsMask(const PlainMap& fields) {
    QStringList mask;
    for (const QString& key : fields.keys()) {
        mask.append(key);
    }
    return mask;
}

PlainMap promptRevisionOwnerFields(const QString& accountId) {
    return {{"ownerUid", accountId}};
}

} // namespace mivo::cloud
