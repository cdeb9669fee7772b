/*
 * Lays out the style cards in a clipped strip below an optional label, and turns the guest's
 * presses into scrolling or a choice. The block takes the mouse events itself, because its child
 * items accept no buttons; cardAt then finds the card under a tap. The viewport item clips, the
 * content item inside it moves, and the cards are children of the content, so one position scrolls
 * them together. Each change of inputs or size goes through build, which measures first, then
 * updates or replaces the cards, and clamps the scroll position last.
 */
#include "app/guest/stage/prompt_picker_block.h"

#include "app/editor/picture_cache.h"
#include "app/guest/stage/designed_values.h"
#include "app/guest/stage/picker_text.h"
#include "app/guest/stage/prompt_picker_card.h"
#include "app/guest/stage/stage_media.h"

#include <QGraphicsSceneMouseEvent>
#include <QPainter>
#include <QPen>
#include <algorithm>

namespace mivo::guest {
namespace {

const QColor kSelectedFallback = QColor::fromRgb(0x21, 0x96, 0xF3);
// Room for the cards' shadows inside the strip's clip.
constexpr double kShadowRoom = 16;

} // namespace

// The initialisers rely on the order of the members: inputs_ is filled before its picture cache is
// read, and viewport_ exists before it becomes the parent of content_.
PromptPickerBlock::PromptPickerBlock(PromptPickerInputs inputs, QSizeF size, QGraphicsItem* parent)
    : DesignedItem(size, parent), inputs_(std::move(inputs)),
      pictures_(inputs_.pictures ? *inputs_.pictures : editor::PictureCache::shared()),
      viewport_(new QGraphicsRectItem(this)), content_(new QGraphicsRectItem(viewport_)) {
    setObjectName(QStringLiteral("prompt-picker"));
    setAcceptedMouseButtons(Qt::LeftButton);
    // Without a pen the item's shape is exactly its rectangle, so the clip is not widened by half
    // a line.
    viewport_->setPen(QPen(Qt::NoPen));
    viewport_->setFlag(ItemClipsChildrenToShape, true);
    // Under the label the block paints, which the glow or shadows may reach.
    viewport_->setFlag(ItemStacksBehindParent, true);
    viewport_->setAcceptedMouseButtons(Qt::NoButton);
    content_->setPen(QPen(Qt::NoPen));
    content_->setFlag(ItemHasNoContents, true);
    content_->setAcceptedMouseButtons(Qt::NoButton);
    build();
}

PromptPickerBlock::~PromptPickerBlock() = default;

void PromptPickerBlock::setInputs(PromptPickerInputs inputs, QSizeF size) {
    inputs_ = std::move(inputs);
    setSize(size);
    build();
}

bool PromptPickerBlock::vertical() const {
    // Any other value, an empty one included, gives the horizontal strip.
    return inputs_.design.direction == QStringLiteral("vertical");
}

QRectF PromptPickerBlock::stripRect() const {
    return geometry_.strip.translated(0, labelHeight_);
}

void PromptPickerBlock::build() {
    labelHeight_ = pickerLabelHeight(inputs_.design.label);
    // The geometry knows nothing of the label: it gets only the height left below it, and
    // stripRect moves the result down by the label's height.
    const QSizeF area(size().width(), std::max(0.0, size().height() - labelHeight_));
    geometry_ =
        promptPickerGeometry(vertical(), area, int(inputs_.styles.size()), inputs_.design.spacing);
    // The clip reaches a little beyond the strip so that the cards' shadows show.
    const QRectF strip = stripRect();
    viewport_->setPos(strip.topLeft());
    // The extra room lies only across the scrolling direction. Along it the clip ends at the
    // strip, so cards scrolled out disappear there. The 16 units cover the 15 that a card's
    // bounding rectangle reaches below it.
    viewport_->setRect(
        vertical() ? QRectF(-kShadowRoom, 0, strip.width() + 2 * kShadowRoom, strip.height())
                   : QRectF(0, -kShadowRoom, strip.width(), strip.height() + 2 * kShadowRoom));

    // This form of std::equal also compares the lengths, so added, removed or reordered styles all
    // count as a change. If the ids match, the cards are kept and a new selection can move their
    // borders; new cards would show it at once.
    const bool sameStyles =
        std::equal(inputs_.styles.begin(), inputs_.styles.end(), cards_.begin(), cards_.end(),
                   [](const storage::PromptLibraryEntry& style, const PromptPickerCard* card) {
                       return card->styleId() == style.id;
                   });
    if (!sameStyles) {
        for (PromptPickerCard* card : cards_) {
            delete card;
        }
        cards_.clear();
    }
    const QColor selectedColour = screenHexColor(inputs_.design.selectedColor, kSelectedFallback);
    const double step =
        (vertical() ? geometry_.card.height() : geometry_.card.width()) + geometry_.gap;
    for (std::size_t i = 0; i < inputs_.styles.size(); ++i) {
        const storage::PromptLibraryEntry& style = inputs_.styles[i];
        // The callback holds its own copies of onSelect and the id, so it does not depend on
        // inputs_, which setInputs replaces.
        PromptPickerCardInputs card{style, style.id == inputs_.selectedId, selectedColour,
                                    [onSelect = inputs_.onSelect, id = style.id] {
                                        if (onSelect) {
                                            onSelect(id);
                                        }
                                    },
                                    inputs_.texts};
        if (sameStyles) {
            cards_[i]->setInputs(std::move(card));
            cards_[i]->resize(geometry_.card);
        } else {
            cards_.push_back(
                new PromptPickerCard(std::move(card), geometry_.card, content_, pictures_));
        }
        cards_[i]->setPos(vertical() ? QPointF(0, double(i) * step) : QPointF(double(i) * step, 0));
    }
    // Comes after the cards are in place, since maxScroll counts them. A position that is now too
    // far, after styles were dropped or the strip grew, is pulled back.
    scrollTo(position_);
    update();
}

double PromptPickerBlock::maxScroll() const {
    const auto n = double(cards_.size());
    if (n == 0) {
        return 0;
    }
    const QRectF strip = geometry_.strip;
    // There is one gap fewer than cards. Five cards 320 wide with gaps of 20 are 1680 long, so a
    // strip of 1000 scrolls up to 680.
    const double length = vertical() ? n * geometry_.card.height() + (n - 1) * geometry_.gap
                                     : n * geometry_.card.width() + (n - 1) * geometry_.gap;
    return std::max(0.0, length - (vertical() ? strip.height() : strip.width()));
}

void PromptPickerBlock::scrollTo(double position) {
    position_ = std::clamp(position, 0.0, maxScroll());
    content_->setPos(vertical() ? QPointF(0, -position_) : QPointF(-position_, 0));
}

PromptPickerCard* PromptPickerBlock::cardAt(QPointF blockPoint) const {
    // Cards scrolled out of view still have a place beyond the strip, even under the label, and
    // must not be tapped there.
    if (!stripRect().contains(blockPoint)) {
        return nullptr;
    }
    for (PromptPickerCard* card : cards_) {
        // The base rectangle is the card alone. The card's own override includes the shadow, which
        // would take taps in the gap.
        if (card->DesignedItem::boundingRect().contains(card->mapFromItem(this, blockPoint))) {
            return card;
        }
    }
    return nullptr;
}

void PromptPickerBlock::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
    painter->setRenderHint(QPainter::Antialiasing);
    paintPickerLabel(*painter, inputs_.design.label, size().width());
}

void PromptPickerBlock::mousePressEvent(QGraphicsSceneMouseEvent* event) {
    drag_.press(event->pos(), position_);
    // Accepting the press makes this item the mouse grabber, so the moves and the release that
    // follow come here as well.
    event->accept();
}

void PromptPickerBlock::mouseMoveEvent(QGraphicsSceneMouseEvent* event) {
    if (const std::optional<double> wanted = drag_.move(event->pos(), vertical())) {
        scrollTo(*wanted);
    }
}

void PromptPickerBlock::mouseReleaseEvent(QGraphicsSceneMouseEvent* event) {
    if (!drag_.release()) {
        return;
    }
    // A tap in a gap or outside the strip finds no card and chooses nothing.
    if (PromptPickerCard* card = cardAt(event->pos())) {
        card->tap();
    }
}

DesignedContent PromptPickerBlock::content(PromptPickerInputs inputs) {
    return keptBlock<PromptPickerBlock>(std::move(inputs), QStringLiteral("guest-prompt-picker"));
}

} // namespace mivo::guest
