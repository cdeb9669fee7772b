/*
 * Lays the filter tiles along one axis on content_, an invisible item whose position is the scroll
 * offset, while the strip itself stays put and clips them to its box. The constructor, setInputs
 * and setSize all end in rebuild, which works out the metrics, keeps or replaces the tiles, places
 * them and clamps the offset. A press stores its point and the current offset, a move beyond the
 * drag distance scrolls from there, and a release without a drag reports the tile under it.
 */
#include "app/editor/filter_strip.h"

#include "app/editor/filter_strip_tile.h"
#include "app/editor/hex_color.h"
#include "app/l10n/localizations.h"

#include <QApplication>
#include <QGraphicsSceneMouseEvent>
#include <QPainterPath>
#include <QPen>
#include <algorithm>

namespace mivo::editor {
namespace {

const QColor kFallbackSelection = QColor::fromRgb(0x25, 0x63, 0xEB);
const QColor kFallbackText = QColor(Qt::white);

const l10n::EditorLocalizations& textsOf(const FilterStripInputs& inputs) {
    return inputs.texts ? *inputs.texts : l10n::editorStrings(nullptr);
}

} // namespace

FilterStrip::FilterStrip(FilterStripInputs inputs, QSizeF size, QGraphicsItem* parent)
    : QGraphicsObject(parent), inputs_(std::move(inputs)), size_(size),
      content_(new QGraphicsRectItem(this)) {
    setObjectName(QStringLiteral("filter-strip"));
    setFlag(ItemClipsChildrenToShape, true);
    content_->setPen(QPen(Qt::NoPen));
    content_->setFlag(ItemHasNoContents, true);
    rebuild();
}

FilterStrip::~FilterStrip() = default;

void FilterStrip::setInputs(FilterStripInputs inputs) {
    inputs_ = std::move(inputs);
    rebuild();
}

void FilterStrip::setSize(QSizeF size) {
    if (size != size_) {
        // Must come before size_ changes, since the scene still needs the old bounding rectangle
        // to update its index.
        prepareGeometryChange();
        size_ = size;
        rebuild();
    }
}

// Negative spacing counts as none, so tiles never overlap.
double FilterStrip::gap() const {
    return std::max(0.0, inputs_.design.spacing * inputs_.scale);
}

double FilterStrip::contentLength() const {
    const auto count = double(tiles_.size());
    return count * metrics_.tileLength() + std::max(0.0, count - 1) * gap();
}

// Three tiles of 210 with gaps of 10 are 650 long, so a box of 500 scrolls by up to 150. Tiles
// that fit give 0.
double FilterStrip::maxOffset() const {
    const double box = metrics_.vertical ? size_.height() : size_.width();
    return std::max(0.0, contentLength() - box);
}

void FilterStrip::rebuild() {
    metrics_ = FilterStripMetrics::forBox(inputs_.design.direction, size_);
    const std::vector<design::PhotoFilter> filters = inputs_.design.filters();
    // Same ids in the same order, with equal counts. The tiles are then updated in place, which
    // lets a frame's fade run on; otherwise all are made anew.
    const bool sameFilters =
        std::equal(filters.begin(), filters.end(), tiles_.begin(), tiles_.end(),
                   [](const design::PhotoFilter& filter, const FilterStripTile* tile) {
                       return tile->filter().id == filter.id;
                   });
    if (!sameFilters) {
        for (FilterStripTile* tile : tiles_) {
            delete tile;
        }
        tiles_.clear();
    }
    const QColor selection = hexColor(inputs_.design.selectedColor, kFallbackSelection);
    const QColor text = hexColor(inputs_.design.textColor, kFallbackText);
    const bool button = bool(inputs_.onChoice);
    double along = 0;
    for (std::size_t i = 0; i < filters.size(); ++i) {
        const design::PhotoFilter& filter = filters[i];
        const bool selected = filter.id == inputs_.selectedId;
        FilterStripTileLook look{metrics_, selection,
                                 text,     filter.label(textsOf(inputs_)),
                                 selected, selected && inputs_.busy,
                                 button};
        if (sameFilters) {
            tiles_[i]->setLook(std::move(look));
            tiles_[i]->setSample(inputs_.sample);
        } else {
            tiles_.push_back(
                new FilterStripTile(filter, inputs_.sample, std::move(look), content_));
        }
        tiles_[i]->setPos(metrics_.vertical ? QPointF(0, along) : QPointF(along, 0));
        along += metrics_.tileLength() + gap();
    }
    // A preview accepts no button, so presses go to whatever lies beneath it.
    setAcceptedMouseButtons(button ? Qt::LeftButton : Qt::NoButton);
    // Done after the tiles are in place because the limit depends on their number and length. A
    // kept offset may now be too large and is clamped; a preview returns to the start.
    scrollTo(button ? offset_ : 0);
    update();
}

void FilterStrip::scrollTo(double offset) {
    offset_ = std::clamp(offset, 0.0, maxOffset());
    content_->setPos(metrics_.vertical ? QPointF(0, -offset_) : QPointF(-offset_, 0));
}

// The point is mapped into each tile, so scrolling is accounted for. A tile's label counts as part
// of it, and a point in a gap gives null.
FilterStripTile* FilterStrip::tileAt(QPointF stripPoint) const {
    for (FilterStripTile* tile : tiles_) {
        if (tile->boundingRect().contains(tile->mapFromItem(this, stripPoint))) {
            return tile;
        }
    }
    return nullptr;
}

QRectF FilterStrip::boundingRect() const {
    return QRectF(QPointF(0, 0), size_);
}

QPainterPath FilterStrip::shape() const {
    QPainterPath path;
    path.addRect(boundingRect());
    return path;
}

void FilterStrip::paint(QPainter*, const QStyleOptionGraphicsItem*, QWidget*) {}

void FilterStrip::mousePressEvent(QGraphicsSceneMouseEvent* event) {
    if (!inputs_.onChoice) {
        event->ignore();
        return;
    }
    pressAt_ = event->pos();
    offsetAtPress_ = offset_;
    dragging_ = false;
    event->accept();
}

void FilterStrip::mouseMoveEvent(QGraphicsSceneMouseEvent* event) {
    const QPointF moved = event->pos() - pressAt_;
    if (!dragging_ && moved.manhattanLength() < QApplication::startDragDistance()) {
        return;
    }
    dragging_ = true;
    // Measured from the press and not from the previous move, so clamping at an end builds up no
    // error. Pressed at y 450 with offset 0, a move to 150 gives 0 - (-300) = 300.
    scrollTo(offsetAtPress_ - (metrics_.vertical ? moved.y() : moved.x()));
}

void FilterStrip::mouseReleaseEvent(QGraphicsSceneMouseEvent* event) {
    if (dragging_ || !inputs_.onChoice) {
        dragging_ = false;
        return;
    }
    const FilterStripTile* tile = tileAt(event->pos());
    // A tap must start and end on the same tile; a release in a gap or on a neighbour chooses
    // nothing.
    if (!tile || tileAt(pressAt_) != tile) {
        return;
    }
    // Queued: the caller may rebuild its stage, this strip included, on the choice.
    QMetaObject::invokeMethod(
        this, [choose = inputs_.onChoice, filter = tile->filter()] { choose(filter); },
        Qt::QueuedConnection);
}

} // namespace mivo::editor
