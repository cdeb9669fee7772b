#pragma once

#include "app/design/print_layout_set.h"
#include "app/design/screen_design_config.h"
#include "app/storage/booth_event_config.h"
#include "app/storage/booth_settings.h"

#include <QString>
#include <optional>
#include <vector>

namespace mivo::storage {

// What a screen loads at once: the current event, the event list, the booth settings, a few
// figures of the current event and its design, each already a model. A copy: later changes need
// a new snapshot.
struct BoothAdminSnapshot {
    std::optional<BoothEventConfig> currentEvent{};
    // Not archived, plus the current event even when archived; newest first.
    std::vector<BoothEventConfig> events{};
    BoothSettings settings{};
    // Sessions of the current event, whatever their kind or status.
    int sessionCount = 0;
    // The newest final photo of the current event, or empty.
    QString lastPhotoPath{};
    // The current event's folder (not created), or empty.
    QString eventFolderPath{};
    design::ScreenDesignConfig screenDesign;
    design::PrintLayoutSet layoutSet;
};

} // namespace mivo::storage
