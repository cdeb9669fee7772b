/*
 * Keeps the banners of the guest screen off the things a guest can tap. guestViewControls collects
 * the boxes of the buttons and tappable stage items in screen coordinates, and guestViewArea then
 * shrinks the view's area, but only on a side where a banner would cover one of them.
 */
#include "app/guest/guest_screen_layers.h"

#include "app/editor/filter_strip.h"
#include "app/guest/recent_photo_strip.h"
#include "app/guest/stage/designed_button.h"
#include "app/guest/stage/layout_picker_block.h"
#include "app/guest/stage/prompt_picker_block.h"

#include <QAbstractButton>
#include <QGraphicsProxyWidget>
#include <QGraphicsView>
#include <algorithm>

namespace mivo::guest {

namespace {

// toGraphicsObject gives null for a plain item; each qobject_cast passes null on, so such an item
// counts as not tappable.
bool takesTaps(QGraphicsObject* item) {
    return qobject_cast<DesignedButton*>(item) || qobject_cast<RecentPhotoTile*>(item) ||
           qobject_cast<LayoutPickerBlock*>(item) || qobject_cast<PromptPickerBlock*>(item) ||
           qobject_cast<editor::FilterStrip*>(item);
}

void addButtons(const QWidget& root, const QWidget& screen, std::vector<QRect>& controls) {
    for (const QAbstractButton* button : root.findChildren<QAbstractButton*>()) {
        // Asks for visibility relative to the root, so a button counts even while the root itself
        // is not yet shown. mapTo needs the screen to be an ancestor of the button.
        if (button->isVisibleTo(&root)) {
            controls.emplace_back(button->mapTo(&screen, QPoint(0, 0)), button->size());
        }
    }
}

// The item's box on the screen, clipped to the view (a strip scrolls its tiles out of sight).
void addStageControls(const QGraphicsView& stage, const QWidget& screen,
                      std::vector<QRect>& controls) {
    if (!stage.scene()) {
        return;
    }
    const QRect visible = stage.viewport()->rect();
    for (QGraphicsItem* item : stage.scene()->items()) {
        if (!item->isVisible()) {
            continue;
        }
        // A widget embedded in a scene is no child of the view, so addButtons cannot find its
        // buttons; they are collected here.
        if (auto* proxy = dynamic_cast<QGraphicsProxyWidget*>(item); proxy && proxy->widget()) {
            for (const QAbstractButton* button :
                 proxy->widget()->findChildren<QAbstractButton*>()) {
                if (!button->isVisibleTo(proxy->widget())) {
                    continue;
                }
                const QRectF inProxy(button->mapTo(proxy->widget(), QPoint(0, 0)), button->size());
                // Goes from widget to scene to viewport. The view may scale or turn the box into a
                // polygon, hence the bounding rectangle.
                const QRect onView =
                    stage.mapFromScene(proxy->mapToScene(inProxy)).boundingRect() & visible;
                if (!onView.isEmpty()) {
                    controls.emplace_back(stage.viewport()->mapTo(&screen, onView.topLeft()),
                                          onView.size());
                }
            }
            continue;
        }
        if (!takesTaps(item->toGraphicsObject())) {
            continue;
        }
        const QRect onView = stage.mapFromScene(item->sceneBoundingRect()).boundingRect() & visible;
        if (!onView.isEmpty()) {
            controls.emplace_back(stage.viewport()->mapTo(&screen, onView.topLeft()),
                                  onView.size());
        }
    }
}

// Rectangles that merely touch share no pixel and do not count; an empty list on either side gives
// false.
bool coversAny(const std::vector<QRect>& banners, const std::vector<QRect>& controls) {
    return std::ranges::any_of(banners, [&](const QRect& banner) {
        return std::ranges::any_of(
            controls, [&](const QRect& control) { return banner.intersects(control); });
    });
}

} // namespace

std::vector<QRect> guestViewControls(const QWidget& view, const QWidget& screen) {
    std::vector<QRect> controls;
    if (const auto* stage = qobject_cast<const QGraphicsView*>(&view)) {
        addStageControls(*stage, screen, controls);
    }
    // A view that draws part of itself on a stage of its own (the prepayment screen).
    for (const QGraphicsView* inner : view.findChildren<QGraphicsView*>()) {
        if (inner->isVisibleTo(&view)) {
            addStageControls(*inner, screen, controls);
        }
    }
    addButtons(view, screen, controls);
    return controls;
}

// One covered control is enough to clear every banner on that side. With an area starting at 0, a
// top banner 60 high and a gap of 10, the view starts at 70.
QRect guestViewArea(const QRect& area, const GuestScreenBanners& banners,
                    const std::vector<QRect>& controls, int gap) {
    QRect free = area;
    if (coversAny(banners.top, controls)) {
        int bottom = area.top();
        for (const QRect& banner : banners.top) {
            bottom = std::max(bottom, banner.bottom() + 1);
        }
        free.setTop(bottom + gap);
    }
    if (coversAny(banners.bottom, controls)) {
        int top = area.bottom() + 1;
        for (const QRect& banner : banners.bottom) {
            top = std::min(top, banner.top());
        }
        // QRect's bottom is its last row inside, hence the extra 1: a banner starting at 964 with
        // a gap of 10 gives 953, leaving rows 954 to 963 free.
        free.setBottom(top - gap - 1);
    }
    return free;
}

} // namespace mivo::guest
