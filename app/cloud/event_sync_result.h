#pragma once

namespace mivo::cloud {

// The outcome of one sync cycle, as the sync's listeners receive it.
struct EventSyncResult {
    // Events written to the cloud.
    int eventsPushed = 0;
    // Events applied from the cloud, archived, or whose local assets changed.
    int eventsPulled = 0;
    // AI styles written to the cloud.
    int promptsPushed = 0;
    // AI styles applied from the cloud or newly seeded, plus one when the default reference photo
    // changed.
    int promptsApplied = 0;
    // The cloud-gallery rows of the current event changed.
    bool galleryChanged = false;

    bool operator==(const EventSyncResult&) const = default;
};

// What one remote document does to the local row. Only computed and acted on, never stored.
enum class EventMergeAction {
    applyRemote,
    archiveLocal,
    keepLocal,
    skip,
};

} // namespace mivo::cloud
