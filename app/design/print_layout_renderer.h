#pragma once

#include "app/design/photo_filter.h"
#include "app/design/print_layout.h"

#include <QByteArray>
#include <QColor>
#include <QFuture>
#include <QRectF>
#include <QString>
#include <cstdint>
#include <map>
#include <optional>

class QPainter;
class QThreadPool;

namespace mivo::design {

// Guest photo files by photo number; a number may be missing.
using PhotoPaths = std::map<std::int64_t, QString>;

// Draws a session's final print: a PNG whose size in pixels is the page size
// in layout units, rounded. Stateless; one constant instance serves every
// call, and calls may overlap.
//
// Failures (FormatError): a photo, picture or foreground file that exists but
// cannot be read or decoded, and QR data too long for any QR version. Missing
// files are no failure: they draw nothing.
class PrintLayoutRenderer {
  public:
    struct Request {
        PrintLayout layout = PrintLayout::defaultPage();
        PhotoPaths photoPaths{};
        // What QR elements encode (the guest's download address); none or
        // empty draws the QR placeholder.
        std::optional<QString> qrData{};
        // The guest's filter, applied to the photos only.
        std::optional<ColorMatrix> photoColorMatrix{};
    };

    // Renders on a worker thread; the future holds the PNG bytes or the
    // failure, which result() throws again.
    QFuture<QByteArray> renderPng(Request request) const;
    // The threads prints are rendered on: a pool of their own rather than
    // the shared one, because every thread that draws text keeps its own
    // font caches and its own map of the font file for as long as it lives,
    // and in a long run every thread of the shared pool would come to hold
    // them.
    static QThreadPool& renderThreads();

    // The same work on the calling thread. Needs a QGuiApplication (for the
    // font), which need not run its event loop.
    QByteArray renderPngNow(const Request& request) const;

    // The placeholder colour of a photo number: photo 1 blue, 2 red, 3 green,
    // 4 amber, 5 violet, 6 cyan, 7 pink, 8 slate, then round again (by the
    // distance from 1, so photo 0 is red).
    static QColor photoSlotColor(std::int64_t photoNumber);
    // The light tint of a slot colour: 16 % of the colour over white.
    static QColor photoSlotTint(const QColor& color);
};

// Moves the painter's origin to the element's centre, turns it by the element's rotation and
// clips to the element's box there, as the renderer draws each element; the box about that
// origin.
QRectF placeElement(QPainter& painter, const PrintLayoutElement& element);

} // namespace mivo::design
