/*
 * Feeds the two design editors of the admin console from its state and passes their edits on to
 * the draft areas. Each view listens to the state's changed signal, reduces what it shows to one
 * key string and hands its editor new inputs when that string differs from the last. Edits, undo
 * and redo go from the editor's callbacks to the area, while picked files pass through
 * reportedPick, which turns a failure into a status line and an empty pick. installDesignAreas
 * makes the areas, the file handling and the library once, under the console, and the views it
 * builds share them.
 */
#include "app/admin/admin_templates_screen.h"

#include "app/admin/admin_console_state.h"
#include "app/admin/admin_failure_texts.h"
#include "app/admin/admin_layout_ai_styles.h"
#include "app/admin/admin_layout_library.h"
#include "app/admin/admin_screens_area.h"
#include "app/admin/admin_templates_area.h"
#include "app/admin/prompt_image_cache.h"
#include "app/design/named_print_layout.h"
#include "app/editor/canvas_editor.h"
#include "app/editor/print_layout_editor_panel.h"
#include "app/editor/print_layout_set_editor_panel.h"
#include "app/editor/screen_editor_panel.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/editor_localizations.h"
#include "app/l10n/localizations.h"

#include <QEvent>
#include <QFileInfo>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace mivo::admin {

namespace {

// Both view constructors put the address of the result into the editor's first inputs, so it must
// refer to an object that outlives the editor.
const l10n::EditorLocalizations& editorTexts(const AdminConsoleState& state) {
    return l10n::lookupEditorLocalizations(state.texts().localeName());
}

QString flag(bool on) {
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

} // namespace

// operation and pick are taken by value so that the coroutine's frame keeps them, with all that
// the callable captured, until the pick has ended.
QCoro::Task<std::optional<editor::EditorAssetRef>>
reportedPick(AdminConsoleState* state, QString operation,
             std::function<QCoro::Task<std::optional<editor::EditorAssetRef>>()> pick) {
    const support::TaskTicket alive = state->whileShown();
    try {
        // Called inside the try, so that a throw while starting the pick ends in the same handler
        // as one rethrown by co_await.
        QCoro::Task<std::optional<editor::EditorAssetRef>> picking = pick();
        std::optional<editor::EditorAssetRef> picked = co_await picking;
        co_return picked;
    } catch (...) {
        const QString text =
            failureText(pickedFileFailures(), state->texts(), std::current_exception(), operation);
        // The ticket dates from before the wait. A failure that arrives after that showing has
        // ended still becomes an empty pick, but writes no status line.
        if (alive) {
            state->setStatus(text, AdminStatusTone::error);
        }
    }
    co_return std::nullopt;
}

// The first inputs carry the texts alone; the closing render() adds the draft if the console is
// shown, otherwise a later changed signal does. key_ starts empty and key() holds at least its
// separators, so the first render while shown can't be skipped.
AdminTemplatesScreen::AdminTemplatesScreen(AdminServiceScreen& console, AdminTemplatesArea& area,
                                           AdminVisualAssets& assets,
                                           const AdminDesignAreaOptions& options,
                                           QWidget* libraryBar, QWidget* parent)
    : QWidget(parent), console_(console), area_(area), assets_(assets),
      imageCache_(options.imageCache ? options.imageCache : &PromptImageCache::shared()) {
    setObjectName(QStringLiteral("adminTemplatesScreen"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Taking the bar as a child makes this view its owner. The gap belongs to the bar: without one
    // the editor starts at the top edge.
    if (libraryBar) {
        libraryBar->setParent(this);
        column->addWidget(libraryBar);
        column->addSpacing(12);
    }
    AdminConsoleState& state = console.state();
    editor::PrintLayoutSetEditorPanel::Inputs first;
    first.texts = &editorTexts(state);
    editor_ = new editor::PrintLayoutSetEditorPanel(std::move(first), this, options.pictures);
    column->addWidget(editor_, 1);
    connect(&state, &AdminConsoleState::changed, this, &AdminTemplatesScreen::render);
    render();
}

// One string for all that decides what the editor shows, such as "{...}|0|0|1|0|en|0|0"; when busy
// is set, the first 0 turns to 1 and render() goes on. A value newly shown by the editor has to
// join the list, or a change of it alone would not get there. aiStylesEnabled() is listed although
// no input carries it, because the layouts' buttons come with the inputs.
QString AdminTemplatesScreen::key() const {
    AdminConsoleState& state = console_.state();
    return QStringList{QString::fromStdString(state.layoutSet().toJsonString()),
                       flag(state.busy()),
                       flag(state.layoutLockedByOther()),
                       flag(area_.canUndo()),
                       flag(area_.canRedo()),
                       state.language(),
                       flag(area_.priceShown()),
                       flag(area_.aiStylesEnabled())}
        .join(QLatin1Char('|'));
}

void AdminTemplatesScreen::render() {
    AdminConsoleState& state = console_.state();
    // Returns before key_ is touched, so a change that came while hidden still differs from the
    // stored key at the first signal after the console is shown again.
    if (!state.shown()) {
        return;
    }
    const QString now = key();
    if (now == key_) {
        return;
    }
    // Stored before setInputs(): should that call lead back here through the changed signal, the
    // nested render finds an equal key and returns.
    key_ = now;
    // The callbacks capture these pointers and not the view, so a pick still waiting does not
    // depend on the view. As installed below, the area and the assets belong to DesignAreas, a
    // child of the console.
    AdminTemplatesArea* const area = &area_;
    AdminVisualAssets* const assets = &assets_;
    AdminConsoleState* const console = &state;
    QWidget* const context = &console_;
    PromptImageCache* const cache = imageCache_;
    editor::PrintLayoutSetEditorPanel::Inputs in;
    in.layoutSet = state.layoutSet();
    in.busy = state.busy();
    in.onChanged = [area](const design::PrintLayoutSet& set) { area->changeLayoutSet(set); };
    in.resolveAsset = &AdminVisualAssets::resolveLocalAsset;
    in.pickAsset = [console, assets] {
        // The inner lambda is itself a coroutine, and its capture lives in the closure, not in its
        // frame. reportedPick holds that closure until the copy is done; if it died when this
        // callback returned, assets would be read from a destroyed object.
        return reportedPick(
            console, QStringLiteral("admin.pick_layout_asset"),
            [assets]() -> QCoro::Task<std::optional<editor::EditorAssetRef>> {
                QCoro::Task<std::optional<QString>> copying = assets->pickAndCopyLayoutAsset();
                const std::optional<QString> path = co_await copying;
                if (!path) {
                    co_return std::nullopt;
                }
                // The name shown is that of the copy, not of the file the operator picked: a copy
                // at "assets/asset-17.png" gives "asset-17.png".
                co_return editor::EditorAssetRef{*path, QFileInfo(*path).fileName()};
            });
    };
    in.readOnly = state.layoutLockedByOther();
    in.canUndo = area_.canUndo();
    in.canRedo = area_.canRedo();
    in.onUndo = [area] { area->undoLayout(); };
    in.onRedo = [area] { area->redoLayout(); };
    in.onMessage = [console](const QString& text) { console->setStatus(text); };
    in.layoutActionBuilder = [area, console, context,
                              cache](QWidget* parent,
                                     const design::NamedPrintLayout& layout) -> QWidget* {
        // Copied out because the click comes long after the builder has returned, when the layout
        // reference may no longer hold. The dialog finds the layout again by its id.
        const QString id = layout.id();
        return layoutAiStylesButton(
            *area, console->texts(),
            [context, console, area, cache, id] {
                // A QCoro task starts at the call and runs on after its Task object is dropped, so
                // the click handler returns at the first wait inside.
                QCoro::Task<> showing = showLayoutAiStyles(context, *console, *area, *cache, id);
            },
            parent);
    };
    in.language = state.language();
    in.showPrice = area_.priceShown();
    editor_->setInputs(std::move(in));
}

// Unlike the templates view, the first inputs already hold the draft and the language, so the
// editor has its design even if render() returns early because the console is not shown.
AdminScreensScreen::AdminScreensScreen(AdminConsoleState& state, AdminScreensArea& area,
                                       AdminVisualAssets& assets, editor::PictureCache* pictures,
                                       QWidget* parent)
    : QWidget(parent), state_(state), area_(area), assets_(assets) {
    setObjectName(QStringLiteral("adminScreensScreen"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    editor::ScreenEditorPanel::Inputs first;
    first.design = state.screenDesign();
    first.language = state.language();
    first.texts = &editorTexts(state);
    editor_ = new editor::ScreenEditorPanel(std::move(first), this, pictures);
    column->addWidget(editor_, 1);
    // The editor fits its canvas and its scrolling side column into the console's scroll view;
    // the page is as tall as they are.
    editor_->sideColumn()->installEventFilter(this);
    editor_->canvas().installEventFilter(this);
    connect(&state, &AdminConsoleState::changed, this, &AdminScreensScreen::render);
    render();
}

// Watches the side column and the canvas without consuming their events. Move counts as well as
// Resize because fitHeight() works from their positions and not just their heights.
bool AdminScreensScreen::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::LayoutRequest:
    case QEvent::Resize:
    case QEvent::Move:
    case QEvent::Show:
        fitHeight();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

// The lower of the two bottom edges, measured in this view's coordinates, plus the margin. A side
// column from 0 to 900 and a canvas from 40 to 740 give 900 + 28 = 928. The height is worked out
// afresh each time, so the page shrinks again when the editor does.
void AdminScreensScreen::fitHeight() {
    QWidget* side = editor_->sideColumn();
    QWidget* canvas = &editor_->canvas();
    const int sideBottom = side->mapTo(this, QPoint(0, 0)).y() + side->height();
    const int canvasBottom = canvas->mapTo(this, QPoint(0, 0)).y() + canvas->height();
    const int needed = std::max(sideBottom, canvasBottom) + kBottomMargin;
    if (needed != minimumHeight()) {
        setMinimumHeight(needed);
    }
}

QString AdminScreensScreen::key() const {
    return QStringList{QString::fromStdString(state_.screenDesign().toPrettyJson()),
                       flag(state_.busy()),
                       flag(state_.screenLockedByOther()),
                       flag(area_.canUndo()),
                       flag(area_.canRedo()),
                       state_.language()}
        .join(QLatin1Char('|'));
}

// Follows the same order as the templates' render(): leave while hidden, compare, store the key,
// then pass the inputs.
void AdminScreensScreen::render() {
    if (!state_.shown()) {
        return;
    }
    const QString now = key();
    if (now == key_) {
        return;
    }
    key_ = now;
    AdminScreensArea* const area = &area_;
    AdminVisualAssets* const assets = &assets_;
    AdminConsoleState* const console = &state_;
    editor::ScreenEditorPanel::Inputs in;
    in.design = state_.screenDesign();
    in.busy = state_.busy();
    in.onChanged = [area](const design::ScreenDesignConfig& design) {
        area->changeScreenDesign(design);
    };
    in.readOnly = state_.screenLockedByOther();
    in.canUndo = area_.canUndo();
    in.canRedo = area_.canRedo();
    in.onUndo = [area] { area->undoScreen(); };
    in.onRedo = [area] { area->redoScreen(); };
    in.resolveAsset = &AdminVisualAssets::resolveLocalAsset;
    // No coroutine is needed in between here, since the screen pick already gives a path with its
    // name. The extensions are copied into the closure because they are used after this call's own
    // parameter has gone.
    in.pickAsset = [console, assets](QStringList extensions) {
        return reportedPick(
            console, QStringLiteral("admin.pick_screen_asset"),
            [assets, extensions] { return assets->pickAndCopyScreenAsset(extensions); });
    };
    in.language = state_.language();
    editor_->setInputs(std::move(in));
}

namespace {

// The two tabs' drafts and files, living as long as the console's view.
class DesignAreas : public QObject {
  public:
    DesignAreas(AdminServiceScreen& console, const AdminDesignAreaOptions& options)
        : QObject(&console), screens(console.state()), templates(console.state(), screens),
          files(console.state(), options.assets, &console),
          library(console, templates, files,
                  options.libraryEndpoints.value_or(AdminLayoutLibrary::defaultEndpoints()),
                  options.pictures) {}

    // The order of these members matters: templates is constructed with screens, and library with
    // templates and files. Destruction runs backwards, so library goes before what it was given.
    AdminScreensArea screens;
    AdminTemplatesArea templates;
    AdminVisualAssets files;
    AdminLayoutLibrary library;
};

} // namespace

// Meant to be called once for a console: a second call would set up a second pair of areas over
// the same state. The console owns the areas as their QObject parent, and the returned builders
// hold a plain pointer to them, so they must not be used after the console has gone.
AdminDesignAreaBuilders installDesignAreas(AdminServiceScreen& console,
                                           AdminDesignAreaOptions options) {
    auto* areas = new DesignAreas(console, options);
    editor::PictureCache* pictures = options.pictures;
    return {
        [areas, options](AdminServiceScreen& view) -> QWidget* {
            // A view built again gets the same area, and with it the undo history, while its
            // library bar is new.
            return new AdminTemplatesScreen(
                view, areas->templates, areas->files, options,
                new AdminLayoutLibraryBar(view.state(), areas->library));
        },
        [areas, pictures](AdminServiceScreen& view) -> QWidget* {
            return new AdminScreensScreen(view.state(), areas->screens, areas->files, pictures);
        },
    };
}

} // namespace mivo::admin
