/*
 * Renders a widget to an image of known pixel size, saves it as a PNG, and answers questions about
 * the colours in such an image. grabScreenshot scales away the screen's pixel ratio, so the probes
 * can use the widget's own coordinates. The two area probes clip their rectangle to the image
 * before reading pixels and share sameColour as their test of a match.
 */
#include "testing/screenshots.h"

#include <QApplication>
#include <QTest>
#include <QWidget>
#include <cstdlib>

namespace mivo::testing {

std::filesystem::path screenshotPath(const QString& room, const QString& name) {
    return std::filesystem::path(MIVO_SCREENSHOTS_DIR) / room.toStdString() /
           (name.toStdString() + ".png");
}

QImage grabScreenshot(QWidget& widget, QSize size, const QString& room, const QString& name) {
    widget.resize(size);
    widget.show();
    if (!QTest::qWaitForWindowExposed(widget.window())) {
        qWarning("the window of %s was not exposed", qPrintable(name));
    }
    // Let posted layouts and queued placements run before painting.
    for (int round = 0; round < 3; ++round) {
        QApplication::sendPostedEvents();
        QApplication::processEvents();
    }
    // On a screen with pixel ratio 2, an 800x600 widget grabs as 1600x1200, which is scaled back
    // to 800x600 below.
    QImage image = widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
    if (image.size() != size) {
        image = image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    image.setDevicePixelRatio(1);
    const std::filesystem::path path = screenshotPath(room, name);
    std::filesystem::create_directories(path.parent_path());
    if (!image.save(QString::fromStdString(path.string()), "PNG")) {
        qWarning("could not write %s", path.c_str());
    }
    return image;
}

// The limit is inclusive and alpha is ignored: with tolerance 8, a red of 200 matches 208 but not
// 209.
bool sameColour(QColor a, QColor b, int tolerance) {
    return std::abs(a.red() - b.red()) <= tolerance &&
           std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

QColor colourAt(const QImage& image, QPoint point) {
    if (!image.rect().contains(point)) {
        return QColor(Qt::black);
    }
    return QColor(image.pixel(point));
}

// The share is of the clipped area: a 10x10 rectangle half outside the image counts 50 pixels, so
// 25 matches give 0.5.
double shareOfColour(const QImage& image, const QRect& rect, QColor colour, int tolerance) {
    const QRect area = rect.intersected(image.rect());
    if (area.isEmpty()) {
        return 0;
    }
    qint64 matching = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            matching += sameColour(QColor(image.pixel(x, y)), colour, tolerance) ? 1 : 0;
        }
    }
    return double(matching) / double(qint64(area.width()) * area.height());
}

std::optional<QRect> boundingBoxOf(const QImage& image, QColor colour, int tolerance,
                                   QRect within) {
    const QRect area = within.isNull() ? image.rect() : within.intersected(image.rect());
    // The box starts inside out, so the first match sets all four edges; with no match, or an
    // empty area, right stays below left, which means none.
    int left = area.right() + 1, top = area.bottom() + 1, right = area.left() - 1,
        bottom = area.top() - 1;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (sameColour(QColor(image.pixel(x, y)), colour, tolerance)) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    if (right < left) {
        return std::nullopt;
    }
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

} // namespace mivo::testing
