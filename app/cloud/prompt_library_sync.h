#pragma once

#include "app/cloud/event_sync_result.h"
#include "app/cloud/prompt_library_sync_record.h"
#include "app/cloud/sync_index_queries.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace mivo::storage {
class PromptLibraryStore;
class SettingsStore;
} // namespace mivo::storage

namespace mivo::cloud {

class FirestoreRestClient;

// The cloud's say on one style against the local row (nullptr when the booth has none): skip a
// version already exchanged, keep a dirty local row that is at least as new (times compared as
// text, equal favours the booth), else apply the cloud's.
EventMergeAction promptMergeAction(const PromptLibrarySyncRecord* local,
                                   const QString& remoteUpdatedAt);

// The AI-style step of the sync cycle: the account's default reference photo in
// promptSettings/<uid>, the styles in promptLibraries, the starter styles, and the library's
// revision that every cycle with a push raises once. Runs on the UI thread; one step at a time.
class PromptLibrarySync {
  public:
    struct Counts {
        int applied = 0;
        int pushed = 0;

        bool operator==(const Counts&) const = default;
    };

    PromptLibrarySync(storage::PromptLibraryStore& library, storage::SettingsStore& settings,
                      std::shared_ptr<FirestoreRestClient> documents);

    // The whole step as the cycle runs it: the revision forgotten, the default reference, the
    // library, the revision read stored in prompt_library_revision, and one more applied when the
    // default reference changed. A failure ends the step with the console line
    // "Prompt library sync failed: " and the error; what was pushed or applied before it stays
    // and is counted.
    QCoro::Task<Counts> runCycleStep(QString boothId, QString operatorEmail, QString accountId);

    // Whether the local default reference changed from the cloud. Reads the revision.
    QCoro::Task<bool> syncPromptReferenceDefaults(QString boothId, QString accountId);
    QCoro::Task<PromptIndex> fetchRemotePromptIndex(QString accountId);
    // Pushes dirty styles, applies the cloud's, seeds the starter styles and raises the revision
    // when anything was pushed.
    QCoro::Task<Counts> syncPromptLibrary(QString boothId, QString operatorEmail,
                                          QString accountId);

    // The revision read in this cycle (promptSettings' integer promptLibraryRevision), before the
    // booth's own increment.
    const std::optional<std::int64_t>& cycleRevision() const { return cycleRevision_; }
    void resetCycleRevision() { cycleRevision_.reset(); }

  private:
    storage::PromptLibraryStore& library_;
    storage::SettingsStore& settings_;
    std::shared_ptr<FirestoreRestClient> documents_;
    std::optional<std::int64_t> cycleRevision_;
    // What the running library step has done so far, for a step that fails half way.
    Counts progress_;
};

} // namespace mivo::cloud
