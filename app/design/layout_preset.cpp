/*
 * Builds the photo cells of ready-made print layouts and puts them on an existing page. A preset's
 * id selects a builder, the builder turns the page's width and height into cells, and
 * applyLayoutPreset makes photo elements of them beneath the page's other elements. The ids
 * offered by layoutPresetsFor have to match those cellsBuilder compares with, as an unknown one
 * throws.
 */
#include "app/design/layout_preset.h"

#include "app/design/errors.h"
#include "app/l10n/editor_localizations.h"

namespace mivo::design {
namespace {

constexpr double margin = 40;
constexpr double gap = 40;

// Two equal columns of n rows, so that a sheet cut down the middle gives two
// identical strips; both cells of a row show the same photo.
std::vector<LayoutCell> twinColumns(int rows, double width, double height) {
    // What margins and gaps leave is shared out evenly. On a page of 1200 by 1800 with four rows a
    // cell is (1800 - 80 - 120) / 4 = 400 high and (1200 - 80 - 40) / 2 = 540 wide; the columns
    // start at 40 and 620, so the middle at 600 falls in the gap.
    const double cellHeight = (height - 2 * margin - (rows - 1) * gap) / rows;
    const double cellWidth = (width - 2 * margin - gap) / 2;
    std::vector<LayoutCell> cells;
    for (int r = 0; r < rows; ++r) {
        const double top = margin + r * (cellHeight + gap);
        for (double left : {margin, margin + cellWidth + gap}) {
            cells.push_back({LayoutRect{left, top, left + cellWidth, top + cellHeight}, r + 1});
        }
    }
    return cells;
}

std::vector<LayoutCell> fullBleed(double width, double height) {
    return {LayoutCell{LayoutRect{0, 0, width, height}, 1}};
}

LayoutCellsBuilder twinColumnsOf(int rows) {
    // The row count is captured by value, since the builder outlives this call.
    return [rows](double width, double height) { return twinColumns(rows, width, height); };
}

} // namespace

LayoutCellsBuilder LayoutPreset::cellsBuilder() const {
    if (id == u"full-bleed") {
        return fullBleed;
    }
    if (id == u"one-photo-twice") {
        return twinColumnsOf(1);
    }
    if (id == u"two-photos-twice") {
        return twinColumnsOf(2);
    }
    if (id == u"three-photos-twice") {
        return twinColumnsOf(3);
    }
    if (id == u"four-photos-twice") {
        return twinColumnsOf(4);
    }
    throw StateError("no layout preset has the id \"" + id.toStdString() + "\"");
}

std::vector<LayoutCell> LayoutPreset::cells(double width, double height) const {
    return cellsBuilder()(width, height);
}

std::vector<LayoutPreset> layoutPresetsFor(const l10n::EditorLocalizations& texts) {
    return {
        {QStringLiteral("full-bleed"), texts.presetFullPhoto()},
        {QStringLiteral("one-photo-twice"), texts.presetOnePhotoTwice()},
        {QStringLiteral("two-photos-twice"), texts.presetTwoPhotosTwice()},
        {QStringLiteral("three-photos-twice"), texts.presetThreePhotosTwice()},
        {QStringLiteral("four-photos-twice"), texts.presetFourPhotosTwice()},
    };
}

PrintLayout applyLayoutPreset(const LayoutPreset& preset, const PrintLayout& page) {
    const std::vector<LayoutCell> cells = preset.cells(page.width(), page.height());
    std::vector<PrintLayoutElement> elements;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const LayoutCell& cell = cells[i];
        elements.emplace_back(PrintLayoutElement::Fields{
            .id = QStringLiteral("photo-preset-%1").arg(i + 1),
            .type = PrintLayoutElementType::photo,
            .x = cell.rect.left,
            .y = cell.rect.top,
            .width = cell.rect.width(),
            .height = cell.rect.height(),
            .rotation = 0,
            .zIndex = static_cast<std::int64_t>(i),
            .photoNumber = cell.photoNumber,
        });
    }
    // Kept elements are renumbered from just above the cells, in the order the page lists them:
    // with eight cells (0 to 7) the first gets 8. The page's old photo elements are dropped.
    std::int64_t zIndex = static_cast<std::int64_t>(cells.size());
    for (const PrintLayoutElement& element : page.elements()) {
        if (element.type() != PrintLayoutElementType::photo) {
            elements.push_back(element.copyWith({.zIndex = zIndex++}));
        }
    }
    // The photo styles are emptied along with the replaced cells; the page passed in stays
    // unchanged.
    return page.copyWith({.elements = std::move(elements), .photoStyles = PhotoStyleMap()});
}

} // namespace mivo::design
