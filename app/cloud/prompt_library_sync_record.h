#pragma once

#include "app/storage/prompt_library_entry.h"

#include <QString>

namespace mivo::cloud {

// One AI style as the cloud sync pushes and pulls it: the entry with its row's sync columns.
struct PromptLibrarySyncRecord {
    storage::PromptLibraryEntry entry;
    QString deletedAt;
    QString createdAt;
    QString updatedAt;
    // sync_dirty is 1: changed on the booth since the last push.
    bool syncDirty = false;
    QString remoteUpdatedAt;

    bool operator==(const PromptLibrarySyncRecord&) const = default;
};

} // namespace mivo::cloud
