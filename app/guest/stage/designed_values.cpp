/*
 * Converts values stored in a screen design into what the stage draws with, replacing unusable
 * ones by a fallback, a limit or nothing.
 */
#include "app/guest/stage/designed_values.h"

#include "app/editor/hex_color.h"

#include <QFileInfo>
#include <algorithm>

namespace mivo::guest {

BoxFit boxFitFromScreenMode(const std::optional<QString>& mode, BoxFit fallback) {
    if (!mode) {
        return fallback;
    }
    if (*mode == u"fill") {
        return BoxFit::fill;
    }
    if (*mode == u"cover" || *mode == u"cropped_match") {
        return BoxFit::cover;
    }
    if (*mode == u"letterbox" || *mode == u"contain") {
        return BoxFit::contain;
    }
    // An unknown mode is treated like an absent one.
    return fallback;
}

QColor screenHexColor(const QString& text, const QColor& fallback) {
    return editor::hexColor(text, fallback);
}

// Rounds down to whole hundreds within 100 to 900: 650 gives 600, 50 gives 100 and 1200 gives 900.
int fontWeight(std::int64_t weight) {
    // Integer division truncates towards zero, so -150 and 150 both give 1 before the clamp.
    return int(std::clamp<std::int64_t>(weight / 100, 1, 9) * 100);
}

std::optional<editor::PictureSource> guestAssetImage(const std::optional<QString>& path) {
    // isFile() also turns down folders.
    if (!path || path->isEmpty() || !QFileInfo(*path).isFile()) {
        return std::nullopt;
    }
    return editor::PictureSource::file(*path);
}

} // namespace mivo::guest
