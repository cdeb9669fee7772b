/*
 * Formats colours as hex text and reads single pixels. To sample a widget, it is drawn into an
 * offscreen image at the pixel ratio, the logical position is scaled to an image pixel, and
 * colorAtRgba() makes the bounds and transparency checks.
 */
#include "app/editor/editor_colors.h"

#include <QImage>
#include <QPainter>
#include <QWidget>
#include <cmath>

namespace mivo::editor {

QString colorToHex(const QColor& color) {
    const QColor rgb = color.toRgb();
    return QStringLiteral("#%1%2%3")
        .arg(rgb.red(), 2, 16, QLatin1Char('0'))
        .arg(rgb.green(), 2, 16, QLatin1Char('0'))
        .arg(rgb.blue(), 2, 16, QLatin1Char('0'))
        .toUpper();
}

std::optional<QColor> colorAtRgba(const unsigned char* rgba, int width, int height, int x, int y) {
    if (!rgba || x < 0 || y < 0 || x >= width || y >= height) {
        return std::nullopt;
    }
    // In an image 10 wide, pixel (1, 2) starts at byte (1 + 10 * 2) * 4 = 84.
    const unsigned char* pixel = rgba + (std::size_t(x) + std::size_t(width) * y) * 4;
    if (pixel[3] == 0) {
        return std::nullopt;
    }
    return QColor(pixel[0], pixel[1], pixel[2]);
}

std::optional<QColor> sampleBoundaryColor(QWidget* widget, QPointF position, double ratio) {
    // Written as !(ratio > 0) so that NaN is refused as well as zero and negative ratios.
    if (!widget || !(ratio > 0) || widget->size().isEmpty()) {
        return std::nullopt;
    }
    // Straight (not premultiplied) RGBA, so the bytes are the colour itself; the image is a
    // local and goes on every path.
    QImage image((QSizeF(widget->size()) * ratio).toSize(), QImage::Format_RGBA8888);
    if (image.isNull()) {
        return std::nullopt;
    }
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        widget->render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    }
    // A cast alone would turn -0.5 into 0 and count it as inside; floor gives -1, which is
    // refused.
    const int x = int(std::floor(position.x() * ratio));
    const int y = int(std::floor(position.y() * ratio));
    return colorAtRgba(image.constBits(), image.width(), image.height(), x, y);
}

} // namespace mivo::editor
