#include "app/cloud/prompt_library_sync.h"

#include "app/admin/default_prompt.h"
#include "app/cloud/firestore_rest_client.h"
#include "app/cloud/prompt_document.h"
#include "app/cloud/sync_diagnostics.h"
#include "app/storage/app_setting_keys.h"
#include "app/storage/local_booth_repository.h"
#include "app/storage/record_id.h"

#include <QHash>
#include <QSet>

namespace mivo::cloud {
namespace {

namespace keys = storage::setting_keys;

QString setting(storage::LocalBoothRepository& repository, std::string_view key) {
    return repository.getAppSetting(QString::fromLatin1(key.data(), qsizetype(key.size())));
}

void setSetting(storage::LocalBoothRepository& repository, std::string_view key,
                const QString& value) {
    repository.setAppSetting(QString::fromLatin1(key.data(), qsizetype(key.size())), value);
}

} // namespace

EventMergeAction promptMergeAction(const PromptLibrarySyncRecord* local,
                                   const QString& remoteUpdatedAt) {
    if (local == nullptr) {
        return EventMergeAction::applyRemote;
    }
    if (remoteUpdatedAt == local->remoteUpdatedAt) {
        return EventMergeAction::skip;
    }
    if (local->syncDirty && remoteUpdatedAt <= local->updatedAt) {
        return EventMergeAction::keepLocal;
    }
    return EventMergeAction::applyRemote;
}

PromptLibrarySync::PromptLibrarySync(storage::LocalBoothRepository& repository,
                                     std::shared_ptr<FirestoreRestClient> documents)
    : repository_(repository), documents_(std::move(documents)) {}

QCoro::Task<PromptLibrarySync::Counts>
PromptLibrarySync::runCycleStep(QString boothId, QString operatorEmail, QString accountId) {
    resetCycleRevision();
    progress_ = {};
    bool referenceChanged = false;
    try {
        referenceChanged = co_await syncPromptReferenceDefaults(boothId, accountId);
        Counts counts = co_await syncPromptLibrary(boothId, operatorEmail, accountId);
        if (cycleRevision_) {
            setSetting(repository_, keys::promptLibraryRevision, QString::number(*cycleRevision_));
        }
        if (referenceChanged) {
            ++counts.applied;
        }
        co_return counts;
    } catch (const std::exception& error) {
        printSyncFailure(QStringLiteral("Prompt library sync failed: "), error);
    }
    Counts partial = progress_;
    if (referenceChanged) {
        ++partial.applied;
    }
    co_return partial;
}

QCoro::Task<bool> PromptLibrarySync::syncPromptReferenceDefaults(QString boothId,
                                                                 QString accountId) {
    const bool dirty = setting(repository_, keys::promptDefaultReferenceDirty) == u"1";
    const QString localUpdatedAt = setting(repository_, keys::promptDefaultReferenceUpdatedAt);
    const QString path = promptSettingsPath(accountId);
    const std::optional<PlainMap> fields = co_await documents_->getDocument(path);
    std::optional<PromptSettingsDocument> document;
    if (fields) {
        document = decodePromptSettings(*fields);
        if (document->promptLibraryRevision) {
            cycleRevision_ = document->promptLibraryRevision;
        }
    }

    if (dirty) {
        const QString changedAt =
            localUpdatedAt.isEmpty() ? storage::storeTimestampNow() : localUpdatedAt;
        const PlainMap write = encodePromptReferenceSettings(
            {setting(repository_, keys::promptDefaultReferenceUrl),
             setting(repository_, keys::promptDefaultReferenceObjectPath),
             setting(repository_, keys::promptDefaultReferenceHash), changedAt},
            boothId, accountId);
        // Only these names: the revision counter and whatever else the dashboard keeps in the
        // document must survive the write.
        co_await documents_->patchDocument(path, write, promptReferenceSettingsMask(write));
        setSetting(repository_, keys::promptDefaultReferenceDirty, QStringLiteral("0"));
        setSetting(repository_, keys::promptDefaultReferenceRemoteUpdatedAt, changedAt);
        co_return false;
    }

    if (document &&
        document->updatedAt != setting(repository_, keys::promptDefaultReferenceRemoteUpdatedAt)) {
        setSetting(repository_, keys::promptDefaultReferenceUrl, document->referenceUrl);
        setSetting(repository_, keys::promptDefaultReferenceObjectPath,
                   document->referenceObjectPath);
        setSetting(repository_, keys::promptDefaultReferenceHash, document->referenceHash);
        setSetting(repository_, keys::promptDefaultReferenceUpdatedAt, document->updatedAt);
        setSetting(repository_, keys::promptDefaultReferenceRemoteUpdatedAt, document->updatedAt);
        co_return true;
    }
    co_return false;
}

QCoro::Task<PromptIndex> PromptLibrarySync::fetchRemotePromptIndex(QString accountId) {
    co_return promptIndexFrom(co_await documents_->runQuery(promptIndexQuery(accountId)));
}

QCoro::Task<PromptLibrarySync::Counts>
PromptLibrarySync::syncPromptLibrary(QString boothId, QString operatorEmail, QString accountId) {
    progress_ = {};
    const QList<PromptLibrarySyncRecord> local = repository_.listPromptsForSync();
    QHash<QString, const PromptLibrarySyncRecord*> localById;
    for (const PromptLibrarySyncRecord& record : local) {
        localById.insert(record.entry.id, &record);
    }
    const PromptIndex index = co_await fetchRemotePromptIndex(accountId);

    // Push: deletions travel as deletedAt.
    QSet<QString> pushedIds;
    for (const PromptLibrarySyncRecord& record : local) {
        if (!record.syncDirty) {
            continue;
        }
        const PromptIndexRecord* remote = index.find(record.entry.id);
        const bool isNew = remote == nullptr;
        const PlainMap fields = encodePromptDoc(record, boothId, isNew, operatorEmail, accountId);
        const QString documentId =
            isNew ? newPromptDocumentId(accountId, record.entry.id) : remote->documentId;
        QStringList mask;
        if (!isNew) {
            mask = promptPushMask();
        }
        co_await documents_->patchDocument(promptDocumentPath(documentId), fields, mask);
        repository_.markPromptSynced(record.entry.id, record.updatedAt);
        pushedIds.insert(record.entry.id);
        ++progress_.pushed;
    }

    // Pull: a style deleted elsewhere arrives as a deleted row, also one the booth never had.
    for (const auto& [promptId, remote] : index.entries()) {
        if (pushedIds.contains(promptId)) {
            continue;
        }
        if (promptMergeAction(localById.value(promptId, nullptr), remote.updatedAt) !=
            EventMergeAction::applyRemote) {
            continue;
        }
        const std::optional<PlainMap> fields =
            co_await documents_->getDocument(promptDocumentPath(remote.documentId));
        if (!fields) {
            continue;
        }
        repository_.upsertPromptFromRemote(decodePromptDoc(promptId, *fields, remote.updatedAt));
        ++progress_.applied;
    }

    // Seeded rows are dirty and go up with the next cycle.
    progress_.applied += repository_.seedDefaultPrompts(admin::defaultPrompts());

    if (progress_.pushed > 0) {
        try {
            co_await documents_->incrementDocumentField(promptSettingsPath(accountId),
                                                        promptRevisionOwnerFields(accountId));
        } catch (const std::exception& error) {
            // Other booths then learn of the push at their next periodic cycle.
            printSyncFailure(QStringLiteral("Prompt revision marker update failed: "), error);
        }
    }
    co_return progress_;
}

} // namespace mivo::cloud
