#pragma once

#include "app/editor/picture_source.h"
#include "app/editor/video_player.h"

#include <QColor>
#include <QString>
#include <cstdint>
#include <optional>

// The conversions every designed guest screen applies to the values of a screen design.
namespace mivo::guest {

// How a picture or video fills its box: the editor's fit rule, so that a video takes the rule
// as it is (fill stretches; cover fills, cropped and centred; contain fits inside, centred).
using BoxFit = editor::VideoFit;

// A design's fit or preview-mode text: "fill"; "cover" and "cropped_match"; "letterbox" and
// "contain". Any other text, or none, gives the caller's fallback, since designs come from
// operators and other devices.
BoxFit boxFitFromScreenMode(const std::optional<QString>& mode, BoxFit fallback);

// A design's colour text: the editor's rule (editor::hexColor), so that the designer shows what
// the guest sees. Six hexadecimal digits after removing every "#" and trimming give the opaque
// colour; a short form, an alpha form or a colour name give the fallback.
QColor screenHexColor(const QString& text, const QColor& fallback);

// A design's font weight as one of the nine CSS weights 100 to 900 (QFont::Weight uses the same
// numbers): the hundreds of the value, truncated, clamped to 1..9.
int fontWeight(std::int64_t weight);

// The picture of a file named in a design, or none for no path, an empty path or a file that
// does not exist now. Callers ask at every rebuild, so a file that appears later is shown then.
std::optional<editor::PictureSource> guestAssetImage(const std::optional<QString>& path);

} // namespace mivo::guest
