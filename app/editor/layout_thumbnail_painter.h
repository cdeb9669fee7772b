#pragma once

#include "app/design/print_layout.h"
#include "app/editor/picture_source.h"

#include <QColor>
#include <optional>

class QPainter;
class QRectF;

namespace mivo::editor {

class PictureCache;

// Everything a layout thumbnail shows.
struct LayoutThumbnailInputs {
    design::PrintLayout page = design::PrintLayout::defaultPage();
    PictureResolver resolver;
    // The layout's own tile picture; when it can be had it is shown instead of the page.
    std::optional<PictureSource> tileImage;
    QColor background = Qt::white;
};

// Draws a miniature of a print page into the box: the tile picture covering the box, else the
// page itself in z-order (equal zIndex keeps list order) at layout pixels through one transform
// that fits and centres it, clipped to the box. Photo slots use the print's palette and tints;
// a picture that cannot be had draws its fallback.
void paintLayoutThumbnail(QPainter& painter, const QRectF& box, const LayoutThumbnailInputs& inputs,
                          PictureCache& pictures);

} // namespace mivo::editor
