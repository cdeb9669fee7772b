#pragma once

#include "app/editor/canvas_gestures.h"
#include "app/editor/canvas_item.h"

#include <QGraphicsView>
#include <map>

namespace mivo::editor {

class CanvasGroupOverlay;
class CanvasGuides;
class CanvasItemBox;

// The editing surface of the print layout and the guest-screen editors. The scene is the canvas
// in canvas units, fitted into the widget keeping its aspect ratio and centred, with room for its
// soft shadow all round (kShadowRoom); white, framed in the theme's outline colour, everything on
// it clipped to it. Items are
// selected by taps (a held Shift, Control or Meta extends), moved by dragging their body,
// resized by their corner handle and turned by their rotate handle, a multi-selection by the
// group's handle; moves and resizes snap to the canvas and the other items with pink guides.
//
// It owns no document and no selection: the host hands in everything as one value, gets every
// change through the callbacks and answers with setInputs. One box per item id lives across
// rebuilds, so the drag under the pointer and a child handed in again survive them.
class CanvasEditor : public QGraphicsView {
    Q_OBJECT

  public:
    // The room the canvas leaves on every side of the widget for its shadow, in pixels.
    static constexpr int kShadowRoom = 18;

    explicit CanvasEditor(QWidget* parent = nullptr);
    ~CanvasEditor() override;

    void setInputs(CanvasEditorInputs inputs);
    const CanvasEditorInputs& inputs() const { return inputs_; }

    // Screen pixels per canvas unit.
    double scale() const { return scale_; }
    // The box of the item with the id, or none.
    CanvasItemBox* box(const QString& id) const;
    // Shown while two or more items are selected.
    CanvasGroupOverlay* groupOverlay() const { return group_; }
    const CanvasGuides& guides() const { return *guides_; }
    // Where a point of the canvas lies in the widget.
    QPoint viewPoint(QPointF canvasPoint) const;

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void drawBackground(QPainter* painter, const QRectF& rect) override;
    void drawForeground(QPainter* painter, const QRectF& rect) override;

  private:
    class Root;

    void fit();
    void layoutItems();
    void layoutBackground();
    void layoutGroup();
    void showGuides();
    void select(const QString& id, bool extend);
    void rotateGroup(double degrees);
    QRectF canvasOnScreen() const;

    CanvasEditorInputs inputs_;
    CanvasGestures gestures_;
    double scale_ = 1;
    Root* root_;
    std::map<QString, CanvasItemBox*> boxes_;
    QGraphicsItem* background_ = nullptr;
    CanvasGroupOverlay* group_;
    CanvasGuides* guides_;
};

} // namespace mivo::editor
