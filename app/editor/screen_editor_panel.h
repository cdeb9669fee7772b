#pragma once

#include "app/design/screen_design_config.h"
#include "app/editor/editor_asset_ref.h"
#include "app/editor/picture_source.h"
#include "app/editor/screen_editor_state.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>

class QPushButton;

namespace mivo::l10n {
class EditorLocalizations;
}

class QScrollArea;

namespace mivo::editor {

class CanvasEditor;
class EditorElementList;
class EditorReadOnly;
class PictureCache;
class ScreenElementPreview;
class ScreenEyedropperLayer;
class ScreenInspector;
class ScreenPreviewBackground;
class SnapToggleChip;

// The designer of the guest screens: a header with undo, redo and restore defaults, a tab per
// screen with the snapping chip, the add bar, the screen on the canvas and, beside it, the
// inspector and the screen's element list. It draws its ScreenEditorState and turns
// touches into the state's intents; every edit reaches the host at once as a whole design.
class ScreenEditorPanel : public QWidget {
    Q_OBJECT

  public:
    struct Inputs {
        design::ScreenDesignConfig design = design::ScreenDesignConfig::defaults();
        bool busy = false;
        std::function<void(const design::ScreenDesignConfig&)> onChanged = {};
        // Another device holds the edit lease.
        bool readOnly = false;
        bool canUndo = false;
        bool canRedo = false;
        std::function<void()> onUndo = {};
        std::function<void()> onRedo = {};
        PictureResolver resolveAsset = {};
        // Lets the operator choose a file of the extensions (without the dot); none when
        // cancelled.
        std::function<QCoro::Task<std::optional<EditorAssetRef>>(QStringList extensions)>
            pickAsset = {};
        // The language of the design's texts and of new elements' seeds.
        QString language = QStringLiteral("cs");
        // The editor's texts; the Czech ones without. Only the first inputs' count.
        const l10n::EditorLocalizations* texts = nullptr;
    };

    // The process-wide picture cache unless another is given.
    explicit ScreenEditorPanel(Inputs inputs, QWidget* parent = nullptr,
                               PictureCache* pictures = nullptr);
    ~ScreenEditorPanel() override;

    void setInputs(Inputs inputs);

    ScreenEditorState& state() const { return *state_; }
    CanvasEditor& canvas() const { return *canvas_; }
    EditorElementList& elementList() const { return *elements_; }
    EditorReadOnly& readOnlyCover() const { return *cover_; }
    ScreenInspector& inspector() const { return *inspector_; }
    // Over the canvas while the eyedropper is active.
    ScreenEyedropperLayer& eyedropperLayer() const { return *eyedropper_; }
    // The inspector and the element list; it scrolls within the canvas's height.
    QScrollArea* sideColumn() const { return sideScroll_; }

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QWidget* buildHeader();
    QWidget* buildTabs();
    QWidget* buildAddBar();
    void redraw();
    void showCanvas();
    void showElementList();
    void fitCanvasHeight();
    // The height the canvas may take: what the scroll view around the panel shows below the
    // canvas's top, or what the panel itself has there.
    int roomForCanvas() const;
    QScrollArea* hostScroll() const;
    // The colour under the tap on the drawn canvas fills the eyedropper's field.
    void sampleCanvas(QPointF position);

    Inputs inputs_;
    const l10n::EditorLocalizations& texts_;
    PictureCache* pictures_;
    ScreenEditorState* state_;
    bool marked_ = false;
    EditorReadOnly* cover_;
    QPushButton* undo_ = nullptr;
    QPushButton* redo_ = nullptr;
    QPushButton* restore_ = nullptr;
    QWidget* tabs_ = nullptr;
    std::vector<QPushButton*> tabButtons_;
    SnapToggleChip* snapping_ = nullptr;
    QWidget* addBar_ = nullptr;
    QPushButton* arrange_ = nullptr;
    CanvasEditor* canvas_ = nullptr;
    QWidget* side_ = nullptr;
    QScrollArea* sideScroll_ = nullptr;
    QPointer<QWidget> watchedViewport_;
    ScreenInspector* inspector_ = nullptr;
    ScreenEyedropperLayer* eyedropper_ = nullptr;
    EditorElementList* elements_ = nullptr;
    QHash<QString, QPointer<ScreenElementPreview>> previews_;
    QPointer<ScreenPreviewBackground> background_;
};

} // namespace mivo::editor
