#pragma once

#include <QRectF>
#include <QSizeF>
#include <optional>

namespace mivo::shell {

// How a picture is fitted into a box: contain shows the whole picture and cover fills the box,
// cut at its edges, both keeping its proportions; fill stretches it over the box.
enum class ImageFit { contain, cover, fill };

// The rectangle the picture is drawn into, centred on the box.
QRectF fittedRect(QSizeF picture, const QRectF& box, ImageFit fit);

// The largest box of the width-to-height ratio centred in the area; the area itself without one.
QRectF aspectBox(const QRectF& area, std::optional<double> aspectRatio);

} // namespace mivo::shell
