/*
 * Runs one sync cycle as a chain of coroutines that share a Cycle object: the account, the booth
 * id, the cloud's event index and the counters. runCycle settles the account and the booth id,
 * lists the local events once for both push and pull, and then reads the index. Push records the
 * ids it writes, because the index is older than those writes and pull must not judge them by it.
 * Steps that may fail without ending the cycle store the exception, print it and go on; the others
 * let it reach the caller.
 */
#include "app/cloud/event_sync_service.h"

#include "app/cloud/asset_upload_folders.h"
#include "app/cloud/booth_account.h"
#include "app/cloud/booth_record.h"
#include "app/cloud/event_asset_sync_service.h"
#include "app/cloud/event_assets.h"
#include "app/cloud/event_document.h"
#include "app/cloud/event_merge_rule.h"
#include "app/cloud/firebase_storage_rest_client.h"
#include "app/cloud/firestore_rest_client.h"
#include "app/cloud/gallery_sync.h"
#include "app/cloud/id_token_claims.h"
#include "app/cloud/prompt_library_sync.h"
#include "app/cloud/sync_index_queries.h"
#include "app/devices/handled_error_reporter.h"
#include "app/storage/local_booth_repository.h"

#include <QSet>
#include <exception>
#include <tuple>

namespace mivo::cloud {

namespace {

QString eventDocumentPath(const QString& eventId) {
    return QStringLiteral("events/") + eventId;
}

// Rethrows so that HandledError::current() runs inside a handler, where there is a current error
// to describe. The pointer must not be null.
QString errorTextOf(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (...) {
        return devices::HandledError::current().text;
    }
}

// A text that is blank stands for the defaults; any other must read as JSON.
bool unreadable(const QString& text) {
    return !text.trimmed().isEmpty() && !design::json::tryParse(text.toStdString());
}

// No value means that the index does not list the event, as before its first push.
std::optional<QString> remoteManifestOf(const EventIndex& index, const QString& eventId) {
    if (const EventIndexRecord* remote = index.find(eventId)) {
        return remote->assetsJson;
    }
    return std::nullopt;
}

} // namespace

// What one cycle carries from step to step.
struct EventSyncService::Cycle {
    // The references reach into the service, so a cycle must not outlive it. The steps below use
    // this object across their awaits; runCycle keeps it in its own frame until the last one has
    // ended.
    EventSyncService& service;
    Config& config;
    storage::LocalBoothRepository& store;
    QString accountId;
    QString email;
    QString boothId;
    EventIndex index;
    QSet<QString> pushed;
    EventSyncResult result;

    void diagnostic(const QString& line) const { config.diagnostics(line); }

    QCoro::Task<> refreshBooth() {
        std::exception_ptr failure;
        try {
            auto refreshing =
                refreshBoothRecord(*config.documents, store, accountId, config.appVersion);
            boothId = co_await refreshing;
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            diagnostic(QStringLiteral("Booth doc refresh failed: ") + errorTextOf(failure));
            // The id from an earlier cycle serves instead; it is empty when none was ever stored.
            boothId = store.getAppSetting(QString::fromLatin1(kBoothIdSetting));
        }
    }

    // Asset files first; an event whose files cannot be uploaded waits, dirty, for a later cycle.
    QCoro::Task<> push(const QList<BoothEventSyncRecord>& records) {
        for (const BoothEventSyncRecord& local : records) {
            // An archived event is passed over even when dirty.
            if (!local.syncDirty || !local.event.archivedAt.isEmpty()) {
                continue;
            }
            const QString& eventId = local.event.id;
            std::optional<BoothEventSyncRecord> record;
            std::exception_ptr failure;
            try {
                // Merging comes before the upload, so that the upload starts from a record that
                // already takes the cloud's manifest into account.
                const BoothEventSyncRecord merged =
                    service.assets_->mergeRemoteAssets(local, remoteManifestOf(index, eventId));
                auto uploading = service.assets_->pushEventAssets(merged, accountId);
                record = co_await uploading;
            } catch (...) {
                failure = std::current_exception();
            }
            // Nothing below runs for this event, so its id stays out of pushed and pull may still
            // apply a newer cloud version over the local edit.
            if (failure) {
                diagnostic(QStringLiteral("Asset upload for %1 failed: %2")
                               .arg(eventId, errorTextOf(failure)));
                continue;
            }
            // The index decides, not the local row: an unlisted event is written whole, a listed
            // one only under its mask, which leaves its creation fields alone.
            const bool isNew = !index.contains(eventId);
            const PlainMap fields = encodeEventDoc(*record, boothId, isNew, email, accountId);
            const QStringList mask = isNew ? QStringList() : eventPushMask(fields);
            auto writing =
                config.documents->patchDocument(eventDocumentPath(eventId), fields, mask);
            // Not caught here. If A, B and C are dirty and the write of B fails, A stays written
            // and marked, while B and C stay dirty for a later cycle.
            co_await writing;
            // Takes the time of the version that was written, and comes after the write so that a
            // failed one leaves the event dirty.
            store.markEventSynced(eventId, record->updatedAt);
            pushed.insert(eventId);
            ++result.eventsPushed;
        }
    }

    // A layout set or screen design from the cloud that cannot be read would replace good local
    // data with the defaults: the event keeps what it has here (nothing, when it is new).
    void keepReadableTexts(BoothEventSyncRecord& pulled, const BoothEventSyncRecord* local) const {
        // Each tuple holds the field's name, the pulled text to mend in place and the local text,
        // null for a new event. The fields are checked separately, so one bad text does not cost
        // the other.
        for (auto [field, pulledText, localText] :
             {std::tuple{"layoutJson", &pulled.layoutJson, local ? &local->layoutJson : nullptr},
              std::tuple{"screenDesignJson", &pulled.screenDesignJson,
                         local ? &local->screenDesignJson : nullptr}}) {
            if (!unreadable(*pulledText)) {
                continue;
            }
            diagnostic(QStringLiteral("Event %1 from the cloud: %2 cannot be read as JSON; the "
                                      "local text is kept.")
                           .arg(pulled.event.id, QLatin1String(field)));
            *pulledText = localText ? *localText : QString();
        }
    }

    QCoro::Task<> pull(const QList<BoothEventSyncRecord>& records) {
        for (const auto& [eventId, remote] : index.entries()) {
            if (pushed.contains(eventId)) {
                continue;
            }
            // The id becomes part of request addresses, storage paths and the local row, so it
            // must be a plain name like the asset ids.
            if (!isSafeAssetId(eventId)) {
                diagnostic(QStringLiteral("Event id \"%1\" from the cloud skipped: not a plain "
                                          "name")
                               .arg(eventId));
                continue;
            }
            // Points into the caller's list, which outlives this step; null when the booth does
            // not have the event.
            const BoothEventSyncRecord* local = nullptr;
            for (const BoothEventSyncRecord& record : records) {
                if (record.event.id == eventId) {
                    local = &record;
                    break;
                }
            }
            switch (eventMergeAction(local, remote.updatedAt, remote.deletedAt)) {
            case EventMergeAction::applyRemote: {
                // The index entry alone settles the action; the whole document is fetched only
                // when it will be applied.
                auto reading = config.documents->getDocument(eventDocumentPath(eventId));
                const std::optional<PlainMap> fields = co_await reading;
                if (!fields) {
                    break; // deleted since the query
                }
                BoothEventSyncRecord pulled = decodeEventDoc(eventId, *fields, remote.updatedAt);
                keepReadableTexts(pulled, local);
                store.upsertEventFromRemote(pulled);
                ++result.eventsPulled;
                break;
            }
            case EventMergeAction::archiveLocal:
                store.archiveEventLocally(eventId, remote.deletedAt, remote.updatedAt);
                ++result.eventsPulled;
                break;
            case EventMergeAction::keepLocal:
            case EventMergeAction::skip:
                break;
            }
        }
    }

    // Every live event's asset files present here, pulled or not.
    QCoro::Task<> refreshAssets() {
        // Listed afresh, because pull may have added or archived events since runCycle took its
        // list.
        for (const BoothEventSyncRecord& local : store.listEventsForSync()) {
            if (!local.event.archivedAt.isEmpty()) {
                continue;
            }
            std::exception_ptr failure;
            try {
                const BoothEventSyncRecord merged = service.assets_->mergeRemoteAssets(
                    local, remoteManifestOf(index, local.event.id));
                auto ensuring = service.assets_->ensureEventAssets(merged);
                // An event that pull applied and whose files change here adds 2 to eventsPulled.
                if (co_await ensuring) {
                    ++result.eventsPulled;
                }
            } catch (...) {
                failure = std::current_exception();
            }
            if (failure) {
                diagnostic(QStringLiteral("Asset download for %1 failed: %2")
                               .arg(local.event.id, errorTextOf(failure)));
            }
        }
    }
};

namespace {

FirebaseStorageRestClient::Config storageConfig(const EventSyncService::Config& config) {
    FirebaseStorageRestClient::Config storage;
    storage.storageRoot = config.storageRoot;
    storage.bucket = config.bucket;
    storage.idToken = config.idToken;
    return storage;
}

// The data folder lies in the application-support folder, beside the screen editor's assets.
AssetUploadFolders uploadFoldersOf(const storage::LocalBoothRepository& store) {
    // Goes up twice from the database file: support/data/booth.db gives support.
    return AssetUploadFolders(store.eventsRoot(), store.databasePath().parent_path().parent_path());
}

// The default in Config covers a sink that was left out; this covers one set to empty, which
// diagnostic() would call unchecked.
EventSyncService::Config withDiagnostics(EventSyncService::Config config) {
    if (!config.diagnostics) {
        config.diagnostics = printSyncDiagnostic;
    }
    return config;
}

} // namespace

// Members are built in the order of the header: config_ first, as the parameter is moved from and
// the rest read the member, and storage_ before assets_, which is given a reference to it.
EventSyncService::EventSyncService(Config config, storage::LocalBoothRepository& store)
    : config_(withDiagnostics(std::move(config))), store_(store),
      storage_(std::make_unique<FirebaseStorageRestClient>(storageConfig(config_))),
      assets_(std::make_unique<EventAssetSyncService>(store, *storage_, uploadFoldersOf(store),
                                                      config_.diagnostics)),
      prompts_(std::make_unique<PromptLibrarySync>(store, config_.documents)),
      gallery_(std::make_unique<GallerySync>(store, config_.documents)) {}

// Defined here, where the types behind the unique_ptr members are complete; the header only
// declares them.
EventSyncService::~EventSyncService() = default;

QCoro::Task<std::optional<EventSyncResult>> EventSyncService::runCycle() {
    auto asking = config_.idToken();
    const std::optional<QString> token = co_await asking;
    if (!token || token->isEmpty()) {
        co_return std::nullopt;
    }
    // A token without a user id ends the cycle like a missing one, whereas a missing email merely
    // becomes an empty text.
    const std::optional<QString> accountId = uidFromIdToken(*token);
    if (!accountId) {
        co_return std::nullopt;
    }
    // The four empty initialisers are boothId, index, pushed and result, in field order.
    Cycle cycle{*this, config_, store_, *accountId, emailFromIdToken(*token).value_or(QString()),
                {},    {},      {},     {}};

    // Must precede the listing of events, or another account's events would be pushed to this one.
    prepareBoothAccount(store_, cycle.accountId);
    auto booth = cycle.refreshBooth();
    co_await booth;

    const QList<BoothEventSyncRecord> records = store_.listEventsForSync();
    auto querying = config_.documents->runQuery(eventIndexQuery(cycle.accountId));
    const std::vector<FirestoreQueryDocument> found = co_await querying;
    cycle.index = eventIndexFrom(found);
    auto pushing = cycle.push(records);
    co_await pushing;
    auto pulling = cycle.pull(records);
    co_await pulling;
    auto assets = cycle.refreshAssets();
    co_await assets;
    // The AI-style step prints its own failure and gives what it had counted by then.
    auto prompts = prompts_->runCycleStep(cycle.boothId, cycle.email, cycle.accountId);
    const PromptLibrarySync::Counts styles = co_await prompts;
    cycle.result.promptsPushed = styles.pushed;
    cycle.result.promptsApplied = styles.applied;
    auto gallery = gallery_->syncGalleryManifest(cycle.accountId);
    cycle.result.galleryChanged = co_await gallery;
    co_return cycle.result;
}

// The AI-style and gallery steps use the same document client, so closing these two clients stops
// every step.
void EventSyncService::close() {
    config_.documents->close();
    storage_->close();
}

} // namespace mivo::cloud
