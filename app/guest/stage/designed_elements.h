#pragma once

#include "app/design/screen_design_parts.h"
#include "app/design/screen_designs.h"
#include "app/guest/stage/designed_screen_stage.h"

#include <vector>

namespace mivo::guest {

// The operator's own elements of a screen that are not hidden, in list order, each at its box,
// named "custom-element-" and its id. Screens append them to their element list.
std::vector<DesignedPositioned>
customScreenElements(const std::vector<design::ScreenCustomElement>& elements);

// The recording screen's overlay graphic: one element, named "recording-overlay", covering the
// overlay's box at its opacity, when the overlay is switched on and its file exists now; else
// none.
std::vector<DesignedPositioned> recordingOverlay(const design::RecordingScreenDesign& recording);

} // namespace mivo::guest
