#pragma once

#include "app/design/print_layout.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

namespace mivo::l10n {
class EditorLocalizations;
}

namespace mivo::design {

// A rectangle by its edges, in layout units; width and height are derived
// from the edges so that a cell's right edge is exactly the one computed.
struct LayoutRect {
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;

    double width() const { return right - left; }
    double height() const { return bottom - top; }
    bool operator==(const LayoutRect&) const = default;
};

struct LayoutCell {
    LayoutRect rect;
    std::int64_t photoNumber = 1;
};

using LayoutCellsBuilder = std::function<std::vector<LayoutCell>(double width, double height)>;

// One ready-made arrangement of photo slots offered by the layout editor.
struct LayoutPreset {
    QString id{};
    QString label{};

    // The cells of the preset's id for a page size. Throws StateError for an
    // id that is none of the five presets.
    LayoutCellsBuilder cellsBuilder() const;
    std::vector<LayoutCell> cells(double width, double height) const;
};

// "full-bleed", "one-photo-twice", "two-photos-twice", "three-photos-twice",
// "four-photos-twice", labelled in the editor's language.
std::vector<LayoutPreset> layoutPresetsFor(const l10n::EditorLocalizations& texts);

// The page with its photo slots replaced by the preset's cells; pictures and
// the QR code follow them in their order, and the photo styles are dropped.
PrintLayout applyLayoutPreset(const LayoutPreset& preset, const PrintLayout& page);

} // namespace mivo::design
