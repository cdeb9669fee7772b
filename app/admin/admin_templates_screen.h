#pragma once

#include "app/admin/admin_design_area_options.h"
#include "app/admin/admin_service_screen.h"
#include "app/editor/editor_asset_ref.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class QVBoxLayout;

namespace mivo::editor {
class PrintLayoutSetEditorPanel;
class ScreenEditorPanel;
} // namespace mivo::editor

namespace mivo::admin {

class AdminScreensArea;
class AdminTemplatesArea;
class AdminVisualAssets;

// The templates tab's view: the template library's bar, a 12 px gap and the layout-set editor
// filling the rest, fed from the console's draft whenever what it shows changed. Each layout gets
// its AI styles button. Controls: "adminTemplatesScreen" with the bar and the editor.
class AdminTemplatesScreen : public QWidget {
    Q_OBJECT

  public:
    // libraryBar: none shows the editor alone.
    AdminTemplatesScreen(AdminServiceScreen& console, AdminTemplatesArea& area,
                         AdminVisualAssets& assets, const AdminDesignAreaOptions& options,
                         QWidget* libraryBar, QWidget* parent = nullptr);

    editor::PrintLayoutSetEditorPanel* editor() const { return editor_; }

  private:
    QString key() const;
    void render();

    AdminServiceScreen& console_;
    AdminTemplatesArea& area_;
    AdminVisualAssets& assets_;
    PromptImageCache* imageCache_;
    editor::PrintLayoutSetEditorPanel* editor_ = nullptr;
    QString key_;
};

// The screens tab's view: the screen editor filling the area, fed from the console's draft
// whenever what it shows changed. Control: "adminScreensScreen" with the editor.
class AdminScreensScreen : public QWidget {
    Q_OBJECT

  public:
    AdminScreensScreen(AdminConsoleState& state, AdminScreensArea& area, AdminVisualAssets& assets,
                       editor::PictureCache* pictures, QWidget* parent = nullptr);

    editor::ScreenEditorPanel* editor() const { return editor_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    static constexpr int kBottomMargin = 28;

    QString key() const;
    void render();
    // As tall as the editor's canvas and side column need, so that the console scrolls it.
    void fitHeight();

    AdminConsoleState& state_;
    AdminScreensArea& area_;
    AdminVisualAssets& assets_;
    editor::ScreenEditorPanel* editor_ = nullptr;
    QString key_;
};

// Joins both tabs to the console: the drafts' writes, the normalisation, the path merge and the
// translation, and the builders of the two views.
struct AdminDesignAreaBuilders {
    AdminServiceScreen::ContentBuilder templates;
    AdminServiceScreen::ContentBuilder screens;
};
AdminDesignAreaBuilders installDesignAreas(AdminServiceScreen& console,
                                           AdminDesignAreaOptions options);

// A picture pick of either editor: a pick whose copy failed reaches the editor as no pick, and
// the status line says why in the operator's words (reported under operation).
QCoro::Task<std::optional<editor::EditorAssetRef>>
reportedPick(AdminConsoleState* state, QString operation,
             std::function<QCoro::Task<std::optional<editor::EditorAssetRef>>()> pick);

} // namespace mivo::admin
