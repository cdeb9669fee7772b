/*
 * Builds the page for editing the guest screens and keeps its widgets in step with a
 * ScreenEditorState that holds the working design. Buttons, canvas and element list pass edits to
 * that state, whose changed signal leads to redraw(), where tabs, canvas, list and inspector are
 * filled again from it. Inputs from the host arrive through setInputs() and end in the same
 * redraw(). Undo and redo are handed to the host's callbacks instead of the state. The canvas
 * height is worked out separately, from the design's proportions and the room visible on the page,
 * whenever sizes change.
 */
#include "app/editor/screen_editor_panel.h"

#include "app/design/editor_seed_strings.h"
#include "app/editor/canvas_editor.h"
#include "app/editor/editor_anchor_scope.h"
#include "app/editor/editor_colors.h"
#include "app/editor/editor_element_list.h"
#include "app/editor/editor_flow_layout.h"
#include "app/editor/editor_icons.h"
#include "app/editor/editor_read_only.h"
#include "app/editor/screen_element_preview.h"
#include "app/editor/screen_eyedropper_layer.h"
#include "app/editor/screen_inspector.h"
#include "app/editor/snap_toggle_chip.h"
#include "app/l10n/editor_localizations.h"
#include "app/l10n/localizations.h"
#include "app/shell/theme.h"
#include "app/shell/themed_widgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWindow>
#include <cmath>

namespace mivo::editor {
namespace {

using design::ScreenDesignConfig;

constexpr int kNoticeTop = 64;
constexpr int kIconPixels = 20;
// Panel width at which the side column changes: from 1650 up it takes 340 pixels, below that 380.
constexpr int kWideWorkArea = 1650;
constexpr int kNarrowSide = 340;
constexpr int kWideSide = 380;
// The canvas never gets smaller than this, however little room there is.
constexpr int kLeastCanvasHeight = 240;
// Left below the canvas inside a scroll view, so its shadow shows.
constexpr int kBelowCanvas = 28;

// Falls back to the default strings when the host gives none. The result is a reference, so texts
// supplied by the host have to outlive its use.
const l10n::EditorLocalizations& textsOf(const ScreenEditorPanel::Inputs& inputs) {
    return inputs.texts ? *inputs.texts : l10n::editorStrings(nullptr);
}

QString tabLabel(ScreenEditorTab tab, const l10n::EditorLocalizations& t) {
    switch (tab) {
    case ScreenEditorTab::welcome:
        return t.tabWelcome();
    case ScreenEditorTab::promptChoice:
        return t.tabPromptChoice();
    case ScreenEditorTab::recording:
        return t.tabRecording();
    case ScreenEditorTab::technicalPause:
        return t.tabTechnicalPause();
    case ScreenEditorTab::sharing:
        return t.tabSharing();
    case ScreenEditorTab::payment:
        return t.tabPayment();
    case ScreenEditorTab::prepayment:
        // Leaves the switch for the return at the end, which also gives a result for a value
        // outside the enum. The two icon functions below are built the same way.
        break;
    }
    return t.tabPrepayment();
}

EditorIcon tabIcon(ScreenEditorTab tab) {
    switch (tab) {
    case ScreenEditorTab::welcome:
        return EditorIcon::button;
    case ScreenEditorTab::promptChoice:
        return EditorIcon::filter;
    case ScreenEditorTab::recording:
        return EditorIcon::addPhoto;
    case ScreenEditorTab::technicalPause:
        return EditorIcon::textSign;
    case ScreenEditorTab::sharing:
        return EditorIcon::qrCode;
    case ScreenEditorTab::payment:
    case ScreenEditorTab::prepayment:
        break;
    }
    return EditorIcon::grid;
}

EditorIcon kindIcon(ScreenElementKind kind) {
    switch (kind) {
    case ScreenElementKind::box:
        return EditorIcon::frame;
    case ScreenElementKind::button:
        return EditorIcon::button;
    case ScreenElementKind::customText:
        return EditorIcon::textSign;
    case ScreenElementKind::customImage:
        return EditorIcon::image;
    case ScreenElementKind::customVideo:
        break;
    }
    return EditorIcon::film;
}

// The icon is drawn in a fixed colour, so it has to be chosen to suit the button: onPrimary on a
// filled one, primary on an outlined one. Auto-default is off so that Enter in a dialog does not
// press a tool button.
QPushButton* toolButton(const QString& name, const QString& text, EditorIcon icon, bool filled,
                        QWidget* parent) {
    QPushButton* b = shell::makeButton(
        text, name, filled ? shell::ButtonKind::filled : shell::ButtonKind::outlined, parent,
        {.autoDefault = false});
    const shell::ThemeColors& colors = shell::themeColors();
    b->setIcon(editorIcon(icon, filled ? colors.onPrimary : colors.primary, kIconPixels));
    b->setIconSize(QSize(kIconPixels, kIconPixels));
    return b;
}

} // namespace

ScreenEditorPanel::ScreenEditorPanel(Inputs inputs, QWidget* parent, PictureCache* pictures)
    : QWidget(parent), inputs_(std::move(inputs)), texts_(textsOf(inputs_)), pictures_(pictures) {
    setObjectName(QStringLiteral("screenEditor"));
    // Created before the other widgets because the inspector takes a reference to it and the
    // callbacks below use it.
    state_ = new ScreenEditorState(
        inputs_.design, inputs_.language,
        [this](const ScreenDesignConfig& d) {
            if (inputs_.onChanged) {
                // Called through a copy: the host may answer by calling setInputs(), which
                // replaces inputs_ and would destroy the function while it is still running.
                const auto report = inputs_.onChanged;
                report(d);
            }
        },
        texts_, this);

    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("screenEditorContent"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildHeader());
    column->addSpacing(14);
    column->addWidget(buildTabs());
    column->addSpacing(12);
    column->addWidget(buildAddBar());
    column->addSpacing(14);

    auto* work = new QHBoxLayout;
    work->setContentsMargins(0, 0, 0, 0);
    work->setSpacing(16);
    canvas_ = new CanvasEditor(content);
    canvas_->setObjectName(QStringLiteral("screenCanvas"));
    // Aligned to the top so the row does not stretch the canvas vertically; its height comes from
    // fitCanvasHeight(), while the stretch of 1 gives it the width the side column leaves.
    work->addWidget(canvas_, 1, Qt::AlignTop);
    // Lets eventFilter() see when the layout moves or resizes the canvas, which the panel's own
    // resize event does not tell.
    canvas_->installEventFilter(this);
    // A sibling, not a child: the canvas's own drawing, which the eyedropper samples, must not
    // hold the layer's hint.
    eyedropper_ = new ScreenEyedropperLayer(
        texts_.eyedropperHint(), [this](QPointF at) { sampleCanvas(at); },
        [this] { state_->cancelEyedropper(); }, content);
    // Not part of any layout, so its geometry is copied from the canvas by hand in eventFilter()
    // and redraw(). It stays hidden until the state reports an active eyedropper.
    eyedropper_->hide();
    side_ = new QWidget(content);
    side_->setObjectName(QStringLiteral("screenSideColumn"));
    auto* sideColumn = new QVBoxLayout(side_);
    sideColumn->setContentsMargins(0, 0, 0, 0);
    sideColumn->setSpacing(12);
    // The asset picker is passed as a function that reads inputs_ when called, so the inspector
    // gets the current one after setInputs() too.
    inspector_ = new ScreenInspector(
        *state_, texts_, [this] { return inputs_.pickAsset; }, side_);
    inspector_->setObjectName(QStringLiteral("screenInspector"));
    sideColumn->addWidget(inspector_);
    // Starts with its title and empty text but no entries; showElementList() supplies those on the
    // first redraw.
    elements_ = new EditorElementList(
        {texts_.screenElementsTitle(), {}, {}, {}, texts_.screenElementsEmpty()}, side_);
    elements_->setObjectName(QStringLiteral("screenElementList"));
    sideColumn->addWidget(elements_);
    // Takes up spare height, so a short inspector and list stay together at the top.
    sideColumn->addStretch();
    sideScroll_ = new QScrollArea(content);
    sideScroll_->setObjectName(QStringLiteral("screenSideScroll"));
    sideScroll_->setFrameShape(QFrame::NoFrame);
    sideScroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    sideScroll_->setWidgetResizable(true);
    sideScroll_->setWidget(side_);
    sideScroll_->viewport()->setAutoFillBackground(false);
    // Must follow setWidget(), because QScrollArea turns on background filling for the widget it
    // is given. With both switched off, the page behind shows through the column.
    side_->setAutoFillBackground(false);
    sideScroll_->setFixedWidth(kWideSide);
    work->addWidget(sideScroll_, 0, Qt::AlignTop);
    column->addLayout(work, 1);

    cover_ = new EditorReadOnly(content, kNoticeTop, texts_, this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(cover_);

    // Connected last, since redraw() touches nearly all the widgets made above. The direct call
    // then fills them for the first time without waiting for a change.
    connect(state_, &ScreenEditorState::changed, this, &ScreenEditorPanel::redraw);
    redraw();
}

ScreenEditorPanel::~ScreenEditorPanel() = default;

QWidget* ScreenEditorPanel::buildHeader() {
    auto* header = new QWidget;
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto* title = new QLabel(texts_.guestScreensTitle(), header);
    title->setObjectName(QStringLiteral("guestScreensTitle"));
    title->setFont(shell::themeFont(28, QFont::Black));
    row->addWidget(title, 1);
    undo_ = toolButton(QStringLiteral("editorUndo"), texts_.editorUndo(), EditorIcon::undo, false,
                       header);
    redo_ = toolButton(QStringLiteral("editorRedo"), texts_.editorRedo(), EditorIcon::redo, false,
                       header);
    restore_ = toolButton(QStringLiteral("restoreDefaults"), texts_.restoreDefaults(),
                          EditorIcon::rotate, false, header);
    // Undo and redo belong to the host, which has the history and reports through canUndo and
    // canRedo what is possible. Without a callback a click does nothing. Restoring the defaults,
    // by contrast, is an edit of the working state.
    connect(undo_, &QPushButton::clicked, this, [this] {
        if (inputs_.onUndo) {
            inputs_.onUndo();
        }
    });
    connect(redo_, &QPushButton::clicked, this, [this] {
        if (inputs_.onRedo) {
            inputs_.onRedo();
        }
    });
    connect(restore_, &QPushButton::clicked, this, [this] { state_->reset(); });
    for (QPushButton* b : {undo_, redo_, restore_}) {
        row->addWidget(b);
    }
    return header;
}

QWidget* ScreenEditorPanel::buildTabs() {
    auto* line = new QWidget;
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    tabs_ = new QWidget(line);
    tabs_->setObjectName(QStringLiteral("screenTabs"));
    auto* segments = new QHBoxLayout(tabs_);
    segments->setContentsMargins(0, 0, 0, 0);
    segments->setSpacing(0);
    // The buttons are stored in the order of kScreenEditorTabs, and redraw() pairs the two by
    // index, so one must not be reordered without the other.
    for (const ScreenEditorTab tab : kScreenEditorTabs) {
        auto* segment = new QPushButton(tabLabel(tab, texts_), tabs_);
        segment->setObjectName(QStringLiteral("screenTab-") +
                               QString::fromStdString(screenKey(tab)));
        segment->setAutoDefault(false);
        segment->setCheckable(true);
        segment->setFont(shell::themeFont(14, QFont::DemiBold));
        segment->setIconSize(QSize(18, 18));
        connect(segment, &QPushButton::clicked, this, [this, tab] { state_->setTab(tab); });
        segments->addWidget(segment);
        tabButtons_.push_back(segment);
    }
    row->addWidget(tabs_);
    // The starting value here is soon replaced: redraw() sets the chip from state_->snapping().
    snapping_ = new SnapToggleChip(
        true, [this](bool on) { state_->setSnapping(on); }, texts_, line);
    row->addWidget(snapping_);
    row->addStretch();
    return line;
}

QWidget* ScreenEditorPanel::buildAddBar() {
    addBar_ = new QWidget;
    addBar_->setObjectName(QStringLiteral("screenAddElements"));
    auto* row = new EditorFlowLayout(8, addBar_);
    row->setContentsMargins(0, 0, 0, 0);
    // The last string of each row is the element type handed to addCustomElement() and stored in
    // the design, so it is data and must not be translated like the label.
    const std::tuple<const char*, QString, EditorIcon, QString> adds[] = {
        {"elementText", texts_.elementText(), EditorIcon::textSign, QStringLiteral("text")},
        {"elementImage", texts_.elementImage(), EditorIcon::image, QStringLiteral("image")},
        {"elementVideo", texts_.elementVideo(), EditorIcon::film, QStringLiteral("video")},
    };
    for (const auto& [name, text, icon, type] : adds) {
        QPushButton* b = toolButton(QLatin1String(name), text, icon, true, addBar_);
        // A plain copy for the lambda to capture, since type is a binding into adds, which lives
        // only as long as this method.
        const QString kind = type;
        connect(b, &QPushButton::clicked, this, [this, kind] { state_->addCustomElement(kind); });
        row->addWidget(b);
    }
    QPushButton* background =
        toolButton(QStringLiteral("elementBackground"), texts_.elementBackground(),
                   EditorIcon::landscape, false, addBar_);
    // The background is not among the elements and has no id, so choosing it means selecting
    // nothing.
    connect(background, &QPushButton::clicked, this, [this] { state_->select(std::nullopt); });
    row->addWidget(background);
    arrange_ = toolButton(QStringLiteral("arrangeButtons"), texts_.arrangeButtons(),
                          EditorIcon::grid, false, addBar_);
    connect(arrange_, &QPushButton::clicked, this, [this] { state_->arrangeSharingButtons(); });
    row->addWidget(arrange_);
    return addBar_;
}

// Takes over everything from the host except the texts. The labels were made from the texts given
// at construction and are not rebuilt here, so a new pointer would mix two languages.
void ScreenEditorPanel::setInputs(Inputs inputs) {
    const l10n::EditorLocalizations* texts = inputs_.texts;
    inputs_ = std::move(inputs);
    inputs_.texts = texts;
    // A change of language alone does not rebuild the working copy.
    state_->setLanguage(inputs_.language);
    state_->setDesign(inputs_.design);
    // Needed even if the design is unchanged, because readOnly, busy, canUndo or canRedo may
    // differ and the state knows nothing of them.
    redraw();
}

void ScreenEditorPanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The new side width changes the canvas width only when the layout runs again; the canvas's
    // own resize event then brings another fitCanvasHeight() through eventFilter().
    sideScroll_->setFixedWidth(width() >= kWideWorkArea ? kNarrowSide : kWideSide);
    fitCanvasHeight();
}

// Watches the canvas and the host's scroll viewport. A taller or shorter viewport changes the room
// for the canvas without resizing this panel, so it has to be watched too. Events are passed on,
// not consumed.
bool ScreenEditorPanel::eventFilter(QObject* watched, QEvent* event) {
    if ((watched == canvas_ || watched == watchedViewport_.data()) &&
        event->type() == QEvent::Resize) {
        fitCanvasHeight();
    }
    if (watched == canvas_ && (event->type() == QEvent::Resize || event->type() == QEvent::Move)) {
        // Follows moves as well as resizes, or the layer would no longer cover the canvas after it
        // shifts within the page.
        eyedropper_->setGeometry(canvas_->geometry());
    }
    return QWidget::eventFilter(watched, event);
}

void ScreenEditorPanel::fitCanvasHeight() {
    // As tall as the design at the width the row leaves it, so the screen sits right under the
    // add bar, but no taller than the room that is shown: the canvas then scales down to it. The
    // side column scrolls within the same height.
    const QSizeF size = canvas_->inputs().canvasSize;
    const int room = 2 * CanvasEditor::kShadowRoom;
    // Before the first layout, or with no design size yet, there is no usable width; going on
    // would divide by zero or give a negative height.
    if (size.width() <= 0 || canvas_->width() <= room) {
        return;
    }
    // The shadow room is taken off before scaling and added back afterwards, as it does not grow
    // with the design. For a 1600 x 900 design with 800 pixels left after it, the result is 450
    // plus the room.
    const int byWidth =
        int(std::ceil((canvas_->width() - room) * size.height() / size.width())) + room;
    const int height = std::max(kLeastCanvasHeight, std::min(byWidth, roomForCanvas()));
    // Setting a height only when it differs ends the cycle in which this method resizes the canvas
    // and the resize event calls it again.
    if (height != canvas_->height()) {
        canvas_->setFixedHeight(height);
    }
    if (height != sideScroll_->height()) {
        sideScroll_->setFixedHeight(height);
    }
}

// The nearest scroll area above the panel that has the panel inside its scrolled widget, or null
// if the page does not scroll. Passing the ancestor test is also what makes the mapTo() call in
// roomForCanvas() valid.
QScrollArea* ScreenEditorPanel::hostScroll() const {
    for (QWidget* up = parentWidget(); up; up = up->parentWidget()) {
        if (auto* scroll = qobject_cast<QScrollArea*>(up);
            scroll && scroll->widget() && scroll->widget()->isAncestorOf(this)) {
            return scroll;
        }
    }
    return nullptr;
}

int ScreenEditorPanel::roomForCanvas() const {
    if (QScrollArea* scroll = hostScroll()) {
        // Measured within the scrolled widget, not the viewport, so the result stays the same
        // while the user scrolls. A viewport 900 high with the canvas at 180 leaves 900 - 180 - 28
        // = 692. The result can be negative; fitCanvasHeight() then uses its minimum.
        const int top = canvas_->mapTo(scroll->widget(), QPoint(0, 0)).y();
        return scroll->viewport()->height() - top - kBelowCanvas;
    }
    return height() - canvas_->mapTo(this, QPoint(0, 0)).y();
}

void ScreenEditorPanel::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    QScrollArea* scroll = hostScroll();
    QWidget* viewport = scroll ? scroll->viewport() : nullptr;
    // The panel may have been placed in another scroll area since it was last shown, so the filter
    // is moved from the former viewport to the present one. If neither has changed, nothing is
    // installed twice.
    if (viewport != watchedViewport_) {
        if (watchedViewport_) {
            watchedViewport_->removeEventFilter(this);
        }
        watchedViewport_ = viewport;
        if (viewport) {
            viewport->installEventFilter(this);
        }
    }
    fitCanvasHeight();
    // Show events come again each time the page is shown, but the anchors are set on the first one
    // alone.
    if (!marked_) {
        marked_ = true;
        EditorAnchorScope::mark(tabs_, QString::fromLatin1(anchor_ids::screenTabs));
        EditorAnchorScope::mark(addBar_, QString::fromLatin1(anchor_ids::screenAddElements));
        EditorAnchorScope::mark(canvas_, QString::fromLatin1(anchor_ids::screenCanvas));
        EditorAnchorScope::mark(inspector_, QString::fromLatin1(anchor_ids::screenInspector));
    }
}

// Brings every part in line with the state and the inputs. It runs after each change, so it
// updates existing widgets rather than creating the page anew.
void ScreenEditorPanel::redraw() {
    cover_->setReadOnly(inputs_.readOnly);
    undo_->setEnabled(!inputs_.busy && inputs_.canUndo);
    redo_->setEnabled(!inputs_.busy && inputs_.canRedo);
    restore_->setEnabled(!inputs_.busy);
    const shell::ThemeColors& colors = shell::themeColors();
    for (std::size_t i = 0; i < tabButtons_.size(); ++i) {
        const ScreenEditorTab tab = kScreenEditorTabs[i];
        const bool chosen = tab == state_->tab();
        QPushButton* segment = tabButtons_[i];
        segment->setChecked(chosen);
        const QColor ink = chosen ? colors.onSecondaryContainer : colors.onSurface;
        segment->setIcon(editorIcon(tabIcon(tab), ink, 18));
        const bool first = i == 0;
        const bool last = i + 1 == tabButtons_.size();
        // Neighbouring segments share one border line: only the first draws its left edge, and the
        // outer corners of the first and last are rounded by 24 pixels. Each arg() fills the
        // lowest marker left, wherever it occurs, so the order of the calls must follow the
        // numbers.
        segment->setStyleSheet(
            QStringLiteral("QPushButton { min-height: 48px; padding: 0px 14px; border: 1px solid "
                           "%1; border-left-width: %2px; border-top-left-radius: %3px; "
                           "border-bottom-left-radius: %3px; border-top-right-radius: %4px; "
                           "border-bottom-right-radius: %4px; background-color: %5; color: %6; }")
                .arg(colors.outline.name())
                .arg(first ? 1 : 0)
                .arg(first ? 24 : 0)
                .arg(last ? 24 : 0)
                .arg(chosen ? colors.secondaryContainer.name() : QStringLiteral("transparent"),
                     ink.name()));
    }
    snapping_->setValue(state_->snapping());
    // Offered on the sharing tab alone, because the action rewrites the sharing buttons regardless
    // of which tab is open.
    arrange_->setVisible(state_->tab() == ScreenEditorTab::sharing);
    showCanvas();
    showElementList();
    inspector_->redraw();
    eyedropper_->setGeometry(canvas_->geometry());
    eyedropper_->setVisible(state_->eyedropperActive());
}

void ScreenEditorPanel::sampleCanvas(QPointF position) {
    // A copy of the target path, read before the eyedropper is switched off below, since it is
    // still needed for the write afterwards.
    const std::optional<JsonPath> target = state_->eyedropperPath();
    if (!target) {
        return;
    }
    // The pixel ratio of the native window where the panel has one of its own; an embedded widget
    // usually has none and uses its own ratio.
    const double ratio = windowHandle() ? windowHandle()->devicePixelRatio() : devicePixelRatioF();
    const std::optional<QColor> colour = sampleBoundaryColor(canvas_, position, ratio);
    // Outside the drawn canvas there is no colour: the eyedropper stays on.
    if (!colour || !state_->eyedropperActive()) {
        return;
    }
    // Switched off before the colour is stored, so the redraw that follows the write already finds
    // the eyedropper inactive.
    state_->cancelEyedropper();
    state_->set(*target, colorToHex(*colour).toStdString());
}

void ScreenEditorPanel::showCanvas() {
    const ScreenDesignConfig d = state_->design();
    CanvasEditorInputs canvas;
    canvas.canvasSize = QSizeF(d.canvas().width, d.canvas().height);
    // Chosen by the locale of the editor's texts, not by the design language in inputs_.
    const QString layoutWord =
        design::EditorSeedStrings::forLanguage(texts_.localeName()).layoutWord;
    // Collects the previews in use on this redraw. A widget already known by its id gets new
    // inputs instead of being replaced, so a drag does not create new widgets at each step. The
    // pointers are guarded: one deleted elsewhere reads as null and is made again.
    QHash<QString, QPointer<ScreenElementPreview>> previews;
    for (const ScreenEditorElement& e : state_->elements()) {
        ScreenElementPreview* child = nullptr;
        // If two elements have the same id, the second is added to the canvas without a preview,
        // because one widget cannot stand in two places.
        if (!previews.contains(e.id)) {
            ScreenElementPreview::Inputs in{e, inputs_.resolveAsset, layoutWord, &texts_};
            QPointer<ScreenElementPreview> kept = previews_.value(e.id);
            if (kept) {
                kept->setInputs(std::move(in));
            } else {
                kept = new ScreenElementPreview(std::move(in), nullptr, pictures_);
            }
            previews.insert(e.id, kept);
            child = kept.data();
        }
        canvas.items.push_back({e.id, QRectF(e.box.x, e.box.y, e.box.w, e.box.h), child,
                                e.box.rotation, int(e.box.zIndex), false});
    }
    // Previews of elements that are gone, or belong to another tab, drop out of the map here. It
    // holds guarded pointers, so this by itself deletes no widget.
    previews_ = std::move(previews);
    if (state_->selectedId()) {
        canvas.selectedIds = {*state_->selectedId()};
    }
    // The extra flag is ignored here and in the element list, since the state keeps a single
    // selected id.
    canvas.onSelect = [this](const QString& id, bool) { state_->select(id); };
    canvas.onClearSelection = [this] { state_->select(std::nullopt); };
    canvas.onMove = [this](const QString& id, QPointF delta) { state_->moveElement(id, delta); };
    canvas.onResize = [this](const QString& id, QPointF delta) {
        state_->resizeElement(id, delta);
    };
    canvas.onRotate = [this](const QString& id, double degrees) {
        state_->rotateElement(id, degrees);
    };
    // The background is handed over separately from the items, and its widget is reused across
    // redraws and tabs like the previews.
    const design::BackgroundDesign& background = screenBackground(d, state_->tab());
    if (background_) {
        background_->setInputs(background, inputs_.resolveAsset, canvas.canvasSize);
    } else {
        background_ = new ScreenPreviewBackground(background, inputs_.resolveAsset,
                                                  canvas.canvasSize, nullptr, pictures_);
    }
    canvas.background = background_.data();
    canvas.snapping = state_->snapping();
    // The same value as the minimum side in resizeElement(). If they differed, the canvas would
    // allow a size during a drag that the state then changes.
    canvas.minItemSide = 40;
    canvas_->setInputs(std::move(canvas));
    // Has to follow setInputs(), because the height is computed from the canvas size the canvas
    // now holds.
    fitCanvasHeight();
}

void ScreenEditorPanel::showElementList() {
    const std::vector<ScreenEditorElement> list = state_->elements();
    std::vector<EditorElementEntry> entries;
    const QColor ink = shell::themeColors().onSurfaceVariant;
    // Walks the elements backwards, so the last one comes first in the list. On the welcome tab
    // the layout picker is on top and the live preview at the bottom. Layers are not looked at, so
    // changing a zIndex does not reorder the rows.
    for (auto e = list.rbegin(); e != list.rend(); ++e) {
        entries.push_back({e->id, editorIcon(kindIcon(e->kind), ink, 24), e->label});
    }
    QSet<QString> selected;
    if (state_->selectedId()) {
        selected.insert(*state_->selectedId());
    }
    elements_->setInputs({texts_.screenElementsTitle(), std::move(entries), selected,
                          [this](const QString& id, bool) { state_->select(id); },
                          texts_.screenElementsEmpty()});
}

} // namespace mivo::editor
