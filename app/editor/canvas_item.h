#pragma once

#include <QPointF>
#include <QRectF>
#include <QSet>
#include <QSizeF>
#include <QString>
#include <functional>
#include <vector>

class QGraphicsItem;

namespace mivo::editor {

// One element of a design on the editing canvas, in canvas units.
struct CanvasItem {
    // Unique within one canvas; the canvas looks an item up by the first with its id.
    QString id;
    // The unrotated rectangle.
    QRectF rect;
    // What the host draws for the element, stretched over the rectangle (its bounding rectangle
    // is mapped onto it; a child made at the rectangle's size is drawn as it is). The canvas owns
    // it from now on: handing the same child again keeps it where it is (a playing video keeps
    // its player), a different one replaces and ends it, and it ends with its item. May be null.
    QGraphicsItem* child = nullptr;
    // Degrees, clockwise on screen, about the rectangle's centre.
    double rotation = 0;
    // Items paint in ascending zIndex; equal values keep list order.
    int zIndex = 0;
    // Resizing keeps the item square and does not snap.
    bool keepSquare = false;
};

// Everything the host hands the canvas on every rebuild. The canvas owns no document and no
// selection: each change comes back through a callback, synchronously from the pointer handler,
// and the host answers with a rebuild.
struct CanvasEditorInputs {
    // The design's size in canvas units.
    QSizeF canvasSize{1800, 1200};
    std::vector<CanvasItem> items;
    QSet<QString> selectedIds;
    // An item was tapped (extend: a selection-extending key was held), or an unselected item
    // began to be dragged (extend always false).
    std::function<void(const QString& id, bool extend)> onSelect;
    // The empty canvas was tapped.
    std::function<void()> onClearSelection;
    // The dragged item should move by the delta.
    std::function<void(const QString& id, QPointF delta)> onMove;
    // The item's width and height should change by the delta; its top-left corner stays.
    std::function<void(const QString& id, QPointF sizeDelta)> onResize;
    // The item's rotation should become the angle, in [0, 360).
    std::function<void(const QString& id, double degrees)> onRotate;
    // Drawn under everything, stretched over the canvas; owned like an item's child. May be null.
    QGraphicsItem* background = nullptr;
    bool snapping = true;
    // The smallest width or height that resizing produces.
    double minItemSide = 40;
};

} // namespace mivo::editor
