/*
 * Shared drawing and measuring for the designed items, with no state of its own. Each function
 * that takes a painter saves and restores it, so callers keep their pen, font and transform. Text
 * is measured first by unwrappedTextSize(), and the shrinking scale is derived from that size, so
 * measuring and drawing must use the same font.
 */
#include "app/guest/stage/designed_painting.h"

#include "app/design/print_picture.h"
#include "app/shell/theme.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

namespace mivo::guest {

void paintFittedPicture(QPainter& painter, const QImage& picture, const QRectF& box, BoxFit fit) {
    // Empty pictures and boxes stop here, which also keeps the divisions for contain away from
    // zero.
    if (picture.isNull() || !(box.width() > 0) || !(box.height() > 0)) {
        return;
    }
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    switch (fit) {
    case BoxFit::fill:
        painter.drawImage(box, picture);
        break;
    case BoxFit::cover:
        design::drawPictureCovering(painter, picture, box, std::nullopt);
        break;
    case BoxFit::contain: {
        // The smaller ratio lets both sides fit: 400 by 200 in a box of 100 by 100 gives 0.25, so
        // 100 by 50 with 25 free above and below. Unlike text, a small picture is enlarged.
        const double scale =
            std::min(box.width() / picture.width(), box.height() / picture.height());
        QRectF shown(0, 0, picture.width() * scale, picture.height() * scale);
        shown.moveCenter(box.center());
        painter.drawImage(shown, picture);
        break;
    }
    }
    painter.restore();
}

void paintRoundedArea(QPainter& painter, const QRectF& box, QColor colour, double opacity,
                      double radius) {
    // The opacity multiplies the colour's own alpha, so a transparent colour stays transparent
    // whatever the opacity.
    colour.setAlphaF(float(colour.alphaF() * std::clamp(opacity, 0.0, 1.0)));
    if (colour.alpha() == 0 || box.isEmpty()) {
        return;
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    // The radius ends at half the shorter side: 30 on a box of 100 by 40 becomes 20, which gives
    // round ends.
    const double r = std::clamp(radius, 0.0, std::min(box.width(), box.height()) / 2);
    painter.drawRoundedRect(box, r, r);
    painter.restore();
}

QPainterPath roundedPath(const QRectF& box, double radius) {
    QPainterPath path;
    path.addRoundedRect(box, radius, radius);
    return path;
}

// Replaces the alpha the colour had, where paintRoundedArea() multiplies it.
QColor withOpacity(QColor colour, double opacity) {
    colour.setAlphaF(float(std::clamp(opacity, 0.0, 1.0)));
    return colour;
}

// Each channel moves linearly: from 0.2 to 0.6 at a share of 0.25 gives 0.3. The share is not
// clamped, so the caller keeps it within 0 to 1.
QColor mixedColour(const QColor& from, const QColor& to, double share) {
    const auto mix = [share](float a, float b) { return a + (b - a) * float(share); };
    return QColor::fromRgbF(mix(from.redF(), to.redF()), mix(from.greenF(), to.greenF()),
                            mix(from.blueF(), to.blueF()), mix(from.alphaF(), to.alphaF()));
}

// A size that rounds to zero or less is raised to 1, so the font keeps a positive size.
QFont designedFont(double size, int weight) {
    // Whole canvas units: the stage's scale turns them into pixels, so rounding here is far below
    // what a guest can see.
    return shell::themeFont(std::max(1, qRound(size)), QFont::Weight(weight));
}

// The width is that of the widest line, and the height counts every line, empty ones too: an empty
// text still has the height of one line.
QSizeF unwrappedTextSize(const QString& text, const QFont& font) {
    const QFontMetricsF metrics(font);
    const QStringList lines = text.split(u'\n');
    double width = 0;
    for (const QString& line : lines) {
        width = std::max(width, metrics.horizontalAdvance(line));
    }
    return {width, metrics.height() * double(lines.size())};
}

void paintShrunkText(QPainter& painter, const QRectF& box, const QString& text, const QFont& font,
                     QColor colour) {
    if (text.isEmpty() || !(box.width() > 0) || !(box.height() > 0)) {
        return;
    }
    // The tiny floor avoids a division by zero for a text without width, such as one of line
    // breaks only.
    const QSizeF natural = unwrappedTextSize(text, font);
    const double scale = std::min({1.0, box.width() / std::max(natural.width(), 1e-6),
                                   box.height() / std::max(natural.height(), 1e-6)});
    painter.save();
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    // With the origin at the box's centre, scaling shrinks the text evenly towards the middle, and
    // the area below can stay in unscaled units.
    painter.translate(box.center());
    painter.scale(scale, scale);
    painter.setFont(font);
    painter.setPen(colour);
    const QRectF area(-natural.width() / 2, -natural.height() / 2, natural.width(),
                      natural.height());
    painter.drawText(area, Qt::AlignCenter, text);
    painter.restore();
}

} // namespace mivo::guest
