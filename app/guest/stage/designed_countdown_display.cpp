/*
 * Draws a large value with an optional smaller hint under it as one centred block. Each paint
 * measures both texts at their full size, adds them up to a column and derives a single scale for
 * it, so value and hint keep their proportion when the box is small. The measuring and the fonts
 * come from the shared painting helpers.
 */
#include "app/guest/stage/designed_countdown_display.h"

#include "app/guest/stage/designed_painting.h"

#include <QPainter>
#include <algorithm>

namespace mivo::guest {
namespace {

constexpr double kMargin = 24;
constexpr double kHintGap = 8;
constexpr double kHintShare = 0.16;
constexpr double kHintMinimum = 18;
constexpr int kHintWeight = 700;

} // namespace

DesignedCountdownDisplay::DesignedCountdownDisplay(DesignedCountdownInputs inputs, QSizeF size,
                                                   QGraphicsItem* parent)
    : DesignedItem(size, parent), inputs_(std::move(inputs)) {
    setObjectName(QStringLiteral("countdown-display"));
}

DesignedContent DesignedCountdownDisplay::content(DesignedCountdownInputs inputs) {
    // The factory keeps its own inputs and copies them into each item, so it can be called again
    // for a later build.
    return [inputs = std::move(inputs)](QSizeF size, StageMedia&) {
        return std::make_unique<DesignedCountdownDisplay>(inputs, size);
    };
}

// A value of 200 units gives a hint of 32; one of 100 would give 16 and is raised to 18.
std::optional<double> DesignedCountdownDisplay::hintSize(const QString& hint, double fontSize) {
    if (hint.isEmpty()) {
        return std::nullopt;
    }
    return std::max(fontSize * kHintShare, kHintMinimum);
}

void DesignedCountdownDisplay::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
    const design::ScreenTextStyle& style = inputs_.style;
    const QRectF box = boundingRect();
    paintRoundedArea(*painter, box, screenHexColor(style.backgroundColor, Qt::black),
                     style.backgroundOpacity, style.borderRadius);
    const QColor colour = screenHexColor(style.textColor, Qt::white);
    const QFont valueFont = designedFont(style.fontSize, fontWeight(style.fontWeight));
    const QSizeF value = unwrappedTextSize(inputs_.value, valueFont);
    const std::optional<double> hintPixels = hintSize(inputs_.hint, style.fontSize);
    // The fallback size only keeps the font valid when there is no hint; nothing is then measured
    // or drawn with it.
    const QFont hintFont = designedFont(hintPixels.value_or(kHintMinimum), kHintWeight);
    const QSizeF hint = hintPixels ? unwrappedTextSize(inputs_.hint, hintFont) : QSizeF();
    // A value of 300 by 120 over a hint of 400 by 30 makes a column of 400 by 158, the gap of 8
    // included.
    const QSizeF column(std::max(value.width(), hint.width()),
                        value.height() + (hintPixels ? kHintGap + hint.height() : 0));
    const QRectF inner = box.adjusted(kMargin, kMargin, -kMargin, -kMargin);
    // Written as "not greater than zero" so that NaN is turned away too. An empty column must stop
    // here as well, because its sides are divisors below.
    if (!(inner.width() > 0) || !(inner.height() > 0) || column.isEmpty()) {
        return;
    }
    // That column in an inner box of 200 by 200 gets the smaller of 0.5 and about 1.27, so 0.5;
    // the 1.0 keeps small texts from growing.
    const double scale =
        std::min({1.0, inner.width() / column.width(), inner.height() / column.height()});
    painter->save();
    painter->setRenderHint(QPainter::TextAntialiasing, true);
    // Painter transforms act on the drawing in reverse order: the column is first centred on the
    // origin, then scaled, then moved to the middle of the box.
    painter->translate(inner.center());
    painter->scale(scale, scale);
    painter->translate(-column.width() / 2, -column.height() / 2);
    painter->setPen(colour);
    painter->setFont(valueFont);
    painter->drawText(QRectF(QPointF(0, 0), QSizeF(column.width(), value.height())),
                      Qt::AlignCenter, inputs_.value);
    if (hintPixels) {
        painter->setFont(hintFont);
        painter->drawText(
            QRectF(QPointF(0, value.height() + kHintGap), QSizeF(column.width(), hint.height())),
            Qt::AlignCenter, inputs_.hint);
    }
    painter->restore();
}

} // namespace mivo::guest
