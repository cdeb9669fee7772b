#pragma once

#include "app/storage/booth_event_config.h"

#include <QString>
#include <optional>

namespace mivo::cloud {

// One event as the cloud sync pushes and pulls it: the event's settings, its design texts and its
// row's sync columns.
struct BoothEventSyncRecord {
    storage::BoothEventConfig event;
    QString layoutJson;
    QString screenDesignJson;
    // The asset manifest; may be empty.
    QString assetsJson;
    QString createdAt;
    QString updatedAt;
    // sync_dirty is 1: changed on the booth since the last push.
    bool syncDirty = false;
    // The cloud's update time last pushed or applied; empty when never exchanged.
    QString remoteUpdatedAt;
    bool isCurrent = false;

    // The given parts replaced; the times and flags carried over.
    BoothEventSyncRecord copyWith(std::optional<storage::BoothEventConfig> newEvent = std::nullopt,
                                  std::optional<QString> newLayoutJson = std::nullopt,
                                  std::optional<QString> newScreenDesignJson = std::nullopt,
                                  std::optional<QString> newAssetsJson = std::nullopt) const {
        BoothEventSyncRecord copy = *this;
        if (newEvent) {
            copy.event = std::move(*newEvent);
        }
        if (newLayoutJson) {
            copy.layoutJson = std::move(*newLayoutJson);
        }
        if (newScreenDesignJson) {
            copy.screenDesignJson = std::move(*newScreenDesignJson);
        }
        if (newAssetsJson) {
            copy.assetsJson = std::move(*newAssetsJson);
        }
        return copy;
    }
};

} // namespace mivo::cloud
