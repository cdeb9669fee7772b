/*
 * Brings an account's AI styles and default reference photo into line between the booth's store
 * and Firestore. A cycle first settles the reference photo, whose document also yields the library
 * revision, then pushes dirty styles, pulls changed ones and adds starters. Both halves compare
 * the cloud's updatedAt with the version last exchanged, so a push or pull has to record that
 * version. cycleRevision_ and progress_ carry results from step to step and past a failure.
 */
#include "app/cloud/prompt_library_sync.h"

#include "app/admin/default_prompt.h"
#include "app/cloud/firestore_rest_client.h"
#include "app/cloud/prompt_document.h"
#include "app/cloud/sync_diagnostics.h"
#include "app/storage/app_setting_keys.h"
#include "app/storage/prompt_library_store.h"
#include "app/storage/record_id.h"
#include "app/storage/settings_store.h"

#include <QHash>
#include <QSet>

namespace mivo::cloud {
namespace {

namespace keys = storage::setting_keys;

QString setting(storage::SettingsStore& settings, std::string_view key) {
    return settings.getAppSetting(QString::fromLatin1(key.data(), qsizetype(key.size())));
}

void setSetting(storage::SettingsStore& settings, std::string_view key, const QString& value) {
    settings.setAppSetting(QString::fromLatin1(key.data(), qsizetype(key.size())), value);
}

} // namespace

EventMergeAction promptMergeAction(const PromptLibrarySyncRecord* local,
                                   const QString& remoteUpdatedAt) {
    if (local == nullptr) {
        return EventMergeAction::applyRemote;
    }
    // Tested before the dirty flag: when t5 is the known version, a row dirty at t9 is still
    // skipped while the cloud says t5.
    if (remoteUpdatedAt == local->remoteUpdatedAt) {
        return EventMergeAction::skip;
    }
    // A row dirty at t6 holds against a cloud version of t5; one dirty at t4 gives way. A clean
    // row never holds, whatever its time.
    if (local->syncDirty && remoteUpdatedAt <= local->updatedAt) {
        return EventMergeAction::keepLocal;
    }
    return EventMergeAction::applyRemote;
}

PromptLibrarySync::PromptLibrarySync(storage::PromptLibraryStore& library,
                                     storage::SettingsStore& settings,
                                     std::shared_ptr<FirestoreRestClient> documents)
    : library_(library), settings_(settings), documents_(std::move(documents)) {}

// The strings are taken by value so that they live in the coroutine's frame; references to a
// caller's temporaries could dangle after the first suspension.
QCoro::Task<PromptLibrarySync::Counts>
PromptLibrarySync::runCycleStep(QString boothId, QString operatorEmail, QString accountId) {
    resetCycleRevision();
    // Cleared here too, since a failure in the reference step returns progress_ before
    // syncPromptLibrary has reset it.
    progress_ = {};
    bool referenceChanged = false;
    try {
        referenceChanged = co_await syncPromptReferenceDefaults(boothId, accountId);
        Counts counts = co_await syncPromptLibrary(boothId, operatorEmail, accountId);
        // Reached only once the library step has finished, so a failed step leaves the stored
        // revision as it was.
        if (cycleRevision_) {
            setSetting(settings_, keys::promptLibraryRevision, QString::number(*cycleRevision_));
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
    const bool dirty = setting(settings_, keys::promptDefaultReferenceDirty) == u"1";
    const QString localUpdatedAt = setting(settings_, keys::promptDefaultReferenceUpdatedAt);
    const QString path = promptSettingsPath(accountId);
    // Read even when the local side will win, because the revision sits in the same document.
    const std::optional<PlainMap> fields = co_await documents_->getDocument(path);
    std::optional<PromptSettingsDocument> document;
    if (fields) {
        document = decodePromptSettings(*fields);
        if (document->promptLibraryRevision) {
            cycleRevision_ = document->promptLibraryRevision;
        }
    }

    if (dirty) {
        // This one time goes into both the document and the stored remote version, so the next
        // cycle finds them equal and does not pull the booth's own write back.
        const QString changedAt =
            localUpdatedAt.isEmpty() ? storage::storeTimestampNow() : localUpdatedAt;
        const PlainMap write = encodePromptReferenceSettings(
            {setting(settings_, keys::promptDefaultReferenceUrl),
             setting(settings_, keys::promptDefaultReferenceObjectPath),
             setting(settings_, keys::promptDefaultReferenceHash), changedAt},
            boothId, accountId);
        // Only these names: the revision counter and whatever else the dashboard keeps in the
        // document must survive the write.
        co_await documents_->patchDocument(path, write, promptReferenceSettingsMask(write));
        // Cleared only after the write has returned; if it throws, the flag stays and the next
        // cycle sends again.
        setSetting(settings_, keys::promptDefaultReferenceDirty, QStringLiteral("0"));
        setSetting(settings_, keys::promptDefaultReferenceRemoteUpdatedAt, changedAt);
        co_return false;
    }

    // Any difference counts, not just a later time, so an older cloud version is taken as well.
    if (document &&
        document->updatedAt != setting(settings_, keys::promptDefaultReferenceRemoteUpdatedAt)) {
        setSetting(settings_, keys::promptDefaultReferenceUrl, document->referenceUrl);
        setSetting(settings_, keys::promptDefaultReferenceObjectPath,
                   document->referenceObjectPath);
        setSetting(settings_, keys::promptDefaultReferenceHash, document->referenceHash);
        setSetting(settings_, keys::promptDefaultReferenceUpdatedAt, document->updatedAt);
        setSetting(settings_, keys::promptDefaultReferenceRemoteUpdatedAt, document->updatedAt);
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
    const QList<PromptLibrarySyncRecord> local = library_.listPromptsForSync();
    QHash<QString, const PromptLibrarySyncRecord*> localById;
    // Bound by reference because its address goes into the map; local must stay alive and
    // unchanged while the map is used.
    for (const PromptLibrarySyncRecord& record : local) {
        localById.insert(record.entry.id, &record);
    }
    // Shows the cloud as it was before the push, so the pull needs pushedIds to pass over rows
    // whose index entry is out of date.
    const PromptIndex index = co_await fetchRemotePromptIndex(accountId);

    // Push: deletions travel as deletedAt.
    QSet<QString> pushedIds;
    for (const PromptLibrarySyncRecord& record : local) {
        if (!record.syncDirty) {
            continue;
        }
        // Looked up by style id, so a document stored under an unexpected name is updated in
        // place.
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
        // Marked one by one: if the third write throws, the first two are already clean and are
        // not sent again.
        library_.markPromptSynced(record.entry.id, record.updatedAt);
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
        // The document can vanish between the index query and this read; the local row then stays
        // as it is.
        if (!fields) {
            continue;
        }
        library_.upsertPromptFromRemote(decodePromptDoc(promptId, *fields, remote.updatedAt));
        ++progress_.applied;
    }

    // Seeded rows are dirty and go up with the next cycle.
    progress_.applied += library_.seedDefaultPrompts(admin::defaultPrompts());

    // One increment covers the whole push: three styles take the revision from 5 to 6, not to 8.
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
