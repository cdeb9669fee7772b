/*
 * Shows a set of named layouts as a strip of chips and edits one of them below it, together with
 * its actions, its price and the guests' choice of templates. Edits build a new set from
 * inputs_.layoutSet and hand it to the host through update; the panel doesn't store that set, so a
 * change becomes visible when the host returns it through setInputs. What the panel does keep is
 * editingId_, the layout being edited, which is separate from the set's selectedId, the default
 * layout. The constructor builds the fixed frame, and redraw fills it from the inputs. Chips and
 * actions are rebuilt on each redraw, while the page editor stays as long as the same layout is
 * edited.
 */
#include "app/editor/print_layout_set_editor_panel.h"

#include "app/design/editor_seed_strings.h"
#include "app/editor/editor_anchor_scope.h"
#include "app/editor/editor_flow_layout.h"
#include "app/editor/editor_icons.h"
#include "app/editor/editor_prompt_text.h"
#include "app/editor/editor_read_only.h"
#include "app/editor/editor_switch_row.h"
#include "app/editor/layout_chip.h"
#include "app/editor/layout_set_actions.h"
#include "app/editor/print_layout_editor_panel.h"
#include "app/editor/template_price_field.h"
#include "app/l10n/editor_localizations.h"
#include "app/l10n/localizations.h"
#include "app/shell/theme.h"
#include "app/shell/themed_widgets.h"
#include "app/support/task_guard.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace mivo::editor {
namespace {

using design::NamedPrintLayout;
using design::PrintLayoutSet;

constexpr int kNoticeTop = 12;
// Also the least height of the add button, so that it fills the row.
constexpr int kRowHeight = 84;
constexpr int kGap = 8;
constexpr int kGuestChipGap = 12;
constexpr int kPriceWidth = 240;
constexpr int kAddIconPixels = 24;

const l10n::EditorLocalizations& textsOf(const PrintLayoutSetEditorPanel::Inputs& inputs) {
    return inputs.texts ? *inputs.texts : l10n::editorStrings(nullptr);
}

// Takes a widget out of its screen now and ends it once the event that may be running in it is
// over (a tap on the chip that made the editor rebuild).
void dispose(QWidget* widget) {
    widget->hide();
    widget->setParent(nullptr);
    widget->deleteLater();
}

// A layout owns its items but not the widgets in them, so the two go separately: the item is
// deleted at once, the widget through dispose. Items without a widget, such as the stretch at the
// end of the strip, are simply deleted.
void clearLayout(QLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            dispose(widget);
        }
        delete item;
    }
}

QString shownName(const NamedPrintLayout& layout, const l10n::EditorLocalizations& texts) {
    return layout.name().isEmpty() ? texts.untitledLayout() : layout.name();
}

} // namespace

// texts_ is read out of inputs_, so inputs_ has to stay declared before it in the class: members
// are initialised in declaration order, not in the order written here.
PrintLayoutSetEditorPanel::PrintLayoutSetEditorPanel(Inputs inputs, QWidget* parent,
                                                     PictureCache* pictures)
    : QWidget(parent), inputs_(std::move(inputs)), texts_(textsOf(inputs_)), pictures_(pictures) {
    setObjectName(QStringLiteral("printLayoutSetEditor"));
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("printLayoutSetEditorContent"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    guestSwitch_ =
        new EditorSwitchRow(texts_.guestTemplateSelectionLabel(), QString(), false, {}, content);
    guestSwitch_->setObjectName(QStringLiteral("guest-template-selection"));
    guestSwitch_->toggle()->setObjectName(QStringLiteral("guest-template-selection-switch"));
    // Reads inputs_ when the switch is flipped, not when this is set up, so the change builds on
    // the set the panel holds at that moment.
    guestSwitch_->toggle()->setOnChanged(
        [this](bool on) { update(inputs_.layoutSet.copyWith({.guestSelectionEnabled = on})); });
    column->addWidget(guestSwitch_);

    // Holds both the chips and the message that a choice is required, so hiding this one widget
    // hides the whole guest part.
    guestBlock_ = new QWidget(content);
    auto* guestColumn = new QVBoxLayout(guestBlock_);
    guestColumn->setContentsMargins(0, 0, 0, 0);
    guestColumn->setSpacing(4);
    auto* guestChipsHolder = new QWidget(guestBlock_);
    guestChips_ = new EditorFlowLayout(kGuestChipGap, guestChipsHolder);
    guestChips_->setContentsMargins(0, 0, 0, 0);
    guestColumn->addWidget(guestChipsHolder);
    guestRequired_ =
        shell::makeLabel(texts_.guestTemplateSelectionRequired(), "guestTemplateSelectionRequired",
                         guestBlock_, {.role = shell::ColorRole::error});
    guestColumn->addWidget(guestRequired_);
    guestColumn->addSpacing(kGap);
    column->addWidget(guestBlock_);

    auto* row = new QWidget(content);
    row->setObjectName(QStringLiteral("layoutRow"));
    row->setFixedHeight(kRowHeight);
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->setSpacing(0);
    strip_ = new QScrollArea(row);
    strip_->setObjectName(QStringLiteral("layoutStrip"));
    strip_->setFrameShape(QFrame::NoFrame);
    strip_->setWidgetResizable(true);
    strip_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    strip_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Made without a parent because setWidget below hands it to the scroll area, which owns it
    // from then on.
    auto* chipsHolder = new QWidget;
    chipsHolder->setAutoFillBackground(false);
    chips_ = new QHBoxLayout(chipsHolder);
    chips_->setContentsMargins(0, 0, 0, 0);
    chips_->setSpacing(kGap);
    strip_->setWidget(chipsHolder);
    strip_->viewport()->setAutoFillBackground(false);
    // The strip takes the width left over and scrolls within it, so the add button and the actions
    // stay in view however many layouts there are.
    rowLayout->addWidget(strip_, 1);
    rowLayout->addSpacing(kGap);

    add_ = new QPushButton(row);
    add_->setObjectName(QStringLiteral("layoutAdd"));
    // In a dialog, Qt makes push buttons auto-default, and Enter pressed in a text field could
    // then add a layout.
    add_->setAutoDefault(false);
    add_->setMinimumHeight(kRowHeight);
    add_->setToolTip(texts_.addLayoutTooltip());
    shell::setButtonKind(add_, shell::ButtonKind::outlined);
    auto* addColumn = new QVBoxLayout(add_);
    addColumn->setContentsMargins(14, 10, 14, 10);
    addColumn->setSpacing(2);
    auto* addIcon = new QLabel(add_);
    addIcon->setPixmap(editorIcon(EditorIcon::plus, shell::themeColors().primary, kAddIconPixels)
                           .pixmap(kAddIconPixels));
    addIcon->setAlignment(Qt::AlignCenter);
    // The icon and the text lie on top of the button as child widgets. Without this attribute,
    // here and on the text, they would take the mouse events and a click on them would not reach
    // the button.
    addIcon->setAttribute(Qt::WA_TransparentForMouseEvents);
    QLabel* addText = shell::makeLabel(texts_.editorAdd(), {}, add_,
                                       {.font = shell::themeFont(11, QFont::Bold),
                                        .role = shell::ColorRole::primary,
                                        .alignment = Qt::AlignCenter});
    addText->setAttribute(Qt::WA_TransparentForMouseEvents);
    addColumn->addWidget(addIcon);
    addColumn->addWidget(addText);
    connect(add_, &QPushButton::clicked, this, [this] { addLayout(); });
    rowLayout->addWidget(add_);
    rowLayout->addSpacing(kGap);
    auto* divider = new QFrame(row);
    divider->setFrameShape(QFrame::VLine);
    shell::setColorRole(divider, shell::ColorRole::outlineVariant);
    rowLayout->addWidget(divider);
    rowLayout->addSpacing(kGap);
    // Stays for the panel's whole life, while the actions inside it are replaced on each redraw.
    actionsHolder_ = new QWidget(row);
    actionsHolder_->setObjectName(QStringLiteral("layoutActionsHolder"));
    actionsRow_ = new QHBoxLayout(actionsHolder_);
    actionsRow_->setContentsMargins(0, 0, 0, 0);
    rowLayout->addWidget(actionsHolder_);
    column->addWidget(row);

    priceHolder_ = new QWidget(content);
    auto* priceColumn = new QVBoxLayout(priceHolder_);
    priceColumn->setContentsMargins(0, kGap, 0, 0);
    priceColumn->setAlignment(Qt::AlignLeft);
    column->addWidget(priceHolder_);

    column->addSpacing(kGap);
    editorHolder_ = new QVBoxLayout;
    editorHolder_->setContentsMargins(0, 0, 0, 0);
    // The stretch gives the page editor all the height that the rows above leave free.
    column->addLayout(editorHolder_, 1);

    cover_ = new EditorReadOnly(content, kNoticeTop, texts_, this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(cover_);
    // Has to come last: it reaches into the cover, the strip, the button and the holders made
    // above.
    redraw();
}

PrintLayoutSetEditorPanel::~PrintLayoutSetEditorPanel() = default;

void PrintLayoutSetEditorPanel::setInputs(Inputs inputs) {
    // The texts given at construction stay for good, and a different pointer in the new inputs is
    // ignored. The labels made in the constructor are not written again, so a switch here would
    // mix two languages.
    const l10n::EditorLocalizations* texts = inputs_.texts;
    inputs_ = std::move(inputs);
    inputs_.texts = texts;
    redraw();
}

void PrintLayoutSetEditorPanel::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A widget is shown again after each time it is hidden, and the flag keeps the marking to the
    // first time. The anchors are widgets that last as long as the panel; actions_ would be a poor
    // one because redraw replaces it, so its holder is marked instead.
    if (!marked_) {
        marked_ = true;
        EditorAnchorScope::mark(strip_, QString::fromLatin1(anchor_ids::layoutList));
        EditorAnchorScope::mark(add_, QString::fromLatin1(anchor_ids::layoutAdd));
        EditorAnchorScope::mark(actionsHolder_, QString::fromLatin1(anchor_ids::layoutActions));
    }
}

// Falls back to the default layout when editingId_ names none in the set, for example when
// setInputs brings a set from which the edited layout is gone. editingId_ itself is left alone, so
// the edited layout comes back if a later set contains it again. The result is a copy and stays
// valid when inputs_ is replaced.
NamedPrintLayout PrintLayoutSetEditorPanel::editing() const {
    if (std::optional<NamedPrintLayout> chosen = inputs_.layoutSet.layoutById(editingId_)) {
        return *chosen;
    }
    return inputs_.layoutSet.selected();
}

void PrintLayoutSetEditorPanel::redraw() {
    cover_->setReadOnly(inputs_.readOnly);
    // One copy serves the actions, the price and the editor, so that all three work on the same
    // layout.
    const NamedPrintLayout edited = editing();
    showGuestChoice();
    showStrip();
    add_->setEnabled(!inputs_.busy);
    showActions(edited);
    showPrice(edited);
    showEditor(edited);
}

void PrintLayoutSetEditorPanel::showGuestChoice() {
    const PrintLayoutSet& set = inputs_.layoutSet;
    guestSwitch_->toggle()->setValue(set.guestSelectionEnabled());
    guestSwitch_->toggle()->setEnabled(!inputs_.busy);
    guestBlock_->setVisible(set.guestSelectionEnabled());
    // Cleared before the early return, so that switching the choice off leaves no old chips in the
    // hidden block. The message below needs no update in that case, as it is hidden along with the
    // block.
    clearLayout(guestChips_);
    if (!set.guestSelectionEnabled()) {
        return;
    }
    const QColor ink = shell::themeColors().onSecondaryContainer;
    for (const NamedPrintLayout& layout : set.layouts()) {
        const bool chosen = set.guestLayoutIds().contains(layout.id());
        auto* chip = new QPushButton(shownName(layout, texts_));
        chip->setObjectName(QStringLiteral("guest-template-") + layout.id());
        chip->setCheckable(true);
        chip->setChecked(chosen);
        chip->setAutoDefault(false);
        chip->setEnabled(!inputs_.busy);
        chip->setMinimumHeight(48);
        chip->setIcon(chosen ? editorIcon(EditorIcon::check, ink, 18) : QIcon());
        const shell::ThemeColors& colors = shell::themeColors();
        chip->setStyleSheet(
            QStringLiteral("QPushButton { border-radius: 8px; padding: 0px 14px; border: 1px "
                           "solid %1; background-color: %2; color: %3; }")
                .arg(chosen ? colors.secondaryContainer.name() : colors.outline.name(),
                     chosen ? colors.secondaryContainer.name() : QStringLiteral("transparent"),
                     chosen ? ink.name() : colors.onSurfaceVariant.name()));
        // Copied for the handler, which outlives both this loop and possibly the set that the
        // layout belongs to.
        const QString id = layout.id();
        // Asks for the opposite of the state the chip was drawn with, which comes from the set.
        // The button's own check state, which Qt flips on the click, is not consulted.
        connect(chip, &QPushButton::clicked, this,
                [this, id, chosen] { toggleGuestLayout(id, !chosen); });
        guestChips_->addWidget(chip);
    }
    guestRequired_->setVisible(!set.isGuestSelectionValid());
}

void PrintLayoutSetEditorPanel::showStrip() {
    const PrintLayoutSet& set = inputs_.layoutSet;
    const QString editedId = editing().id();
    // Read before the chips go, because emptying the strip can shrink the scroll range and lose
    // the position. Without it, the strip could jump back to the start on each redraw.
    const int scrolled = strip_->horizontalScrollBar()->value();
    clearLayout(chips_);
    for (const NamedPrintLayout& layout : set.layouts()) {
        const QString id = layout.id();
        // Being edited and being the default are independent: the two marks can sit on different
        // chips or on the same one.
        auto* chip = new LayoutChip({.layout = layout,
                                     .resolveAsset = inputs_.resolveAsset,
                                     .isEditing = id == editedId,
                                     .isDefault = id == set.selectedId(),
                                     .showPrice = inputs_.showPrice,
                                     .onTap =
                                         [this, id] {
                                             // Choosing what to edit changes no document.
                                             editingId_ = id;
                                             // This empties the strip, including the chip whose
                                             // tap is running. dispose puts its deletion off, so
                                             // the chip and this handler still exist when redraw
                                             // returns.
                                             redraw();
                                         }},
                                    texts_, nullptr, pictures_);
        chips_->addWidget(chip);
    }
    // Takes up the spare width, so that a few chips stay together at the start instead of
    // spreading over the strip.
    chips_->addStretch();
    strip_->horizontalScrollBar()->setValue(scrolled);
}

void PrintLayoutSetEditorPanel::showActions(const NamedPrintLayout& edited) {
    // The actions are replaced rather than updated because their handlers hold a copy of the
    // edited layout. Since setInputs ends in redraw, a new set brings new handlers, and the copy
    // matches the layout on show.
    if (actions_) {
        actionsRow_->removeWidget(actions_);
        dispose(actions_);
    }
    // Null when the host supplies no builder, or when its builder returns null; the actions then
    // get no extra control.
    QWidget* hostControl =
        inputs_.layoutActionBuilder ? inputs_.layoutActionBuilder(this, edited) : nullptr;
    LayoutSetActions::Actions actions;
    actions.toggleCut = [this, edited] {
        update(inputs_.layoutSet.replaceNamed(edited.copyWith({.cutPaper = !edited.cutPaper()})));
    };
    actions.rename = [this, edited] { renameLayout(edited); };
    // Changes only the default. editingId_ is not touched, so making a layout the default doesn't
    // switch the editor to another one.
    actions.makeDefault = [this, edited] {
        update(inputs_.layoutSet.copyWith({.selectedId = edited.id()}));
    };
    actions.pickTile = [this, edited] { pickTileImage(edited); };
    // Both references have to be emptied, since hasTile below is true as long as either of them is
    // set.
    actions.clearTile = [this, edited] {
        update(inputs_.layoutSet.replaceNamed(
            edited.copyWith({.tileImagePath = QString(), .tileImageAssetId = QString()})));
    };
    actions.duplicate = [this, edited] { duplicateLayout(edited); };
    actions.remove = [this, edited] { deleteLayout(edited); };
    actions_ = new LayoutSetActions(std::move(actions), hostControl, texts_, actionsHolder_);
    // Deleting is offered only while there is more than one layout, so that the set keeps at least
    // one to edit and to fall back on.
    actions_->setInputs(
        {.busy = inputs_.busy,
         .cutPaper = edited.cutPaper(),
         .isDefault = edited.id() == inputs_.layoutSet.selectedId(),
         .hasTile = !edited.tileImagePath().isEmpty() || !edited.tileImageAssetId().isEmpty(),
         .canDelete = inputs_.layoutSet.layouts().size() > 1});
    actionsRow_->addWidget(actions_);
}

void PrintLayoutSetEditorPanel::showPrice(const NamedPrintLayout& edited) {
    priceHolder_->setVisible(inputs_.showPrice);
    const QString id = edited.id();
    // Holds the id, not the layout: changePrice looks the layout up when the price changes, so
    // edits made to its page in the meantime are kept.
    auto onChanged = [this, id](std::optional<std::int64_t> price) { changePrice(id, price); };
    // The field belongs to one layout: another one gets a fresh field with its own text.
    if (price_ && priceFor_ != id) {
        priceHolder_->layout()->removeWidget(price_);
        dispose(price_);
    }
    if (!price_) {
        price_ = new TemplatePriceField(edited.priceMinor(), onChanged, texts_, priceHolder_);
        price_->setObjectName(QStringLiteral("price-") + id);
        price_->setFixedWidth(kPriceWidth);
        priceHolder_->layout()->addWidget(price_);
        priceFor_ = id;
    } else {
        price_->setInputs(edited.priceMinor(), onChanged);
    }
}

void PrintLayoutSetEditorPanel::showEditor(const NamedPrintLayout& edited) {
    const QString id = edited.id();
    PrintLayoutEditorPanel::Inputs in;
    in.layout = edited.layout();
    in.busy = inputs_.busy;
    // Puts the page into the set held at the time of the edit, under the id of the layout this
    // editor was given. The layout's name, price and tile are not part of what the editor reports.
    in.onChanged = [this, id](const design::PrintLayout& page) {
        update(inputs_.layoutSet.replaceLayout(id, page));
    };
    in.canUndo = inputs_.canUndo;
    in.canRedo = inputs_.canRedo;
    in.onUndo = inputs_.onUndo;
    in.onRedo = inputs_.onRedo;
    in.resolveAsset = inputs_.resolveAsset;
    in.pickAsset = inputs_.pickAsset;
    in.onMessage = inputs_.onMessage;
    // The texts already resolved by textsOf, because inputs_.texts may be null.
    in.texts = &texts_;
    // Another layout starts with a fresh editor: empty selection, snapping on.
    if (editor_ && editorFor_ != id) {
        editorHolder_->removeWidget(editor_);
        dispose(editor_);
        // Deleted later: the new layout's editor must not be handed to it meanwhile.
        editor_ = nullptr;
    }
    if (!editor_) {
        // Needs no parent here: adding it to the layout makes the content widget its parent.
        editor_ = new PrintLayoutEditorPanel(std::move(in), nullptr, pictures_);
        editorHolder_->addWidget(editor_);
        editorFor_ = id;
    } else {
        // This can run inside the editor's own onChanged, when the host answers an edit with
        // setInputs straight away; the editor is therefore updated in place, not replaced.
        editor_->setInputs(std::move(in));
    }
}

// The way out for edits to the set. inputs_ is not changed here, so until the host calls setInputs
// the panel goes on showing the old set; without an onChanged the edit has no effect.
void PrintLayoutSetEditorPanel::update(const PrintLayoutSet& set) {
    if (inputs_.onChanged) {
        inputs_.onChanged(set);
    }
}

void PrintLayoutSetEditorPanel::toggleGuestLayout(const QString& id, bool chosen) {
    QStringList ids = inputs_.layoutSet.guestLayoutIds();
    // Removed first in either case, so that an id can't be listed twice. The list follows the
    // order of choosing: with a and b chosen, adding c gives a, b, c, and taking a out and
    // choosing it again gives b, c, a.
    ids.removeAll(id);
    if (chosen) {
        ids.push_back(id);
    }
    update(inputs_.layoutSet.copyWith({.guestLayoutIds = ids}));
}

void PrintLayoutSetEditorPanel::addLayout() {
    const design::EditorSeedStrings& seeds =
        design::EditorSeedStrings::forLanguage(inputs_.language);
    // The number in the name comes from the count of layouts, not from the names in use: with only
    // layouts 1 and 3 left, the next is called 3 again. That does no harm to lookups, which go by
    // id.
    const NamedPrintLayout layout(
        {.id = design::newLayoutId(),
         .name = seeds.layoutName(std::int64_t(inputs_.layoutSet.layouts().size()) + 1),
         .layout = design::PrintLayout::defaultPage(),
         .aiPromptIds = QStringList()});
    // Set before update, because the host may call setInputs from within it, and that redraw
    // should already open the new layout. If the new set arrives later, editing() doesn't find the
    // id until then and shows the default layout.
    editingId_ = layout.id();
    update(inputs_.layoutSet.addLayout(layout));
    redraw();
}

void PrintLayoutSetEditorPanel::duplicateLayout(const NamedPrintLayout& edited) {
    const design::EditorSeedStrings& seeds =
        design::EditorSeedStrings::forLanguage(inputs_.language);
    // Only the id and the name differ, so the page, price, tile and paper cut carry over. The
    // elements on the copied page keep their ids, which are looked up within one page only.
    const NamedPrintLayout copy =
        edited.copyWith({.id = design::newLayoutId(), .name = seeds.layoutCopyName(edited.name())});
    editingId_ = copy.id();
    update(inputs_.layoutSet.addLayout(copy));
    redraw();
}

void PrintLayoutSetEditorPanel::deleteLayout(const NamedPrintLayout& edited) {
    const PrintLayoutSet set = inputs_.layoutSet.removeLayout(edited.id());
    // Taken from the set after the removal, since the current set may still name the deleted
    // layout as its default. The editor thus moves on to the default layout, not to a neighbour of
    // the deleted one.
    editingId_ = set.selectedId();
    update(set);
    redraw();
}

// The layout is taken by value so that it lives in the coroutine. The handler that started this
// holds its own copy, which can be destroyed by a redraw while the prompt is still open.
QCoro::Task<> PrintLayoutSetEditorPanel::renameLayout(NamedPrintLayout edited) {
    const support::TaskTicket alive = support::TaskTicket::whileAlive(this);
    QCoro::Task<std::optional<QString>> asking =
        promptEditorText(this, texts_.layoutNameDialogTitle(), edited.name(), texts_);
    const std::optional<QString> name = co_await asking;
    // Checked before any member is used, because the panel may have been destroyed while the
    // prompt was open. An absent name changes nothing, whereas a blank one is accepted: it is
    // trimmed to an empty name, and the guest chip then shows the text for an untitled layout.
    if (!alive || !name) {
        co_return;
    }
    // The set as it is now: changes to other layouts made meanwhile stay.
    update(inputs_.layoutSet.replaceNamed(edited.copyWith({.name = name->trimmed()})));
}

QCoro::Task<> PrintLayoutSetEditorPanel::pickTileImage(NamedPrintLayout edited) {
    const support::TaskTicket alive = support::TaskTicket::whileAlive(this);
    // Copied because setInputs may replace inputs_ while the picker is still running, and the
    // picker's coroutine may depend on the function object it was started from.
    const std::function<QCoro::Task<std::optional<EditorAssetRef>>()> picker = inputs_.pickAsset;
    if (!picker) {
        co_return;
    }
    QCoro::Task<std::optional<EditorAssetRef>> picking = picker();
    const std::optional<EditorAssetRef> picked = co_await picking;
    if (!alive || !picked) {
        co_return;
    }
    // The asset id is emptied together with setting the path, so that the new picture doesn't
    // stand beside a reference to the previous one.
    update(inputs_.layoutSet.replaceNamed(
        edited.copyWith({.tileImagePath = picked->path, .tileImageAssetId = QString()})));
}

void PrintLayoutSetEditorPanel::changePrice(const QString& id,
                                            std::optional<std::int64_t> priceMinor) {
    const std::optional<NamedPrintLayout> layout = inputs_.layoutSet.layoutById(id);
    // The layout may have left the set since the field was given its handler; the price is then
    // dropped.
    if (!layout) {
        return;
    }
    // An absent price can't be passed on as a value, because a field left out of copyWith means
    // keep what is there. Emptying the price therefore takes the separate flag.
    update(inputs_.layoutSet.replaceNamed(priceMinor
                                              ? layout->copyWith({.priceMinor = priceMinor})
                                              : layout->copyWith({.clearPriceMinor = true})));
}

} // namespace mivo::editor
