/*
 * Turns a DesignedScreen into graphics items and keeps the result fitted to the widget. rebuild()
 * makes one clipping canvas item, hangs the background and the elements' items under it in canvas
 * units, and ends in fitCanvas(), which sets the view's scale and then lays the tour patches over
 * their items. Resizing and showing run the same fit without building again. Items are made
 * between media_.beginBuild() and media_.endBuild(), and the old scene is cleared only after the
 * first of these.
 */
#include "app/guest/stage/designed_screen_stage.h"

#include "app/editor/picture_cache.h"
#include "app/guest/stage/designed_background.h"
#include "app/tutorial/tutorial_anchor.h"
#include "app/tutorial/tutorial_controller.h"

#include <QCoreApplication>
#include <QGraphicsRectItem>
#include <QMouseEvent>
#include <QPen>
#include <algorithm>

namespace mivo::guest {

// The tour's anchors attach to widgets, and a designed element is an item: this transparent
// widget lies over the element's box and hands every mouse event on to the stage, so the tour
// sees the press on its anchor and the element still gets its tap.
class DesignedScreenStage::TourPatch final : public QWidget {
  public:
    TourPatch(QWidget* viewport, const QString& name) : QWidget(viewport) {
        setObjectName(name);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }

  protected:
    void mousePressEvent(QMouseEvent* event) override { forward(event); }
    void mouseReleaseEvent(QMouseEvent* event) override { forward(event); }
    void mouseMoveEvent(QMouseEvent* event) override { forward(event); }
    void mouseDoubleClickEvent(QMouseEvent* event) override { forward(event); }

  private:
    void forward(QMouseEvent* event) {
        QWidget* viewport = parentWidget();
        // The position is moved into the viewport's coordinates: a press at (10, 5) in a patch at
        // (100, 50) arrives as (110, 55).
        QMouseEvent copy(event->type(), mapToParent(event->position()), event->scenePosition(),
                         event->globalPosition(), event->button(), event->buttons(),
                         event->modifiers(), event->pointingDevice());
        // sendEvent() returns only after the viewport has handled the copy, so it can live on the
        // stack and its accepted flag can be carried back.
        QCoreApplication::sendEvent(viewport, &copy);
        event->setAccepted(copy.isAccepted());
    }
};

DesignedScreenStage::DesignedScreenStage(QWidget* parent, editor::PictureCache* pictures,
                                         VideoItemFactory videos,
                                         tutorial::TutorialController* tour)
    : QGraphicsView(parent), media_(pictures ? *pictures : editor::PictureCache::shared(),
                                    videos ? std::move(videos) : defaultVideoItemFactory()),
      tour_(tour) {
    setObjectName(QStringLiteral("designed-screen-stage"));
    setScene(new QGraphicsScene(this));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setAlignment(Qt::AlignCenter);
    setBackgroundBrush(Qt::black);
    setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform |
                   QPainter::TextAntialiasing);
    setViewportUpdateMode(QGraphicsView::FullViewportUpdate);
    // A guest touches; nothing is selected, dragged or scrolled on a designed screen.
    setDragMode(QGraphicsView::NoDrag);
    setInteractive(true);
    // Starts with a default screen, so canvasItem_ is set before the first real build.
    rebuild({});
}

// media_ is destroyed before the QGraphicsView base, which deletes the scene as its child, so the
// media is told while the items still exist.
DesignedScreenStage::~DesignedScreenStage() {
    // The kept videos belong to the media, which ends them; the scene goes with the view.
    media_.beginBuild();
}

void DesignedScreenStage::rebuild(DesignedScreen screen) {
    // Must come before scene()->clear(), which deletes whatever is still in the scene, videos to
    // be kept included.
    media_.beginBuild();
    for (auto& [item, patch] : tourPatches_) {
        // The patches are children of the viewport, so clearing the scene would not remove them.
        delete patch.data();
    }
    tourPatches_.clear();
    // From here canvasItem_ points at a deleted item until it is replaced below.
    scene()->clear();

    canvas_ = screen.canvas;
    const QRectF canvasRect(0, 0, std::max(0.0, canvas_.width), std::max(0.0, canvas_.height));
    // A fixed scene rectangle keeps overhanging elements from enlarging the scene and shifting its
    // centre.
    scene()->setSceneRect(canvasRect);
    canvasItem_ = new QGraphicsRectItem(canvasRect);
    canvasItem_->setPen(Qt::NoPen);
    canvasItem_->setFlag(QGraphicsItem::ItemClipsChildrenToShape, true);
    scene()->addItem(canvasItem_);

    auto* background = new DesignedBackground(screen.background, canvasRect.size(), media_);
    background->setParentItem(canvasItem_);
    background->setZValue(-1);

    std::vector<DesignedPositioned> elements = std::move(screen.elements);
    // The rank after sorting becomes the Z value: zIndexes 1, 1, 0 in the caller's order end up as
    // 1, 2, 0. Skipped elements only leave gaps.
    std::stable_sort(elements.begin(), elements.end(),
                     [](const DesignedPositioned& a, const DesignedPositioned& b) {
                         return a.box.zIndex < b.box.zIndex;
                     });
    for (std::size_t i = 0; i < elements.size(); ++i) {
        const DesignedPositioned& element = elements[i];
        if (!element.content) {
            continue;
        }
        const design::ScreenBox& box = element.box;
        const QSizeF size(std::max(0.0, box.w), std::max(0.0, box.h));
        std::unique_ptr<QGraphicsObject> made = element.content(size, media_);
        if (!made) {
            continue;
        }
        QGraphicsObject* item = made.release();
        // The released item now belongs to its parent, the canvas item.
        item->setParentItem(canvasItem_);
        item->setPos(box.x, box.y);
        item->setZValue(double(i));
        // A kept item may carry the rotation of the previous build.
        if (box.rotation != 0 || item->rotation() != 0) {
            // The default origin is the top-left corner, about which the box would swing away from
            // its place.
            item->setTransformOriginPoint(size.width() / 2, size.height() / 2);
            item->setRotation(box.rotation);
        }
        if (!element.objectName.isEmpty()) {
            item->setObjectName(element.objectName);
        }
        if (element.tourTarget) {
            auto* patch = new TourPatch(viewport(), element.objectName);
            new tutorial::TutorialAnchor(*element.tourTarget, patch, tour_.data());
            // A child added to a widget that is already visible stays hidden until it is shown.
            patch->show();
            tourPatches_.emplace_back(item, patch);
        }
    }
    media_.endBuild();
    fitCanvas();
}

double DesignedScreenStage::scale() const {
    return transform().m11();
}

// Looks only at direct children of the canvas; of several with the same name, the first found is
// returned.
QGraphicsObject* DesignedScreenStage::element(const QString& objectName) const {
    if (!canvasItem_) {
        return nullptr;
    }
    for (QGraphicsItem* child : canvasItem_->childItems()) {
        QGraphicsObject* item = child->toGraphicsObject();
        if (item && item->objectName() == objectName) {
            return item;
        }
    }
    return nullptr;
}

QPoint DesignedScreenStage::viewPoint(const QGraphicsItem* element, QPointF local) const {
    return mapFromScene(element->mapToScene(local));
}

QPoint DesignedScreenStage::viewCentre(const QGraphicsItem* element) const {
    return viewPoint(element, element->boundingRect().center());
}

void DesignedScreenStage::resizeEvent(QResizeEvent* event) {
    QGraphicsView::resizeEvent(event);
    fitCanvas();
}

void DesignedScreenStage::showEvent(QShowEvent* event) {
    QGraphicsView::showEvent(event);
    fitCanvas();
}

void DesignedScreenStage::fitCanvas() {
    const QSizeF area = viewport()->size();
    double factor = 0;
    // A 1920 × 1080 canvas in 1280 × 1024 gives min(0.667, 0.948), so the width decides. With an
    // empty canvas or viewport the factor stays 0 and the previous transform is kept.
    if (canvas_.width > 0 && canvas_.height > 0) {
        factor = std::min(area.width() / canvas_.width, area.height() / canvas_.height);
    }
    if (factor > 0) {
        setTransform(QTransform::fromScale(factor, factor));
    }
    centerOn(sceneRect().center());
    // Last, because the patches are mapped through the transform and scroll position just set.
    placeTourPatches();
}

void DesignedScreenStage::placeTourPatches() {
    for (auto& [item, patch] : tourPatches_) {
        if (item && patch) {
            // For a rotated item this is the upright rectangle around the turned box.
            patch->setGeometry(mapFromScene(item->sceneBoundingRect()).boundingRect());
        }
    }
}

} // namespace mivo::guest
