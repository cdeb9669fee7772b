/*
 * Shows the host's items on a white canvas scaled into the widget and passes pointer actions back
 * through the host's callbacks. setInputs reconciles the boxes and the background with the new
 * value, stores it in inputs_ and calls fit, which computes the scale and lays out background,
 * items, group frame and guides; a resize runs fit alone. The gestures hold a pointer to inputs_,
 * so that member is replaced in place. A callback may lead straight back into setInputs, so the
 * code here that calls the host does not rely on the old inputs afterwards.
 */
#include "app/editor/canvas_editor.h"

#include "app/editor/canvas_geometry.h"
#include "app/editor/canvas_item_box.h"
#include "app/editor/canvas_overlays.h"
#include "app/editor/canvas_pointer_drag.h"
#include "app/shell/theme.h"

#include <QGraphicsScene>
#include <QPainter>
#include <QSet>
#include <algorithm>
#include <numeric>

namespace mivo::editor {
namespace {

// The canvas's drop shadow, in screen pixels.
constexpr int kShadowAlpha = 0x22;
constexpr int kShadowDown = 8;
// The outermost layer reaches 9 px past the canvas and lies 8 px lower, 17 px in all, which fits
// the 18 px of kShadowRoom.
constexpr int kShadowBlur = 18;
// A widget paints only inside itself, so the canvas keeps room for its shadow.
static_assert(CanvasEditor::kShadowRoom >= kShadowBlur / 2 + kShadowDown);
// Above every item.
constexpr double kGroupZ = 1e6;
constexpr double kGuidesZ = 1e6 + 1;

} // namespace

// The canvas itself: its white fill, the clip of everything on it, and the tap area under the
// items that clears the selection.
class CanvasEditor::Root : public QGraphicsRectItem {
  public:
    explicit Root(std::function<void()> tapped) : drag_({.tap = std::move(tapped)}) {
        setFlag(QGraphicsItem::ItemClipsChildrenToShape, true);
        setPen(Qt::NoPen);
        setBrush(Qt::white);
        // A left press arrives here when no item above accepts it.
        setAcceptedMouseButtons(Qt::LeftButton);
    }

  protected:
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override { drag_.press(event); }
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override { drag_.move(event); }
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override { drag_.release(event); }

  private:
    CanvasPointerDrag drag_;
};

// root_ is declared before group_ and guides_ because both take it as their parent. The gestures'
// callback reads guides_, which is built last, so it must not run before construction has got that
// far.
CanvasEditor::CanvasEditor(QWidget* parent)
    : QGraphicsView(parent), gestures_([this] { showGuides(); }), root_(new Root([this] {
          if (inputs_.onClearSelection) {
              // The host may answer with setInputs, which replaces inputs_ and the function stored
              // in it; the copy keeps the running one alive.
              const auto clear = inputs_.onClearSelection;
              clear();
          }
      })),
      group_(new CanvasGroupOverlay([this](double degrees) { rotateGroup(degrees); }, root_)),
      guides_(new CanvasGuides(root_)) {
    setScene(new QGraphicsScene(this));
    scene()->addItem(root_);
    group_->setZValue(kGroupZ);
    group_->setVisible(false);
    guides_->setZValue(kGuidesZ);
    guides_->setGuides(inputs_.canvasSize, {}, {});
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setAlignment(Qt::AlignCenter);
    setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform |
                   QPainter::TextAntialiasing);
    // The host's page shows around the canvas.
    setBackgroundBrush(Qt::NoBrush);
    setStyleSheet(QStringLiteral("QGraphicsView { background: transparent; border: none; }"));
    viewport()->setAutoFillBackground(false);
    gestures_.setInputs(&inputs_, scale_);
}

CanvasEditor::~CanvasEditor() = default;

// Everything that compares old with new happens before inputs_ is overwritten. Boxes whose id is
// still present are kept, so a drag in progress survives the call.
void CanvasEditor::setInputs(CanvasEditorInputs inputs) {
    // A child handed in again under another id moves over rather than ending with its old box.
    QSet<QGraphicsItem*> handed;
    for (const CanvasItem& item : inputs.items) {
        if (item.child) {
            handed.insert(item.child);
        }
    }
    QSet<QString> ids;
    for (const CanvasItem& item : inputs.items) {
        ids.insert(item.id);
    }
    for (auto it = boxes_.begin(); it != boxes_.end();) {
        CanvasItemBox* box = it->second;
        if (box->child() && handed.contains(box->child())) {
            const auto own =
                std::find_if(inputs.items.begin(), inputs.items.end(),
                             [&](const CanvasItem& item) { return item.id == it->first; });
            // If child c moves from id "a" to id "b", box "a" must let go of it before "b" adopts
            // it, even when "a" lives on with another child. A child that stays under its own id
            // is left alone.
            if (own == inputs.items.end() || own->child != box->child()) {
                box->releaseChild();
            }
        }
        if (!ids.contains(it->first)) {
            // The box may be the one whose pointer handler called the host: end it later.
            scene()->removeItem(box);
            box->deleteLater();
            it = boxes_.erase(it);
        } else {
            ++it;
        }
    }
    // A replaced background is deleted here, unless it comes back as an item's child; then it is
    // only forgotten.
    if (background_ && background_ != inputs.background && !handed.contains(background_)) {
        delete background_;
    }
    if (background_ != inputs.background) {
        background_ = nullptr;
    }
    inputs_ = std::move(inputs);
    fit();
}

void CanvasEditor::fit() {
    const QSizeF canvas = inputs_.canvasSize;
    // The room is taken off both sides: a viewport of 936 by 636 leaves 900 by 600, so a canvas of
    // 1800 by 1200 gets a scale of 0.5. An empty canvas or area falls back to 1, which avoids a
    // division by zero and a zero scale.
    const QSizeF area = QSizeF(viewport()->size()) - QSizeF(2 * kShadowRoom, 2 * kShadowRoom);
    scale_ = canvas.width() > 0 && canvas.height() > 0 && !area.isEmpty()
                 ? std::min(area.width() / canvas.width(), area.height() / canvas.height())
                 : 1;
    const QRectF canvasRect(QPointF(0, 0), canvas);
    scene()->setSceneRect(canvasRect);
    root_->setRect(canvasRect);
    setTransform(QTransform::fromScale(scale_, scale_));
    // The gestures need the new scale before the boxes that work with them are updated.
    gestures_.setInputs(&inputs_, scale_);
    layoutBackground();
    layoutItems();
    layoutGroup();
    guides_->setGuides(canvas, gestures_.verticalGuides(), gestures_.horizontalGuides());
    viewport()->update();
}

void CanvasEditor::layoutBackground() {
    QGraphicsItem* background = inputs_.background;
    if (!background) {
        return;
    }
    if (background != background_) {
        background_ = background;
        background_->setParentItem(root_);
        // Presses pass through the background to the root, so a tap on it still clears the
        // selection.
        background_->setAcceptedMouseButtons(Qt::NoButton);
        background_->setZValue(-1);
    }
    const QRectF from = background_->boundingRect();
    QTransform stretch;
    if (!from.isEmpty()) {
        // The later translate applies to points first: it moves the item's own top-left corner to
        // the origin, then the scale stretches it. A 100 wide item starting at x = 10 thus runs
        // from 0 to 1800 on an 1800 wide canvas. An empty rectangle keeps the identity, as it has
        // no size to divide by.
        stretch.scale(inputs_.canvasSize.width() / from.width(),
                      inputs_.canvasSize.height() / from.height());
        stretch.translate(-from.left(), -from.top());
    }
    background_->setPos(0, 0);
    background_->setTransform(stretch);
}

void CanvasEditor::layoutItems() {
    // Paint order: ascending zIndex, equal values in list order.
    std::vector<std::size_t> order(inputs_.items.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return inputs_.items[a].zIndex < inputs_.items[b].zIndex;
    });
    const bool single = inputs_.selectedIds.size() < 2;
    QSet<QString> placed;
    double z = 0;
    for (const std::size_t index : order) {
        const CanvasItem& item = inputs_.items[index];
        if (placed.contains(item.id)) {
            continue; // the canvas looks an item up by the first with its id
        }
        placed.insert(item.id);
        // Looking up a new id inserts a null entry, which the reference then fills with the new
        // box.
        CanvasItemBox*& box = boxes_[item.id];
        if (!box) {
            box = new CanvasItemBox(
                gestures_, [this](const QString& id, bool extend) { select(id, extend); }, root_);
        }
        // Boxes get their place in the order, not the zIndex itself: zIndex values 5, 5, 2 give 1,
        // 2, 0. However large the host's values are, they do not lift an item over the group frame
        // or the guides.
        box->setZValue(z++);
        box->update(item, scale_, inputs_.selectedIds.contains(item.id), single);
    }
}

void CanvasEditor::layoutGroup() {
    std::vector<std::pair<QRectF, double>> selected;
    // Counts the items found, so a selected id without an item adds nothing to the bounds.
    for (const CanvasItem& item : inputs_.items) {
        if (inputs_.selectedIds.contains(item.id)) {
            selected.emplace_back(item.rect, item.rotation);
        }
    }
    group_->setVisible(selected.size() >= 2);
    if (selected.size() >= 2) {
        group_->setBounds(boundsOfRotatedRects(selected), scale_);
    }
}

// Refreshes only the lines while a gesture runs, without a full layout.
void CanvasEditor::showGuides() {
    guides_->setGuides(inputs_.canvasSize, gestures_.verticalGuides(),
                       gestures_.horizontalGuides());
}

void CanvasEditor::select(const QString& id, bool extend) {
    if (inputs_.onSelect) {
        // Both the function and the id are copied, since the host's answer may replace the inputs
        // they come from.
        const auto onSelect = inputs_.onSelect;
        onSelect(QString(id), extend);
    }
}

void CanvasEditor::rotateGroup(double degrees) {
    // The host turns the group by what changes for its first selected item.
    for (const CanvasItem& item : inputs_.items) {
        if (inputs_.selectedIds.contains(item.id)) {
            gestures_.handleRotate(QString(item.id), degrees);
            // Returning at once matters: the report can make the host replace inputs_, and with it
            // the list this loop walks.
            return;
        }
    }
}

CanvasItemBox* CanvasEditor::box(const QString& id) const {
    const auto it = boxes_.find(id);
    return it == boxes_.end() ? nullptr : it->second;
}

QPoint CanvasEditor::viewPoint(QPointF canvasPoint) const {
    return mapFromScene(canvasPoint);
}

// mapFromScene rounds to whole pixels, so the shadow and the frame start from the same edges.
QRectF CanvasEditor::canvasOnScreen() const {
    return QRectF(mapFromScene(QPointF(0, 0)),
                  mapFromScene(QPointF(inputs_.canvasSize.width(), inputs_.canvasSize.height())));
}

void CanvasEditor::resizeEvent(QResizeEvent* event) {
    QGraphicsView::resizeEvent(event);
    fit();
}

void CanvasEditor::drawBackground(QPainter* painter, const QRectF&) {
    // The shadow in screen pixels: layers that grow outwards from under the canvas, each faint,
    // so that the edge fades over the blur's width.
    const QRectF canvas = canvasOnScreen().translated(0, kShadowDown);
    painter->save();
    painter->resetTransform();
    painter->setPen(Qt::NoPen);
    painter->setRenderHint(QPainter::Antialiasing, false);
    // 34 / 18 rounds to an alpha of 2 per layer; the minimum of 1 keeps the shadow from vanishing
    // if the constants change.
    const QColor layer(0, 0, 0, std::max(1, qRound(double(kShadowAlpha) / kShadowBlur)));
    for (int i = 0; i < kShadowBlur; ++i) {
        // Runs from 9 px outside the shifted canvas to 8 px inside it, so the layers pile up
        // inwards and the edge fades.
        const double grow = kShadowBlur / 2.0 - i;
        painter->fillRect(canvas.adjusted(-grow, -grow, grow, grow), layer);
    }
    painter->restore();
}

void CanvasEditor::drawForeground(QPainter* painter, const QRectF&) {
    painter->save();
    painter->resetTransform();
    painter->setRenderHint(QPainter::Antialiasing, false);
    QPen pen(shell::themeColors().outline);
    pen.setWidth(1);
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    const QRectF canvas = canvasOnScreen();
    // Without antialiasing a 1 px pen paints one pixel beyond the right and bottom of the
    // rectangle; taking one off keeps the frame on the canvas.
    painter->drawRect(canvas.adjusted(0, 0, -1, -1));
    painter->restore();
}

} // namespace mivo::editor
