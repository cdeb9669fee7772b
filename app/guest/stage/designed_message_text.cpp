/*
 * Draws a wrapped message on a rounded dark area whose look is fixed by the constants here. The
 * factory from content() holds the text and makes a new item for each size it is called with.
 */
#include "app/guest/stage/designed_message_text.h"

#include "app/guest/stage/designed_painting.h"

#include <QPainter>

namespace mivo::guest {
namespace {

constexpr double kOpacity = 0.62;
constexpr double kRadius = 8;
constexpr double kMessageMargin = 12;
constexpr double kFontSize = 24;
constexpr int kWeight = 700;

} // namespace

DesignedMessageText::DesignedMessageText(QString text, QSizeF size, QGraphicsItem* parent)
    : DesignedItem(size, parent), text_(std::move(text)) {}

DesignedContent DesignedMessageText::content(QString text) {
    return [text = std::move(text)](QSizeF size, StageMedia&) {
        return std::make_unique<DesignedMessageText>(text, size);
    };
}

void DesignedMessageText::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
    const QRectF box = boundingRect();
    // The opacity applies to this area only; the text on top stays fully white.
    paintRoundedArea(*painter, box, Qt::black, kOpacity, kRadius);
    painter->save();
    painter->setRenderHint(QPainter::TextAntialiasing, true);
    painter->setFont(designedFont(kFontSize, kWeight));
    painter->setPen(Qt::white);
    // A box of 400 by 100 leaves 376 by 76 for the text, which wraps at that width and keeps its
    // font size.
    painter->drawText(
        box.adjusted(kMessageMargin, kMessageMargin, -kMessageMargin, -kMessageMargin),
        Qt::AlignCenter | Qt::TextWordWrap, text_);
    painter->restore();
}

} // namespace mivo::guest
