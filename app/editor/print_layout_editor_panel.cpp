/*
 * Turns what the user does on the toolbar, the canvas and the side panel into new PrintLayout
 * values and hands them to the host through onChanged. The panel never edits its own layout: a
 * change becomes visible when the host passes the new page back through setInputs. Its own state
 * is mainly the selection, kept as element ids, and the snapping switch. After a change of either,
 * redraw pushes everything to the three child widgets. Picking pictures and presets runs in
 * coroutines, which must check that the panel still lives before they touch it again.
 */
#include "app/editor/print_layout_editor_panel.h"

#include "app/design/layout_preset.h"
#include "app/editor/editor_anchor_scope.h"
#include "app/editor/layout_canvas_editor.h"
#include "app/editor/layout_presets_dialog.h"
#include "app/editor/layout_side_panel.h"
#include "app/editor/print_layout_edits.h"
#include "app/editor/print_layout_normalize.h"
#include "app/editor/print_layout_toolbar.h"
#include "app/l10n/editor_localizations.h"
#include "app/l10n/localizations.h"
#include "app/support/task_guard.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace mivo::editor {
namespace {

using design::PhotoStyle;
using design::PrintLayout;
using design::PrintLayoutElement;
using design::PrintLayoutElementType;

constexpr int kBelowToolbar = 16;
constexpr int kBesideCanvas = 8;
constexpr int kSidePanelWidth = 340;

// Falls back to the default strings when the host gives none.
const l10n::EditorLocalizations& textsOf(const PrintLayoutEditorPanel::Inputs& inputs) {
    return inputs.texts ? *inputs.texts : l10n::editorStrings(nullptr);
}

} // namespace

// texts_ is taken from inputs_ and not from the parameter, which has been moved from by then; this
// needs inputs_ to be initialised first.
PrintLayoutEditorPanel::PrintLayoutEditorPanel(Inputs inputs, QWidget* parent,
                                               PictureCache* pictures)
    : QWidget(parent), inputs_(std::move(inputs)), texts_(textsOf(inputs_)) {
    setObjectName(QStringLiteral("printLayoutEditor"));
    PrintLayoutToolbar::Actions actions;
    actions.addPhoto = [this] { addPhotoElement(); };
    actions.addImage = [this] { addImageElement(); };
    actions.addQr = [this] { addQrElement(); };
    actions.choosePreset = [this] { chooseLayoutPreset(); };
    actions.fill = [this] { fillCanvasWithSelected(); };
    actions.duplicate = [this] { duplicateSelectedElements(); };
    actions.remove = [this] { deleteSelectedElements(); };
    // The handler is looked up at the click, not when the toolbar is built, so one replaced
    // through setInputs takes effect at once.
    actions.undo = [this] {
        if (inputs_.onUndo) {
            inputs_.onUndo();
        }
    };
    actions.redo = [this] {
        if (inputs_.onRedo) {
            inputs_.onRedo();
        }
    };
    actions.setPortrait = [this](bool portrait) { setLayoutPortrait(portrait); };
    // Snapping belongs to the panel and is not reported to the host. The redraw passes it to both
    // the toolbar and the canvas.
    actions.setSnapping = [this](bool on) {
        snapping_ = on;
        redraw();
    };
    toolbar_ = new PrintLayoutToolbar(std::move(actions), texts_, this);
    canvas_ = new LayoutCanvasEditor(this, pictures);
    side_ = new LayoutSidePanel({.layout = inputs_.layout, .texts = &texts_}, this);
    side_->setFixedWidth(kSidePanelWidth);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(toolbar_);
    column->addSpacing(kBelowToolbar);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(kBesideCanvas);
    // The canvas takes all spare width, as the side panel's is fixed.
    row->addWidget(canvas_, 1);
    row->addWidget(side_);
    column->addLayout(row, 1);
    // Fills the children from the first inputs, so they are right before setInputs is ever called.
    redraw();
}

PrintLayoutEditorPanel::~PrintLayoutEditorPanel() = default;

// Takes over everything but the texts, which stay as given at construction because the children
// were built with them. The selection is kept by id and so carries over to the new page; an id
// that is no longer on the page matches no element.
void PrintLayoutEditorPanel::setInputs(Inputs inputs) {
    const l10n::EditorLocalizations* texts = inputs_.texts;
    inputs_ = std::move(inputs);
    inputs_.texts = texts;
    redraw();
}

void PrintLayoutEditorPanel::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Marked once the panel lies in its screen, where the tour's scope can be found.
    if (!marked_) {
        // A widget can be shown many times, and the flag keeps the marking to the first.
        marked_ = true;
        EditorAnchorScope::mark(toolbar_, QString::fromLatin1(anchor_ids::layoutToolbar));
        EditorAnchorScope::mark(canvas_, QString::fromLatin1(anchor_ids::layoutCanvas));
        EditorAnchorScope::mark(side_, QString::fromLatin1(anchor_ids::layoutSidePanel));
    }
}

// Gives copies in the page's order, not in the order of selection, so duplicates are appended in
// the same order as their originals.
std::vector<PrintLayoutElement> PrintLayoutEditorPanel::selectedElements() const {
    std::vector<PrintLayoutElement> selected;
    for (const PrintLayoutElement& e : inputs_.layout.elements()) {
        if (selectedIds_.contains(e.id())) {
            selected.push_back(e);
        }
    }
    return selected;
}

// Answers only when exactly one id is selected and is on the page. With two selected it gives
// none, which leaves fill, reordering and image picking without effect.
std::optional<PrintLayoutElement> PrintLayoutEditorPanel::selectedElement() const {
    if (selectedIds_.size() != 1) {
        return std::nullopt;
    }
    for (const PrintLayoutElement& e : inputs_.layout.elements()) {
        if (e.id() == selectedIds_.front()) {
            return e;
        }
    }
    return std::nullopt;
}

// The elements a canvas gesture acts on. With a and b selected, dragging a gives {a, b}, while
// dragging the unselected c gives {c} alone and leaves the selection as it is.
QSet<QString> PrintLayoutEditorPanel::activeIds(const QString& id) const {
    if (selectedIds_.contains(id)) {
        return QSet<QString>(selectedIds_.begin(), selectedIds_.end());
    }
    return {id};
}

// Works out the state of all three children from inputs_ and the selection. Call it after changing
// selectedIds_ or snapping_, since nothing else brings the children up to date.
void PrintLayoutEditorPanel::redraw() {
    const PrintLayout& page = inputs_.layout;
    const std::vector<PrintLayoutElement> selected = selectedElements();
    const std::optional<PrintLayoutElement> single = selectedElement();
    // One QR element in the selection turns duplicating off for the whole selection, because a
    // page takes only one.
    const bool containsQr =
        std::any_of(selected.begin(), selected.end(), [](const PrintLayoutElement& e) {
            return e.type() == PrintLayoutElementType::qr;
        });
    const bool busy = inputs_.busy;
    // A square page counts as not portrait, since height must exceed width.
    toolbar_->setInputs({
        .canAdd = !busy,
        .canAddQr = !busy && !page.hasQrElement(),
        .canChoosePreset = !busy,
        .canFill = !busy && single && single->type() != PrintLayoutElementType::qr,
        // Duplicate and delete do not wait for the host's action.
        .canDuplicate = !selected.empty() && !containsQr,
        .canDelete = !selected.empty(),
        .canUndo = !busy && inputs_.canUndo,
        .canRedo = !busy && inputs_.canRedo,
        .canTurn = !busy,
        .portrait = page.height() > page.width(),
        .snapping = snapping_,
    });

    // Sets for quick lookup; the order of selection is lost here, and selectedIds_ keeps it.
    const QSet<QString> ids(selectedIds_.begin(), selectedIds_.end());
    canvas_->setInputs({
        .layout = page,
        .resolveAsset = inputs_.resolveAsset,
        .selectedIds = ids,
        .onSelect = [this](const QString& id, bool extend) { selectElement(id, extend); },
        .onClearSelection = [this] { clearSelection(); },
        .onMove = [this](const QString& id, QPointF delta) { moveElement(id, delta); },
        .onResize = [this](const QString& id, QPointF delta) { resizeElement(id, delta); },
        .onRotate = [this](const QString& id, double angle) { rotateElement(id, angle); },
        .snapping = snapping_,
    });

    LayoutPanelCallbacks callbacks;
    callbacks.onElementChanged = [this](const PrintLayoutElement& e) { updateElement(e); };
    callbacks.onPickImage = [this] { pickSelectedImage(); };
    // The flag picks the side: true for the background, false for the foreground.
    callbacks.onPickPhotoBackground = [this](std::int64_t n) { pickPhotoPicture(n, true); };
    callbacks.onPickPhotoForeground = [this](std::int64_t n) { pickPhotoPicture(n, false); };
    callbacks.onClearPhotoBackground = [this](std::int64_t n) { clearPhotoPicture(n, true); };
    callbacks.onClearPhotoForeground = [this](std::int64_t n) { clearPhotoPicture(n, false); };
    callbacks.onPhotoAiChanged = [this](std::int64_t n, bool on) { togglePhotoAi(n, on); };
    callbacks.onOrderChanged = [this](int delta) { changeSelectedElementOrder(delta); };
    side_->setInputs({
        .selectedElement = single,
        .selectedCount = int(selected.size()),
        .layout = page,
        .selectedIds = ids,
        .onSelect = [this](const QString& id, bool extend) { selectElement(id, extend); },
        .callbacks = std::move(callbacks),
        .texts = &texts_,
    });
}

// The way out for most edits: the page is normalised, then reported. inputs_.layout is not touched
// here, but the host may call setInputs from within onChanged, so read it again afterwards instead
// of relying on an earlier copy.
void PrintLayoutEditorPanel::applyLayout(const PrintLayout& page) {
    if (inputs_.onChanged) {
        inputs_.onChanged(normalizePrintLayout(page));
    }
}

void PrintLayoutEditorPanel::updateElement(const PrintLayoutElement& element) {
    applyLayout(withReplaced(inputs_.layout, element));
}

// Runs the transform over every element and reports one page, so moving five selected elements is
// a single change to the host. The transform must return elements it does not mean to change as
// they are.
void PrintLayoutEditorPanel::updateElements(
    const std::function<PrintLayoutElement(const PrintLayoutElement&)>& transform) {
    std::vector<PrintLayoutElement> elements;
    for (const PrintLayoutElement& e : inputs_.layout.elements()) {
        elements.push_back(transform(e));
    }
    applyLayout(inputs_.layout.copyWith({.elements = std::move(elements)}));
}

void PrintLayoutEditorPanel::addElement(const PrintLayoutElement& element) {
    applyLayout(withAppended(inputs_.layout, {element}));
    // Selecting by id works whether the host has already passed the page back or does so later; in
    // that case the redraw in setInputs shows the selection.
    selectedIds_ = {element.id()};
    redraw();
}

void PrintLayoutEditorPanel::addPhotoElement() {
    addElement(newPhotoElement(inputs_.layout, newLayoutElementId(PrintLayoutElementType::photo)));
}

QCoro::Task<> PrintLayoutEditorPanel::addImageElement() {
    // Taken before the first suspension, while the panel surely lives. The host or the user may
    // close the panel while the picker is open.
    const support::TaskTicket alive = support::TaskTicket::whileAlive(this);
    // The task gets a name before it is awaited, as in PictureCache::fetch, so that no temporary
    // lives inside the co_await expression.
    QCoro::Task<std::optional<EditorAssetRef>> picking = pick();
    const std::optional<EditorAssetRef> picked = co_await picking;
    // The ticket is tested before any member is used. A pick that ends without an asset changes
    // nothing.
    if (!alive || !picked) {
        co_return;
    }
    // Placed on the page as it is now, not as it was when the pick began.
    addElement(newImageElement(inputs_.layout, newLayoutElementId(PrintLayoutElementType::image),
                               picked->path));
}

void PrintLayoutEditorPanel::addQrElement() {
    // Checked here as well as in the toolbar's canAddQr, so the rule of one QR holds however this
    // is reached, and the user is told why nothing was added.
    if (inputs_.layout.hasQrElement()) {
        if (inputs_.onMessage) {
            inputs_.onMessage(texts_.onlyOneQrAllowed());
        }
        return;
    }
    addElement(newQrElement(inputs_.layout, newLayoutElementId(PrintLayoutElementType::qr)));
}

QCoro::Task<> PrintLayoutEditorPanel::chooseLayoutPreset() {
    const support::TaskTicket alive = support::TaskTicket::whileAlive(this);
    QCoro::Task<std::optional<design::LayoutPreset>> choosing = editor::chooseLayoutPreset(
        this, QSizeF(inputs_.layout.width(), inputs_.layout.height()), texts_);
    const std::optional<design::LayoutPreset> preset = co_await choosing;
    if (!alive || !preset) {
        co_return;
    }
    // Applied to the page as it is after the dialog. It is normalised here and not through
    // applyLayout, because the selection below needs the ids of the final page.
    const PrintLayout page = normalizePrintLayout(applyLayoutPreset(*preset, inputs_.layout));
    if (inputs_.onChanged) {
        inputs_.onChanged(page);
    }
    // The host's callback may have destroyed the panel, so the ticket is tested a second time
    // before the selection is touched.
    if (!alive) {
        co_return;
    }
    // The old ids may not exist on the new page, so the selection starts again at its first
    // element, or stays empty on an empty page.
    selectedIds_.clear();
    if (!page.elements().empty()) {
        selectedIds_.push_back(page.elements().front().id());
    }
    redraw();
}

// Lays the element over the whole page and sets it upright: on a page of 1200 by 1800 it ends at
// 0, 0 with that size and rotation 0. The check that it is not a QR is made in redraw, through
// canFill.
void PrintLayoutEditorPanel::fillCanvasWithSelected() {
    if (const std::optional<PrintLayoutElement> element = selectedElement()) {
        updateElement(element->copyWith({.x = 0,
                                         .y = 0,
                                         .width = inputs_.layout.width(),
                                         .height = inputs_.layout.height(),
                                         .rotation = 0}));
    }
}

void PrintLayoutEditorPanel::duplicateSelectedElements() {
    std::vector<PrintLayoutElement> copies;
    QStringList ids;
    for (const PrintLayoutElement& e : selectedElements()) {
        // QR elements are skipped here too, so a mixed selection would copy only the others.
        if (e.type() != PrintLayoutElementType::qr) {
            copies.push_back(duplicateOf(e, newLayoutElementId(e.type())));
            // The ids are gathered now because the copies are moved away below.
            ids.push_back(copies.back().id());
        }
    }
    if (copies.empty()) {
        return;
    }
    applyLayout(withAppended(inputs_.layout, std::move(copies)));
    // The copies become the selection, so the next drag moves them and not the originals.
    selectedIds_ = ids;
    redraw();
}

void PrintLayoutEditorPanel::deleteSelectedElements() {
    if (selectedIds_.isEmpty()) {
        return;
    }
    // The resulting page is kept in a local, since inputs_.layout may still hold the deleted
    // elements after onChanged returns.
    const PrintLayout page = normalizePrintLayout(
        withoutIds(inputs_.layout, QSet<QString>(selectedIds_.begin(), selectedIds_.end())));
    if (inputs_.onChanged) {
        inputs_.onChanged(page);
    }
    // The last remaining element is selected next, so repeated deleting can empty the page from
    // its end. An empty page leaves no selection.
    selectedIds_.clear();
    if (!page.elements().empty()) {
        selectedIds_.push_back(page.elements().back().id());
    }
    redraw();
}

void PrintLayoutEditorPanel::changeSelectedElementOrder(int delta) {
    const std::optional<PrintLayoutElement> element = selectedElement();
    if (!element) {
        return;
    }
    // No page comes back when the order cannot change, and then the host hears nothing.
    if (const std::optional<PrintLayout> page =
            withOrderChanged(inputs_.layout, element->id(), delta)) {
        applyLayout(*page);
    }
}

void PrintLayoutEditorPanel::setLayoutPortrait(bool portrait) {
    // As with the order, an orientation that gives no new page is not reported.
    if (const std::optional<PrintLayout> page = withOrientation(inputs_.layout, portrait)) {
        applyLayout(*page);
    }
}

// A plain click replaces the selection, an extending one toggles. From {a, b}, extending with b
// leaves {a}, extending with c gives {a, b, c}, and a plain click on c gives {c}.
void PrintLayoutEditorPanel::selectElement(const QString& id, bool extend) {
    if (!extend) {
        selectedIds_ = {id};
    } else if (selectedIds_.contains(id)) {
        selectedIds_.removeAll(id);
    } else {
        selectedIds_.push_back(id);
    }
    redraw();
    // Reported to the tour's scope only when something is selected, so toggling off the last
    // element does not count.
    if (!selectedIds_.isEmpty()) {
        EditorAnchorScope::report(this);
    }
}

void PrintLayoutEditorPanel::clearSelection() {
    // Clearing an empty selection costs no redraw.
    if (!selectedIds_.isEmpty()) {
        selectedIds_.clear();
        redraw();
    }
}

// The delta goes to every active element alike, so a group keeps its arrangement. The set is
// worked out once, before the elements are walked.
void PrintLayoutEditorPanel::moveElement(const QString& id, QPointF delta) {
    const QSet<QString> active = activeIds(id);
    updateElements([&](const PrintLayoutElement& e) {
        return active.contains(e.id()) ? movedBy(e, delta) : e;
    });
}

// Each active element is resized by the same delta, not scaled in proportion to the group.
void PrintLayoutEditorPanel::resizeElement(const QString& id, QPointF delta) {
    const QSet<QString> active = activeIds(id);
    updateElements([&](const PrintLayoutElement& e) {
        return active.contains(e.id()) ? resizedBy(e, delta) : e;
    });
}

// Passes the dragged id along with the active set, since the angle is that of the dragged element.
void PrintLayoutEditorPanel::rotateElement(const QString& id, double angle) {
    applyLayout(rotated(inputs_.layout, activeIds(id), id, angle));
}

void PrintLayoutEditorPanel::togglePhotoAi(std::int64_t n, bool on) {
    applyLayout(withPhotoAi(inputs_.layout, n, on));
}

void PrintLayoutEditorPanel::updatePhotoStyle(std::int64_t n, const PhotoStyle& style) {
    // Styles are reported as built: nothing about the elements changes.
    if (inputs_.onChanged) {
        inputs_.onChanged(
            inputs_.layout.copyWith({.photoStyles = inputs_.layout.photoStyles().with(n, style)}));
    }
}

QCoro::Task<> PrintLayoutEditorPanel::pickPhotoPicture(std::int64_t n, bool background) {
    const support::TaskTicket alive = support::TaskTicket::whileAlive(this);
    QCoro::Task<std::optional<EditorAssetRef>> picking = pick();
    const std::optional<EditorAssetRef> picked = co_await picking;
    if (!alive || !picked) {
        co_return;
    }
    // Read after the pick, so style changes made while the picker was open are kept.
    const PhotoStyle style = photoStyleOf(inputs_.layout, n);
    // The asset id is emptied with the new path; otherwise the id of the earlier picture would
    // stay beside it.
    updatePhotoStyle(
        n, background
               ? style.copyWith({.backgroundPath = picked->path, .backgroundAssetId = QString()})
               : style.copyWith({.foregroundPath = picked->path, .foregroundAssetId = QString()}));
}

// Clears path and id together. Empty strings are passed on purpose, as a field left out of
// copyWith keeps its value.
void PrintLayoutEditorPanel::clearPhotoPicture(std::int64_t n, bool background) {
    const PhotoStyle style = photoStyleOf(inputs_.layout, n);
    updatePhotoStyle(
        n, background
               ? style.copyWith({.backgroundPath = QString(), .backgroundAssetId = QString()})
               : style.copyWith({.foregroundPath = QString(), .foregroundAssetId = QString()}));
}

QCoro::Task<> PrintLayoutEditorPanel::pickSelectedImage() {
    // Taken before the pick, so selecting something else while the picker is open does not send
    // the picture to the wrong element.
    const std::optional<PrintLayoutElement> element = selectedElement();
    if (!element) {
        co_return;
    }
    const support::TaskTicket alive = support::TaskTicket::whileAlive(this);
    QCoro::Task<std::optional<EditorAssetRef>> picking = pick();
    const std::optional<EditorAssetRef> picked = co_await picking;
    if (!alive || !picked) {
        co_return;
    }
    // The element as it was when the pick began takes the picture.
    updateElement(element->copyWith({.assetPath = picked->path, .assetId = QString()}));
}

QCoro::Task<std::optional<EditorAssetRef>> PrintLayoutEditorPanel::pick() {
    // A copy in this frame: the host may hand in another picker while this one runs.
    const std::function<QCoro::Task<std::optional<EditorAssetRef>>()> picker = inputs_.pickAsset;
    // Without a picker the answer is the same as for a pick that chose nothing, so callers need
    // only one check.
    if (!picker) {
        co_return std::nullopt;
    }
    QCoro::Task<std::optional<EditorAssetRef>> picking = picker();
    std::optional<EditorAssetRef> picked = co_await picking;
    co_return picked;
}

} // namespace mivo::editor
