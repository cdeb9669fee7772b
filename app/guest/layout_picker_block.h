#pragma once

#include "app/design/print_layout_set.h"
#include "app/design/screen_design_parts.h"
#include "app/guest/stage/designed_item.h"

#include <functional>
#include <optional>

namespace mivo::guest {

// What the start view gives its layout picker.
struct LayoutPickerBlockInputs {
    design::LayoutPickerDesign design;
    design::PrintLayoutSet layoutSet;
    // None: no prices under the tiles.
    std::function<std::optional<std::int64_t>(const design::NamedPrintLayout&)> layoutPrice;
    QString selectedLayoutId;
    std::function<void(const QString&)> onSelect;
    // The locale prices are written in.
    QString locale;
};

// The guest layouts as a row (or column) of named tiles, the selected one framed in the design's
// selected colour; a tap on a tile selects its layout. The stage's picker with layout thumbnails
// and scroll arrows takes this block's place when it comes; the start view only needs its box.
DesignedContent layoutPickerBlock(LayoutPickerBlockInputs inputs);

} // namespace mivo::guest
