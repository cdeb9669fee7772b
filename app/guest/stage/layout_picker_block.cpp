/*
 * Lays out the guest's print layouts as tiles, draws the label above them and turns presses, drags
 * and arrow clicks into a selection or a scroll. Construction and each new set of inputs run
 * build(), which first settles the tile area and geometry, then matches the tiles, fade and arrows
 * to them and ends in scrollTo(). Tiles hang under content_, which moves inside the clipping
 * viewport_. position_ passes through scrollTo(), which may wrap it by a whole cycle; the step
 * animation and the drag read it back and shift their own numbers to match.
 */
#include "app/guest/stage/layout_picker_block.h"

#include "app/guest/stage/designed_values.h"
#include "app/guest/stage/layout_picker_tile.h"
#include "app/guest/stage/picker_text.h"
#include "app/guest/stage/stage_media.h"

#include <QGraphicsOpacityEffect>
#include <QGraphicsSceneMouseEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QStringList>
#include <algorithm>
#include <cmath>

namespace mivo::guest {
namespace {

const QColor kSelectedFallback = QColor::fromRgb(0x25, 0x63, 0xEB);
const QColor kNameFallback = QColor(Qt::white);
constexpr int kStepMs = 260;
// The carousel fades to transparent over this share of its width at either end.
constexpr double kFadeShare = 0.06;
constexpr double kArrowSize = 56;
constexpr double kArrowInset = 8;
const QColor kArrowFill = QColor(0, 0, 0, 140);

bool isVertical(const design::LayoutPickerDesign& design) {
    return design.direction == QStringLiteral("vertical");
}

// The order counts: "classic,duo" and "duo,classic" differ, so build() takes a mere reordering as
// a new offer and centres the carousel again.
QString joinedIds(const std::vector<design::NamedPrintLayout>& layouts) {
    QStringList ids;
    for (const design::NamedPrintLayout& layout : layouts) {
        ids << layout.id();
    }
    return ids.join(u',');
}

std::vector<double> aspectRatios(const std::vector<design::NamedPrintLayout>& layouts) {
    std::vector<double> ratios;
    for (const design::NamedPrintLayout& layout : layouts) {
        // A page without a positive height counts as square, which avoids a division by zero.
        const double height = layout.layout().height();
        ratios.push_back(height > 0 ? layout.layout().width() / height : 1);
    }
    return ratios;
}

// The standard ease-out: quick at first, settling at the end.
QEasingCurve easeOut() {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
    return curve;
}

} // namespace

// A round, see-through dark button with a white chevron pointing its way.
class LayoutPickerBlock::Arrow final : public QGraphicsObject {
  public:
    Arrow(int direction, LayoutPickerBlock* block) : QGraphicsObject(block), direction_(direction) {
        setObjectName(direction < 0 ? QStringLiteral("layout-arrow-left")
                                    : QStringLiteral("layout-arrow-right"));
        setAcceptedMouseButtons(Qt::LeftButton);
        setZValue(2);
    }

    QRectF boundingRect() const override { return {0, 0, kArrowSize, kArrowSize}; }

    void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) override {
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(kArrowFill);
        painter->drawEllipse(boundingRect());
        QPen pen(Qt::white, kArrowSize / 12, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        painter->setPen(pen);
        painter->setBrush(Qt::NoBrush);
        // With a size of 56 the centre is 28 and the arm 8. To the right the tip lies at x 32 and
        // the tails at x 24, y 20 and 36; a direction of -1 mirrors this.
        const double c = kArrowSize / 2;
        const double arm = kArrowSize / 7;
        const double tip = c + direction_ * arm / 2;
        QPainterPath chevron;
        chevron.moveTo(tip - direction_ * arm, c - arm);
        chevron.lineTo(tip, c);
        chevron.lineTo(tip - direction_ * arm, c + arm);
        painter->drawPath(chevron);
    }

  protected:
    // Accepting the press makes the arrow the mouse grabber, so the release comes here and the
    // block underneath starts no drag.
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override {
        if (boundingRect().contains(event->pos())) {
            static_cast<LayoutPickerBlock*>(parentObject())->step(direction_);
        }
    }

  private:
    int direction_;
};

LayoutPickerBlock::LayoutPickerBlock(LayoutPickerInputs inputs, QSizeF size, QGraphicsItem* parent)
    : DesignedItem(size, parent), inputs_(std::move(inputs)),
      viewport_(new QGraphicsRectItem(this)), content_(new QGraphicsRectItem(viewport_)) {
    setObjectName(QStringLiteral("layout-picker"));
    setAcceptedMouseButtons(Qt::LeftButton);
    viewport_->setPen(QPen(Qt::NoPen));
    viewport_->setFlag(ItemClipsChildrenToShape, true);
    // Under the label the block paints, which the glow or shadows may reach.
    viewport_->setFlag(ItemStacksBehindParent, true);
    viewport_->setAcceptedMouseButtons(Qt::NoButton);
    content_->setPen(QPen(Qt::NoPen));
    content_->setFlag(ItemHasNoContents, true);
    content_->setAcceptedMouseButtons(Qt::NoButton);
    stepMove_.setDuration(kStepMs);
    stepMove_.setEasingCurve(easeOut());
    // Runs over a share from 0 to 1 instead of over positions, so that both ends of the step can
    // be shifted while it is under way.
    stepMove_.setStartValue(0.0);
    stepMove_.setEndValue(1.0);
    connect(&stepMove_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        const double wanted = stepFrom_ + (stepTo_ - stepFrom_) * value.toDouble();
        scrollTo(wanted);
        // A wrap moved the view by one cycle; the step goes on from there.
        const double moved = position_ - wanted;
        // With a cycle of 1410, a step from 1410 back to 940 may want 1400, which scrollTo() turns
        // into 2810. Both ends then move by 1410, to 2820 and 2350, and the motion goes on without
        // a jump.
        stepFrom_ += moved;
        stepTo_ += moved;
    });
    build();
}

LayoutPickerBlock::~LayoutPickerBlock() = default;

void LayoutPickerBlock::setInputs(LayoutPickerInputs inputs, QSizeF size) {
    inputs_ = std::move(inputs);
    setSize(size);
    build();
}

void LayoutPickerBlock::build() {
    const std::vector<design::NamedPrintLayout> layouts = inputs_.layouts.guestLayouts();
    const QString ids = joinedIds(layouts);
    if (ids != offeredIds_) {
        // Other layouts on offer: the next carousel is centred on the selected one again.
        offeredIds_ = ids;
        centred_ = false;
    }
    const double label = pickerLabelHeight(inputs_.design.label);
    tileArea_ = QRectF(0, label, size().width(), std::max(0.0, size().height() - label));
    geometry_ = layoutPickerGeometry(isVertical(inputs_.design), tileArea_.size(),
                                     aspectRatios(layouts), inputs_.design.spacing);
    const bool carousel = geometry_.carousel();
    // The clip leaves room for the selected tile's glow; a carousel ends at the box's sides.
    const double glow = LayoutPickerTile::glowReach();
    const double side = carousel ? 0 : glow;
    // The rectangle grows outwards around a fixed origin: (0, 0) in viewport_ stays the top left
    // corner of the tile area, which the tile positions and shownTile() rely on.
    viewport_->setRect(
        QRectF(-side, -glow, tileArea_.width() + 2 * side, tileArea_.height() + 2 * glow));
    viewport_->setPos(tileArea_.topLeft());
    buildTiles(layouts);

    setFade(carousel);
    if (carousel && !left_) {
        left_ = new Arrow(-1, this);
        right_ = new Arrow(1, this);
    } else if (!carousel && left_) {
        delete left_;
        delete right_;
        left_ = right_ = nullptr;
    }
    if (left_) {
        const double y = tileArea_.top() + (tileArea_.height() - kArrowSize) / 2;
        left_->setPos(kArrowInset, y);
        right_->setPos(size().width() - kArrowInset - kArrowSize, y);
    }
    if (!carousel) {
        stepMove_.stop();
        // Forgetting the centring here means that a picker which turns from a carousel into a row
        // and back, for example through a new size, is centred afresh even with the same layouts.
        centred_ = false;
        position_ = 0;
    } else if (!centred_) {
        // The selected tile is centred in the middle copy now: the box and the tiles are known
        // at build, so there is no frame to wait for.
        centred_ = true;
        // A selectedId that is not among the offered layouts centres the first tile.
        const auto selected = std::find_if(layouts.begin(), layouts.end(), [&](const auto& l) {
            return l.id() == inputs_.selectedId;
        });
        const auto index = selected == layouts.end() ? 0 : std::size_t(selected - layouts.begin());
        stepMove_.stop();
        position_ = carouselCentringTarget(geometry_, index, tileArea_.width());
    }
    // Runs even when nothing was centred: a kept position has to be fitted to the new cycle and
    // box width.
    scrollTo(position_);
    update();
}

// Needs geometry_ computed from the same layouts. With no layouts the count is 0, so the loop body
// with its k % n is never reached.
void LayoutPickerBlock::buildTiles(const std::vector<design::NamedPrintLayout>& layouts) {
    const std::size_t n = layouts.size();
    const std::size_t count = geometry_.carousel() ? 3 * n : n;
    if (tiles_.size() != count) {
        for (LayoutPickerTile* tile : tiles_) {
            delete tile;
        }
        tiles_.clear();
    }
    const QColor selectedColour = screenHexColor(inputs_.design.selectedColor, kSelectedFallback);
    const QColor nameColour = screenHexColor(inputs_.design.nameColor, kNameFallback);
    for (std::size_t k = 0; k < count; ++k) {
        const design::NamedPrintLayout& layout = layouts[k % n];
        const QRectF box = geometry_.tiles[k % n];
        // The callback holds its own copies of the action and the id, since layout refers to a
        // vector local to build() and inputs_ may be replaced while the tile lives on.
        LayoutPickerTileInputs tile{layout,
                                    inputs_.priceFor ? inputs_.priceFor(layout) : std::nullopt,
                                    layout.id() == inputs_.selectedId,
                                    selectedColour,
                                    nameColour,
                                    [onSelect = inputs_.onSelect, id = layout.id()] {
                                        if (onSelect) {
                                            onSelect(id);
                                        }
                                    },
                                    inputs_.localeName};
        // A tile of another layout at this place starts afresh rather than animating.
        if (k < tiles_.size() && tiles_[k]->layoutId() != layout.id()) {
            delete tiles_[k];
            tiles_[k] =
                new LayoutPickerTile(std::move(tile), box.size(), content_, inputs_.pictures);
        } else if (k < tiles_.size()) {
            tiles_[k]->setInputs(std::move(tile));
            tiles_[k]->resize(box.size());
        } else {
            tiles_.push_back(
                new LayoutPickerTile(std::move(tile), box.size(), content_, inputs_.pictures));
        }
        // The division is on whole numbers and gives the copy: with 3 layouts and a cycle of 1410,
        // tile 7 is layout 1 in copy 2, moved right by 2820. In a row or column it is 0.
        const double copy = double(k / n) * geometry_.cycle;
        tiles_[k]->setPos(box.topLeft() + QPointF(copy, 0));
    }
}

void LayoutPickerBlock::setFade(bool on) {
    if (!on) {
        viewport_->setGraphicsEffect(nullptr);
        return;
    }
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(viewport_->graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect;
        viewport_->setGraphicsEffect(effect);
    }
    const double width = tileArea_.width();
    // A carousel's viewport_ has no side margin, so 0 to width spans it exactly. At a width of
    // 1200 the fade takes 72 units at each end.
    QLinearGradient fade(QPointF(0, 0), QPointF(width, 0));
    fade.setColorAt(0, Qt::transparent);
    fade.setColorAt(kFadeShare, Qt::black);
    fade.setColorAt(1 - kFadeShare, Qt::black);
    fade.setColorAt(1, Qt::transparent);
    // The effect starts at an opacity of 0.7 by default, which would leave the whole strip
    // see-through.
    effect->setOpacity(1);
    effect->setOpacityMask(QBrush(fade));
}

void LayoutPickerBlock::scrollTo(double position) {
    if (!geometry_.carousel()) {
        position_ = 0;
    } else {
        const double clamped = std::clamp(position, 0.0, geometry_.maxScroll(tileArea_.width()));
        position_ = wrapCarouselPosition(clamped, geometry_.cycle);
    }
    placeContent();
}

void LayoutPickerBlock::placeContent() {
    content_->setPos(-position_, 0);
}

// The target is worked out from the current position, even in the middle of a step. Going from
// 1880 to 2350 with a cycle of 1410 and tiles 470 apart, a second press at 2000 aims at 2350
// again.
void LayoutPickerBlock::step(int direction) {
    const std::optional<double> target = carouselStepTarget(geometry_, position_, direction);
    if (!target) {
        return;
    }
    stepMove_.stop();
    // Both ends are set before start(), as the valueChanged handler reads them.
    stepFrom_ = position_;
    stepTo_ = *target;
    stepMove_.start();
}

// In a carousel three tiles carry the same id; the one in view nearest the middle wins, and on a
// tie the earlier one.
LayoutPickerTile* LayoutPickerBlock::shownTile(const QString& layoutId) const {
    LayoutPickerTile* best = nullptr;
    double bestDistance = 0;
    const QRectF box(QPointF(0, 0), tileArea_.size());
    const QPointF middle = box.center();
    for (LayoutPickerTile* tile : tiles_) {
        if (tile->layoutId() != layoutId) {
            continue;
        }
        const QRectF shown = tile->mapRectToItem(viewport_, tile->DesignedItem::boundingRect());
        if (!box.intersects(shown)) {
            continue;
        }
        const double distance = std::abs(shown.center().x() - middle.x());
        if (!best || distance < bestDistance) {
            best = tile;
            bestDistance = distance;
        }
    }
    return best;
}

QGraphicsObject* LayoutPickerBlock::arrow(int direction) const {
    return direction < 0 ? static_cast<QGraphicsObject*>(left_) : right_;
}

LayoutPickerTile* LayoutPickerBlock::tileAt(QPointF blockPoint) const {
    // The area is checked first because a carousel's tiles go on beyond the clip, where they
    // cannot be seen and must not be tapped.
    if (!tileArea_.contains(blockPoint)) {
        return nullptr;
    }
    for (LayoutPickerTile* tile : tiles_) {
        if (tile->DesignedItem::boundingRect().contains(tile->mapFromItem(this, blockPoint))) {
            return tile;
        }
    }
    return nullptr;
}

QRectF LayoutPickerBlock::boundingRect() const {
    return DesignedItem::boundingRect();
}

void LayoutPickerBlock::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
    painter->setRenderHint(QPainter::Antialiasing);
    paintPickerLabel(*painter, inputs_.design.label, size().width());
}

void LayoutPickerBlock::mousePressEvent(QGraphicsSceneMouseEvent* event) {
    drag_.press(event->pos(), position_);
    event->accept();
}

void LayoutPickerBlock::mouseMoveEvent(QGraphicsSceneMouseEvent* event) {
    // drag_ hears of the movement even in a row or column, where nothing scrolls, because
    // release() has to decide there too whether this was a tap.
    const std::optional<double> wanted = drag_.move(event->pos(), false);
    if (!wanted || !geometry_.carousel()) {
        return;
    }
    stepMove_.stop();
    scrollTo(*wanted);
    // After a wrap the drag must count from the new place: a wanted 1400 that became 2810 shifts
    // it by 1410. Without this the next movement would ask for the old place again.
    drag_.shift(position_ - *wanted);
}

void LayoutPickerBlock::mouseReleaseEvent(QGraphicsSceneMouseEvent* event) {
    if (!drag_.release()) {
        return;
    }
    if (LayoutPickerTile* tile = tileAt(event->pos())) {
        tile->tap();
    }
}

DesignedContent LayoutPickerBlock::content(LayoutPickerInputs inputs) {
    // Kept across rebuilds: the carousel keeps its position and is centred once per set of
    // offered layouts, and the tiles move their frames on a new selection.
    return keptBlock<LayoutPickerBlock>(std::move(inputs), QStringLiteral("guest-layout-picker"));
}

} // namespace mivo::guest
