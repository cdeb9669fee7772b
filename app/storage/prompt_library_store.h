#pragma once

#include "app/admin/default_prompt.h"
#include "app/admin/prompt_reference_defaults.h"
#include "app/cloud/prompt_library_sync_record.h"
#include "app/storage/prompt_library_entry.h"

#include <QList>
#include <QString>
#include <cstdint>
#include <optional>
#include <span>

namespace mivo::storage {

class StoreConnection;

// The account's AI style library (prompt_libraries) and the default reference photo of new
// styles. Deletions are soft so that they reach the cloud; operations on a deleted style or an
// unknown id change nothing.
class PromptLibraryStore {
  public:
    explicit PromptLibraryStore(StoreConnection& store) : store_(store) {}
    PromptLibraryStore(const PromptLibraryStore&) = delete;
    PromptLibraryStore& operator=(const PromptLibraryStore&) = delete;

    // The live styles by position, then creation.
    QList<PromptLibraryEntry> loadPromptLibrary();
    // None for an empty id or no live style with it.
    std::optional<PromptLibraryEntry> loadPromptById(const QString& id);
    PromptLibraryEntry createPrompt(const QString& name, const QString& prompt,
                                    bool useSimplePrompt);
    void updatePrompt(const QString& id, const QString& name, const QString& prompt,
                      bool useSimplePrompt);
    void deletePrompt(const QString& id);
    void regeneratePromptPreview(const QString& id);
    void setPromptReference(const QString& id, const QString& url, const QString& objectPath,
                            const QString& hash);
    void restorePromptReference(const QString& id);
    admin::PromptReferenceDefaults loadPromptReferenceDefaults();
    void setPromptReferenceDefaults(const admin::PromptReferenceDefaults& defaults);
    PromptLibraryEntry importPublicPrompt(const QString& id, const QString& name,
                                          const QString& prompt, bool useSimplePrompt,
                                          const QString& referenceUrl, const QString& previewUrl,
                                          const QString& previewPromptHash,
                                          std::int64_t sourcePublicVersion);
    // Inserts the starter styles the account has no row of, and converts marked built-in rows
    // into editable ones; answers how many rows it inserted or converted.
    int seedDefaultPrompts(std::span<const admin::DefaultPrompt> list);
    // Every row, deleted ones included, by position, then creation.
    QList<cloud::PromptLibrarySyncRecord> listPromptsForSync();
    void upsertPromptFromRemote(const cloud::PromptLibrarySyncRecord& record);
    // Clean only when the row has not changed since updatedAt (an edit during the push keeps it
    // dirty).
    void markPromptSynced(const QString& id, const QString& updatedAt);

  private:
    std::int64_t nextPromptPosition();
    // Queues a new preview of the live style and marks it changed.
    void queuePromptPreview(const QString& id, const QString& now);

    StoreConnection& store_;
};

} // namespace mivo::storage
