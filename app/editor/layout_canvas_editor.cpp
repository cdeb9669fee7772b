/*
 * Translates a print layout into the inputs of the CanvasEditor that fills this widget. Every
 * setInputs builds the item list anew but looks up previews by element id from the call before, so
 * a surviving preview gets new inputs instead of being replaced.
 */
#include "app/editor/layout_canvas_editor.h"

#include "app/editor/canvas_editor.h"
#include "app/editor/layout_element_preview.h"

#include <QVBoxLayout>

namespace mivo::editor {
namespace {

constexpr double kMinItemSide = 40;

} // namespace

LayoutCanvasEditor::LayoutCanvasEditor(QWidget* parent, PictureCache* pictures)
    : QWidget(parent), canvas_(new CanvasEditor(this)), pictures_(pictures) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    canvas_->setObjectName(QStringLiteral("layoutCanvas"));
    column->addWidget(canvas_);
}

void LayoutCanvasEditor::setInputs(Inputs inputs) {
    CanvasEditorInputs canvas;
    // A reference into inputs; the moves further down take other fields, so it stays valid
    // throughout the loop.
    const design::PrintLayout& layout = inputs.layout;
    canvas.canvasSize = QSizeF(layout.width(), layout.height());
    QHash<QString, QPointer<LayoutElementPreview>> previews;
    for (const design::PrintLayoutElement& element : layout.elements()) {
        // The canvas shows the first element of an id only; a repeat gets no preview.
        LayoutElementPreview* child = nullptr;
        if (!previews.contains(element.id())) {
            // Copies the resolver rather than moving it, since the next element needs it too.
            LayoutElementPreview::Inputs preview{element, layout, inputs.resolveAsset};
            // Null for a new id and also for a preview destroyed in the meantime; both cases lead
            // to a new one below.
            QPointer<LayoutElementPreview> kept = previews_.value(element.id());
            if (kept) {
                kept->setInputs(std::move(preview));
            } else {
                kept = new LayoutElementPreview(std::move(preview), nullptr, pictures_);
            }
            previews.insert(element.id(), kept);
            child = kept.data();
        }
        canvas.items.push_back({element.id(),
                                QRectF(element.x(), element.y(), element.width(), element.height()),
                                child, element.rotation(), int(element.zIndex()),
                                element.type() == design::PrintLayoutElementType::qr});
    }
    // Previews of elements that are gone end with their canvas items.
    previews_ = std::move(previews);
    canvas.selectedIds = std::move(inputs.selectedIds);
    canvas.onSelect = std::move(inputs.onSelect);
    canvas.onClearSelection = std::move(inputs.onClearSelection);
    canvas.onMove = std::move(inputs.onMove);
    canvas.onResize = std::move(inputs.onResize);
    canvas.onRotate = std::move(inputs.onRotate);
    canvas.snapping = inputs.snapping;
    canvas.minItemSide = kMinItemSide;
    // Handed over last and in one call, when every item has its box and its preview is up to date.
    canvas_->setInputs(std::move(canvas));
}

} // namespace mivo::editor
