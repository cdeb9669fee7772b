/*
 * Paints a one-line alert as a rounded red box with a warning sign and a shadow. A single
 * measurement, boxSize, feeds both the size the widget asks for and the box it draws, so the two
 * stay in step. No size is stored: a new text is measured afresh whenever a size is needed. If the
 * widget gets less width than it asked for, the box shrinks and the text is cut with an ellipsis.
 */
#include "app/guest/stage/printer_alert_banner.h"

#include "app/shell/theme.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

namespace mivo::guest {
namespace {

constexpr double kRadius = 10;
constexpr int kPaddingX = 20;
constexpr int kPaddingY = 12;
constexpr int kIconSide = 24;
constexpr int kIconGap = 12;
constexpr int kTextPixels = 18;
// Eliding measures a little wider than the advance; without it a text that fits is cut.
constexpr int kTextSlack = 4;
// Room for the shadow under and around the box.
constexpr int kShadow = 8;
constexpr int kShadowDrop = 3;

QFont bannerFont() {
    return shell::themeFont(kTextPixels, QFont::Bold);
}

// A rounded triangle outline with an exclamation mark, in the colour.
void paintWarningSign(QPainter& painter, const QRectF& box, const QColor& colour) {
    // Lengths are fractions of the width alone, so the box should be square. The painter's pen and
    // brush stay changed afterwards, which is why paintEvent sets its pen again before the text.
    const double w = box.width();
    const double stroke = w * 0.09;
    QPainterPath triangle;
    triangle.moveTo(box.left() + w / 2, box.top() + w * 0.08);
    triangle.lineTo(box.right() - w * 0.04, box.bottom() - w * 0.1);
    triangle.lineTo(box.left() + w * 0.04, box.bottom() - w * 0.1);
    triangle.closeSubpath();
    QPen pen(colour, stroke);
    pen.setJoinStyle(Qt::RoundJoin);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(triangle);
    const double x = box.left() + w / 2;
    painter.drawLine(QPointF(x, box.top() + w * 0.38), QPointF(x, box.top() + w * 0.6));
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawEllipse(QPointF(x, box.top() + w * 0.74), stroke * 0.65, stroke * 0.65);
}

} // namespace

PrinterAlertBanner::PrinterAlertBanner(QString text, QWidget* parent)
    : QWidget(parent), text_(std::move(text)) {
    setObjectName(QStringLiteral("printer-alert-banner"));
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void PrinterAlertBanner::setText(QString text) {
    text_ = std::move(text);
    // The wanted width follows the text, so a layout has to be told to ask for sizeHint again; a
    // repaint alone would keep the old size.
    updateGeometry();
    update();
}

QSize PrinterAlertBanner::boxSize() const {
    const QFontMetrics metrics(bannerFont(), this);
    // A text 100 wide gives 20 + 24 + 12 + 100 + 4 + 20 = 180. The height follows the taller of
    // the icon and the font, so neither touches the padding.
    return {kPaddingX + kIconSide + kIconGap + metrics.horizontalAdvance(text_) + kTextSlack +
                kPaddingX,
            std::max(kIconSide, metrics.height()) + 2 * kPaddingY};
}

QSize PrinterAlertBanner::sizeHint() const {
    return boxSize() + QSize(2 * kShadow, 2 * kShadow);
}

QRect PrinterAlertBanner::boxRect() const {
    const QSize wanted = boxSize();
    // At the hinted width the box gets all it wants; a narrower widget shrinks it, never below
    // zero. The height is not reduced.
    const int width = std::min(wanted.width(), std::max(0, this->width() - 2 * kShadow));
    // The top is 8 - 3 = 5: the largest shadow ring, moved down by 3 and grown by 8, then starts
    // at 0 and ends exactly at the hinted height.
    return {(this->width() - width) / 2, kShadow - kShadowDrop, width, wanted.height()};
}

void PrinterAlertBanner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QRectF box(boxRect());
    // A soft shadow: growing, fading rings under the box, a little below it.
    painter.setPen(Qt::NoPen);
    // The rings overlap, so their faint alpha adds up: the outermost edge is covered once, the
    // area next to the box eight times.
    for (int ring = kShadow; ring > 0; --ring) {
        painter.setBrush(QColor(0, 0, 0, 6));
        const QRectF shade = box.translated(0, kShadowDrop).adjusted(-ring, -ring, ring, ring);
        painter.drawRoundedRect(shade, kRadius + ring, kRadius + ring);
    }
    painter.setBrush(QColor(kRed));
    painter.drawRoundedRect(box, kRadius, kRadius);

    const QRectF inner = box.adjusted(kPaddingX, kPaddingY, -kPaddingX, -kPaddingY);
    const QRectF icon(inner.left(), inner.center().y() - kIconSide / 2.0, kIconSide, kIconSide);
    paintWarningSign(painter, icon, Qt::white);
    const QRectF textArea = inner.adjusted(kIconSide + kIconGap, 0, 0, 0);
    painter.setFont(bannerFont());
    painter.setPen(Qt::white);
    // Measured with the font that is drawn. In a box of full width the text has its advance plus
    // the slack, so it stays whole.
    const QString shown =
        QFontMetrics(bannerFont()).elidedText(text_, Qt::ElideRight, int(textArea.width()));
    painter.drawText(textArea, Qt::AlignCenter | Qt::TextSingleLine, shown);
}

} // namespace mivo::guest
