#pragma once

#include "app/design/print_layout.h"
#include "app/editor/editor_asset_ref.h"
#include "app/editor/picture_source.h"

#include <QCoro/QCoroTask>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>

namespace mivo::l10n {
class EditorLocalizations;
}

namespace mivo::editor {

class LayoutCanvasEditor;
class LayoutSidePanel;
class PictureCache;
class PrintLayoutToolbar;

// The editor of one print page: the toolbar, the page on the canvas and the side panel beside
// it. It owns no document: every edit becomes a whole new page, normalised, through onChanged,
// and the host answers with setInputs. It keeps only the selection and the snapping switch, so
// the host makes a new panel for each layout it edits.
class PrintLayoutEditorPanel : public QWidget {
    Q_OBJECT

  public:
    struct Inputs {
        design::PrintLayout layout = design::PrintLayout::defaultPage();
        bool busy = false;
        std::function<void(const design::PrintLayout&)> onChanged = {};
        bool canUndo = false;
        bool canRedo = false;
        std::function<void()> onUndo = {};
        std::function<void()> onRedo = {};
        PictureResolver resolveAsset = {};
        // Lets the operator choose a picture; none when cancelled.
        std::function<QCoro::Task<std::optional<EditorAssetRef>>()> pickAsset = {};
        std::function<void(const QString&)> onMessage = {};
        // The editor's texts; the Czech ones without. Only the first inputs' count.
        const l10n::EditorLocalizations* texts = nullptr;
    };

    // The process-wide picture cache unless another is given.
    explicit PrintLayoutEditorPanel(Inputs inputs, QWidget* parent = nullptr,
                                    PictureCache* pictures = nullptr);
    ~PrintLayoutEditorPanel() override;

    void setInputs(Inputs inputs);

    // In the order the elements were selected; ids without an element stay.
    const QStringList& selectedIds() const { return selectedIds_; }
    bool snapping() const { return snapping_; }

    LayoutCanvasEditor& canvas() const { return *canvas_; }
    LayoutSidePanel& sidePanel() const { return *side_; }

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    std::vector<design::PrintLayoutElement> selectedElements() const;
    std::optional<design::PrintLayoutElement> selectedElement() const;
    QSet<QString> activeIds(const QString& id) const;
    void redraw();

    void applyLayout(const design::PrintLayout& page);
    void updateElement(const design::PrintLayoutElement& element);
    void updateElements(
        const std::function<design::PrintLayoutElement(const design::PrintLayoutElement&)>&
            transform);
    void addElement(const design::PrintLayoutElement& element);
    void addPhotoElement();
    QCoro::Task<> addImageElement();
    void addQrElement();
    QCoro::Task<> chooseLayoutPreset();
    void fillCanvasWithSelected();
    void duplicateSelectedElements();
    void deleteSelectedElements();
    void changeSelectedElementOrder(int delta);
    void setLayoutPortrait(bool portrait);
    void selectElement(const QString& id, bool extend);
    void clearSelection();
    void moveElement(const QString& id, QPointF delta);
    void resizeElement(const QString& id, QPointF delta);
    void rotateElement(const QString& id, double angle);
    void togglePhotoAi(std::int64_t n, bool on);
    void updatePhotoStyle(std::int64_t n, const design::PhotoStyle& style);
    QCoro::Task<> pickPhotoPicture(std::int64_t n, bool background);
    void clearPhotoPicture(std::int64_t n, bool background);
    QCoro::Task<> pickSelectedImage();
    // Awaits the host's picker, kept alive by the caller's frame.
    QCoro::Task<std::optional<EditorAssetRef>> pick();

    Inputs inputs_;
    const l10n::EditorLocalizations& texts_;
    QStringList selectedIds_;
    bool snapping_ = true;
    bool marked_ = false;
    PrintLayoutToolbar* toolbar_;
    LayoutCanvasEditor* canvas_;
    LayoutSidePanel* side_;
};

} // namespace mivo::editor
