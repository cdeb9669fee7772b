#include "app/shell/mivo_brand_drawing.h"

#include "app/shell/theme.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace mivo::shell {

namespace {

const QColor kFaceInk(0xFF242428);
const QColor kFaceCheek(0xFFFF8FA2);

// The icon's box and the word mark's type size in the full mark.
constexpr double kIconWidth = 64;
constexpr double kIconHeight = 92;
constexpr double kIconTilt = -0.08; // radians
constexpr double kGap = 14;
constexpr double kWordMarkPixels = 34;
// Room around the row for what sticks out of the icon's box: the arms (8 and a little for the
// tilt), the tilt itself and the shadow below.
constexpr double kOverhang = 12;

const QString kWordStart = QStringLiteral("Mivo");
const QString kWord = QStringLiteral("Mivobox");
const QString kWordMark = QStringLiteral("Mivobox.");

double scaleOf(bool compact) {
    return compact ? 0.78 : 1.0;
}

QFont wordMarkFont() {
    return themeFont(int(kWordMarkPixels), QFont::Black);
}

// The word mark is measured and drawn at its full size and scaled with the mark, so that the
// compact mark is exactly 0.78 of the full one and not a rounded type size.
QSizeF wordMarkSize() {
    const QFontMetricsF metrics(wordMarkFont());
    return {metrics.horizontalAdvance(kWordMark), metrics.height()};
}

double rowHeight(double a) {
    return std::max(kIconHeight * a, wordMarkSize().height() * a);
}

// A box with a border drawn inside its edge, as the figures measure boxes.
void borderedBox(QPainter& painter, const QRectF& box, double radius, const QColor& fill,
                 const QColor& border, double borderWidth) {
    const double r = std::min({radius, box.width() / 2, box.height() / 2});
    QPainterPath outer;
    outer.addRoundedRect(box, r, r);
    painter.fillPath(outer, fill);
    const double half = borderWidth / 2;
    QPainterPath edge;
    edge.addRoundedRect(box.adjusted(half, half, -half, -half), std::max(0.0, r - half),
                        std::max(0.0, r - half));
    painter.strokePath(edge, QPen(border, borderWidth));
}

// A soft shadow: layers of the shape grown from half the blur inside to half the blur outside,
// each so faint that all of them together reach the shadow's colour.
void softShadow(QPainter& painter, const QRectF& box, double radius, const QColor& colour,
                double blur) {
    constexpr int kLayers = 12;
    QColor layer = colour;
    layer.setAlphaF(1 - std::pow(1 - colour.alphaF(), 1.0 / kLayers));
    for (int i = 0; i < kLayers; ++i) {
        const double grow = blur * (0.5 - (i + 0.5) / kLayers);
        const QRectF grown = box.adjusted(-grow, -grow, grow, grow);
        QPainterPath path;
        const double r = std::max(0.0, radius + grow);
        path.addRoundedRect(grown, r, r);
        painter.fillPath(path, layer);
    }
}

void icon(QPainter& painter, double a) {
    const QColor red(kBrandRed);
    const QColor ink(kBrandInk);
    const QColor cream(kScreenCream);

    const double armSize = 18 * a;
    const double armWidth = 0.65 * armSize;
    paintMivoArm(painter, QRectF(-8 * a, 40 * a, armWidth, armSize));
    paintMivoArm(painter, QRectF(kIconWidth * a + 8 * a - armWidth, 40 * a, armWidth, armSize));

    const QRectF body(0, 0, kIconWidth * a, kIconHeight * a);
    softShadow(painter, body.translated(0, 4 * a), 3 * a, QColor(0, 0, 0, 107), 10 * a);
    borderedBox(painter, body, 3 * a, red, ink, 3 * a);

    const QRectF inner = body.adjusted(8 * a, 8 * a, -8 * a, -8 * a);
    const double slotHeight = 13 * a;
    const double gap = 9 * a;
    const QRectF screen(inner.left(), inner.top(), inner.width(),
                        inner.height() - gap - slotHeight);
    borderedBox(painter, screen, 2 * a, cream, ink, 2 * a);
    paintMivoFace(painter, screen.adjusted(2 * a, 2 * a, -2 * a, -2 * a));

    const double slotWidth = 26 * a;
    QPainterPath slot;
    slot.addRoundedRect(
        QRectF(inner.center().x() - slotWidth / 2, screen.bottom() + gap, slotWidth, slotHeight),
        3 * a, 3 * a);
    painter.fillPath(slot, cream);
}

void wordMark(QPainter& painter, QPointF baseline, double a) {
    const QFont font = wordMarkFont();
    const QFontMetricsF metrics(font);
    // Each run starts where the whole word would have it, so the runs keep the word's kerning.
    // The letters are filled as outlines, which scale exactly, where hinted glyphs would not.
    const auto run = [&](const QString& text, double x, QRgb colour) {
        QPainterPath path;
        path.addText(QPointF(x, 0), font, text);
        painter.fillPath(path, QColor(colour));
    };
    painter.save();
    painter.translate(baseline);
    painter.scale(a, a);
    run(kWordStart, 0, kBrandRed);
    run(kWord.mid(kWordStart.size()), metrics.horizontalAdvance(kWordStart), kWordCream);
    run(QStringLiteral("."), metrics.horizontalAdvance(kWord), kBrandRed);
    painter.restore();
}

} // namespace

void paintMivoFace(QPainter& painter, const QRectF& area) {
    const double w = area.width();
    const double h = area.height();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(area.topLeft());
    painter.setPen(Qt::NoPen);
    painter.setBrush(kFaceInk);
    painter.drawEllipse(QPointF(0.34 * w, 0.43 * h), 0.055 * w, 0.055 * w);
    painter.drawEllipse(QPointF(0.66 * w, 0.43 * h), 0.055 * w, 0.055 * w);
    painter.setBrush(kFaceCheek);
    painter.drawEllipse(QPointF(0.24 * w, 0.62 * h), 0.075 * w, 0.075 * w);
    painter.drawEllipse(QPointF(0.76 * w, 0.62 * h), 0.075 * w, 0.075 * w);
    QPainterPath smile(QPointF(0.39 * w, 0.6 * h));
    smile.quadTo(0.5 * w, 0.72 * h, 0.61 * w, 0.6 * h);
    painter.strokePath(smile, QPen(kFaceInk, 0.045 * w, Qt::SolidLine, Qt::RoundCap));
    painter.restore();
}

void paintMivoArm(QPainter& painter, const QRectF& box) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    borderedBox(painter, box, box.height(), QColor(kBrandRed), QColor(kBrandInk), 2);
    painter.restore();
}

double mivoBrandMarkOverhang(bool compact) {
    return kOverhang * scaleOf(compact);
}

QSizeF mivoBrandMarkSize(bool compact) {
    const double a = scaleOf(compact);
    return {2 * kOverhang * a + (kIconWidth + kGap) * a + wordMarkSize().width() * a,
            2 * kOverhang * a + rowHeight(a)};
}

void paintMivoBrandMark(QPainter& painter, bool compact) {
    const double a = scaleOf(compact);
    const double row = rowHeight(a);
    const QPointF iconTopLeft(kOverhang * a, kOverhang * a + (row - kIconHeight * a) / 2);

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);

    painter.save();
    const QPointF centre = iconTopLeft + QPointF(kIconWidth * a / 2, kIconHeight * a / 2);
    painter.translate(centre);
    painter.rotate(kIconTilt * 180 / std::numbers::pi);
    painter.translate(-kIconWidth * a / 2, -kIconHeight * a / 2);
    icon(painter, a);
    painter.restore();

    const QFontMetricsF metrics(wordMarkFont());
    const double textTop = kOverhang * a + (row - metrics.height() * a) / 2;
    wordMark(painter,
             QPointF(kOverhang * a + (kIconWidth + kGap) * a, textTop + metrics.ascent() * a), a);
    painter.restore();
}

void paintMivoDarkBackdrop(QPainter& painter, const QRectF& area) {
    painter.fillRect(area, QColor(kBackdropMiddle));
    QLinearGradient gradient(area.topLeft(), area.bottomRight());
    gradient.setColorAt(0, QColor(kBackdropTop));
    gradient.setColorAt(0.46, QColor(kBackdropMiddle));
    gradient.setColorAt(1, QColor(kBackdropBottom));
    painter.fillRect(area, gradient);
}

} // namespace mivo::shell
