/*
 * Pure arithmetic for tile sizes, plus the clock text of a time; nothing here keeps state.
 */
#include "app/admin/gallery_grid_metrics.h"

#include <cmath>

namespace mivo::admin {

int galleryColumnCount(double width) {
    if (width >= 1500) {
        return 6;
    }
    if (width >= 1180) {
        return 5;
    }
    if (width >= 900) {
        return 4;
    }
    if (width >= 640) {
        return 3;
    }
    return 2;
}

// For width 1400 and 5 columns: (1400 - 8 - 16) / 5 = 275.2.
double galleryTileWidth(double width, int columns) {
    return (width - 2 * kGalleryGap - kGalleryGap * (columns - 1)) / columns;
}

int galleryDecodeSize(double logicalLength, double devicePixelRatio) {
    const int size = int(std::ceil(logicalLength * devicePixelRatio / 64.0)) * 64;
    if (size < 1) {
        return 64;
    }
    // size is a multiple of 64 here, so above 960 means at least 1024.
    return size > 960 ? 1024 : size;
}

QString formatGalleryTime(const QDateTime& time) {
    return time.toLocalTime().toString(QStringLiteral("HH:mm"));
}

} // namespace mivo::admin
