#include "app/cloud/prompt_document.h"

#include "app/cloud/document_fields.h"
#include "app/cloud/event_document.h"

namespace mivo::cloud {
namespace {

QString textOf(const PlainMap& map, const char* key) {
    return textOr(map, QString::fromLatin1(key));
}

} // namespace

QString promptDocumentPath(const QString& documentId) {
    return QStringLiteral("promptLibraries/") + documentId;
}

QString newPromptDocumentId(const QString& accountId, const QString& promptId) {
    return accountId + QStringLiteral("__") + promptId;
}

PromptLibrarySyncRecord decodePromptDoc(const QString& promptId, const PlainMap& fields,
                                        const QString& remoteUpdatedAt) {
    PromptLibrarySyncRecord record;
    storage::PromptLibraryEntry& entry = record.entry;
    entry.id = promptId;
    entry.name = textOf(fields, "name");
    entry.prompt = textOf(fields, "prompt");
    entry.position = integerField(fields, QStringLiteral("position")).value_or(0);
    entry.useSimplePrompt = boolField(fields, QStringLiteral("useSimplePrompt")).value_or(true);
    entry.builtInKey = textOf(fields, "builtInKey");
    entry.referenceUrl = textOf(fields, "referenceUrl");
    entry.referenceObjectPath = textOf(fields, "referenceObjectPath");
    entry.referenceHash = textOf(fields, "referenceHash");
    entry.previewStatus = textOf(fields, "previewStatus");
    entry.previewUrl = textOf(fields, "previewUrl");
    entry.previewPromptHash = textOf(fields, "previewPromptHash");
    entry.previewError = textOf(fields, "previewError");
    entry.sourcePublicPromptId = textOf(fields, "sourcePublicPromptId");
    entry.sourcePublicVersion =
        integerField(fields, QStringLiteral("sourcePublicVersion")).value_or(0);
    entry.importedAt = textOf(fields, "importedAt");
    entry.sourceEditedAt = textOf(fields, "sourceEditedAt");
    record.deletedAt = textOf(fields, "deletedAt");
    record.createdAt = textOf(fields, "createdAt");
    record.updatedAt = textOf(fields, "updatedAt");
    record.syncDirty = false;
    record.remoteUpdatedAt = remoteUpdatedAt;
    return record;
}

PlainMap encodePromptDoc(const PromptLibrarySyncRecord& record, const QString& boothId, bool isNew,
                         const QString& operatorEmail, const QString& accountId) {
    const storage::PromptLibraryEntry& entry = record.entry;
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
    if (isNew) {
        fields.set(QStringLiteral("ownerUid"), accountId);
        fields.set(QStringLiteral("createdByEmail"), operatorEmail);
        fields.set(QStringLiteral("createdAt"), record.createdAt);
        fields.set(QStringLiteral("source"), QStringLiteral("booth"));
    }
    return fields;
}

const QStringList& promptPushMask() {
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
    return {
        integerField(fields, QStringLiteral("promptLibraryRevision")),
        textOf(fields, "updatedAt"),
        textOf(fields, "referenceUrl"),
        textOf(fields, "referenceObjectPath"),
        textOf(fields, "referenceHash"),
    };
}

PlainMap encodePromptReferenceSettings(const PromptReferenceWrite& reference,
                                       const QString& boothId, const QString& accountId) {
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
