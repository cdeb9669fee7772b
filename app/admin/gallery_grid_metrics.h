#pragma once

#include <QDateTime>
#include <QString>

// The photo grid's geometry, shared by the grid and its tests.
namespace mivo::admin {

// Between tiles and round the grid, in logical pixels.
inline constexpr double kGalleryGap = 4;
// Width to height of every tile: portrait, as most prints are shown.
inline constexpr double kGalleryTileAspect = 0.72;

// 6 columns from 1500 logical pixels, 5 from 1180, 4 from 900, 3 from 640, else 2.
int galleryColumnCount(double width);
// A tile's width when `columns` tiles share the width with their gaps and margins.
double galleryTileWidth(double width, int columns);

// The pixel size a tile's picture is decoded at: the length in device pixels rounded up to a
// multiple of 64, so that neighbouring sizes share one decode; from 64 up to 960, and 1024 above.
int galleryDecodeSize(double logicalLength, double devicePixelRatio);

// "HH:mm" of the time in local time.
QString formatGalleryTime(const QDateTime& time);

} // namespace mivo::admin
