#pragma once

#include "app/design/screen_design_config.h"
#include "app/guest/guest_phase_views.h"
#include "app/guest/stage/designed_screen_stage.h"
#include "app/storage/prompt_library_entry.h"

#include <QList>
#include <functional>

namespace mivo::guest {

// The AI style choice's values, in the order the screen passes them.
struct GuestPromptChoiceInputs {
    design::ScreenDesignConfig design;
    QList<storage::PromptLibraryEntry> styles;
    // "" when none is selected.
    QString selectedId;
    std::function<void(const QString&)> onSelect;
    std::function<void()> onContinue;
};

// The "prompt_choice" screen: its free elements, the style picker (unless hidden) and the
// continue button (unless hidden), which is enabled once a style is selected.
DesignedScreen promptChoiceScreen(const GuestPromptChoiceInputs& inputs,
                                  const GuestViewContext& context);

} // namespace mivo::guest
