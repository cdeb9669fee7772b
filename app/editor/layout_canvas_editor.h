#pragma once

#include "app/design/print_layout.h"
#include "app/editor/canvas_item.h"
#include "app/editor/picture_source.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

namespace mivo::editor {

class CanvasEditor;
class LayoutElementPreview;
class PictureCache;

// The print page on the editing canvas: one item per element in list order, drawn as it will
// look (LayoutElementPreview), QR elements kept square, no background, 40 units the smallest
// side. The editor's callbacks reach the canvas unchanged.
class LayoutCanvasEditor : public QWidget {
    Q_OBJECT

  public:
    struct Inputs {
        design::PrintLayout layout = design::PrintLayout::defaultPage();
        PictureResolver resolveAsset = {};
        QSet<QString> selectedIds = {};
        std::function<void(const QString& id, bool extend)> onSelect = {};
        std::function<void()> onClearSelection = {};
        std::function<void(const QString& id, QPointF delta)> onMove = {};
        std::function<void(const QString& id, QPointF sizeDelta)> onResize = {};
        std::function<void(const QString& id, double degrees)> onRotate = {};
        bool snapping = true;
    };

    // The process-wide picture cache unless another is given.
    explicit LayoutCanvasEditor(QWidget* parent = nullptr, PictureCache* pictures = nullptr);

    // The editor redraws after every change; the previews stay, so nothing is decoded again.
    void setInputs(Inputs inputs);

    CanvasEditor& canvas() const { return *canvas_; }

  private:
    CanvasEditor* canvas_;
    PictureCache* pictures_;
    QHash<QString, QPointer<LayoutElementPreview>> previews_;
};

} // namespace mivo::editor
