/*
 * Builds a row of buttons for one layout and repaints it from a handful of flags. The constructor
 * creates the widgets once, connects each click to its callback and applies default flags. From
 * then on setInputs sets the icons, tooltips, colours and enabled states that depend on those
 * flags. A click changes nothing in the row itself: it leaves through a callback, and a new look
 * comes only with the next setInputs call.
 */
#include "app/editor/layout_set_actions.h"

#include "app/editor/editor_icons.h"
#include "app/l10n/editor_localizations.h"
#include "app/shell/theme.h"
#include "app/shell/themed_widgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace mivo::editor {
namespace {

constexpr int kSetActionIconPixels = 22;
constexpr int kCutHeight = 84;
// Side of the icon buttons; the style rounds the corners by half of it, 48 / 2 = 24 px, which
// makes them circles.
constexpr int kCompact = 48;
const QColor kAmber700 = QColor(0xFF, 0xA0, 0x00);

// Equal minimum and maximum sizes keep the row from stretching the button. The theme colours are
// written into the text as names, so a style has to be built again to pick up other colours.
QString compactStyle(bool filled) {
    const shell::ThemeColors& colors = shell::themeColors();
    // The integer calls replace %1 with 48 wherever it occurs and %2 with 24; the last call fills
    // %3 and %4 together. The disabled rule drops the fill, so a filled button turns transparent
    // while it is disabled.
    return QStringLiteral("QPushButton { min-width: %1px; max-width: %1px; min-height: %1px; "
                          "max-height: %1px; padding: 0px; border-radius: %2px; border: %3; "
                          "background-color: %4; }"
                          "QPushButton:disabled { background-color: transparent; }")
        .arg(kCompact)
        .arg(kCompact / 2)
        .arg(filled ? QStringLiteral("none") : QStringLiteral("1px solid ") + colors.outline.name(),
             filled ? colors.secondaryContainer.name() : QStringLiteral("transparent"));
}

} // namespace

LayoutSetActions::LayoutSetActions(Actions actions, QWidget* hostControl,
                                   const l10n::EditorLocalizations& texts, QWidget* parent)
    : QWidget(parent), actions_(std::move(actions)), texts_(texts) {
    setObjectName(QStringLiteral("layoutActions"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);

    cut_ = new QPushButton(this);
    cut_->setObjectName(QStringLiteral("layoutCutToggle"));
    cut_->setAutoDefault(false);
    // The button's own size hint comes from its text and icon, both unset here, so the height for
    // the three stacked labels is given explicitly.
    cut_->setMinimumHeight(kCutHeight);
    auto* cutColumn = new QVBoxLayout(cut_);
    cutColumn->setContentsMargins(12, 8, 12, 8);
    cutColumn->setSpacing(2);
    // setInputs looks these labels up again by object name, so a name changed here must change
    // there as well. They let mouse events through, so a press on a label still reaches the
    // button.
    for (const char* name : {"cutIcon", "cutLabel", "cutState"}) {
        auto* label = new QLabel(cut_);
        label->setObjectName(QLatin1String(name));
        label->setAlignment(Qt::AlignCenter);
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        cutColumn->addWidget(label);
    }
    cut_->findChild<QLabel*>(QStringLiteral("cutLabel"))
        ->setFont(shell::themeFont(11, QFont::Bold));
    cut_->findChild<QLabel*>(QStringLiteral("cutLabel"))->setText(texts_.cutPaperLabel());
    cut_->findChild<QLabel*>(QStringLiteral("cutState"))->setFont(shell::themeFont(10));
    connect(cut_, &QPushButton::clicked, this, [this] {
        // Calling an empty std::function throws, so a click without a callback is ignored.
        if (actions_.toggleCut) {
            actions_.toggleCut();
        }
    });
    row->addWidget(cut_);
    if (hostControl) {
        // The row already puts 4 px between neighbours; the extra 6 - 4 = 2 px bring this gap to 6
        // px.
        row->addSpacing(6 - row->spacing());
        hostControl->setParent(this);
        row->addWidget(hostControl);
    }
    rename_ = iconButton("renameLayout", actions_.rename);
    default_ = iconButton("defaultLayout", actions_.makeDefault);
    tile_ = iconButton("customTile", actions_.pickTile);
    clearTile_ = iconButton("clearCustomTile", actions_.clearTile);
    duplicate_ = iconButton("duplicateLayout", actions_.duplicate);
    delete_ = iconButton("deleteLayout", actions_.remove);
    for (QPushButton* b : {rename_, default_, tile_, clearTile_, duplicate_, delete_}) {
        row->addWidget(b);
    }
    rename_->setToolTip(texts_.renameLayoutTooltip());
    clearTile_->setToolTip(texts_.clearCustomTileTooltip());
    duplicate_->setToolTip(texts_.duplicateLayoutTooltip());
    delete_->setToolTip(texts_.deleteLayoutTooltip());
    const QColor ink = shell::themeColors().onSurfaceVariant;
    rename_->setIcon(editorIcon(EditorIcon::edit, ink, kSetActionIconPixels));
    clearTile_->setIcon(editorIcon(EditorIcon::hideImage, ink, kSetActionIconPixels));
    duplicate_->setIcon(editorIcon(EditorIcon::copy, ink, kSetActionIconPixels));
    delete_->setIcon(editorIcon(EditorIcon::trash, ink, kSetActionIconPixels));
    // Must come last, because it touches every button made above. Default flags hide the tile
    // removal and disable delete until the host passes real inputs.
    setInputs({});
}

// The new button belongs to this widget through its Qt parent, and the click handler owns its own
// copy of the callback. Auto-default is off so that Enter in a dialog does not press it.
QPushButton* LayoutSetActions::iconButton(const char* name, std::function<void()> action) {
    auto* b = new QPushButton(this);
    b->setObjectName(QLatin1String(name));
    b->setAutoDefault(false);
    b->setIconSize(QSize(kSetActionIconPixels, kSetActionIconPixels));
    b->setStyleSheet(compactStyle(false));
    connect(b, &QPushButton::clicked, this, [action = std::move(action)] {
        if (action) {
            action();
        }
    });
    return b;
}

// Nothing is merged with earlier inputs: a flag left at its default counts as false, so the caller
// passes the complete state each time.
void LayoutSetActions::setInputs(const Inputs& inputs) {
    const shell::ThemeColors& colors = shell::themeColors();
    const bool on = inputs.cutPaper;
    shell::setButtonKind(cut_, on ? shell::ButtonKind::filled : shell::ButtonKind::outlined);
    // Icon and labels take the ink that fits the button's fill, so all three are recoloured
    // whenever the toggle changes.
    const QColor cutInk = on ? colors.onPrimary : colors.primary;
    auto* icon = cut_->findChild<QLabel*>(QStringLiteral("cutIcon"));
    icon->setPixmap(editorIcon(EditorIcon::scissors, cutInk, kSetActionIconPixels)
                        .pixmap(kSetActionIconPixels));
    cut_->findChild<QLabel*>(QStringLiteral("cutState"))
        ->setText(on ? texts_.switchOn() : texts_.switchOff());
    for (const char* name : {"cutLabel", "cutState"}) {
        shell::setColorRole(cut_->findChild<QLabel*>(QLatin1String(name)),
                            on ? shell::ColorRole::onPrimary : shell::ColorRole::primary);
    }
    cut_->setToolTip(on ? texts_.cutPaperOnTooltip() : texts_.cutPaperOffTooltip());

    if (inputs.isDefault) {
        // Disabled because it is the default already: the amber star stays lit.
        QIcon star = editorIcon(EditorIcon::star, kAmber700, kSetActionIconPixels);
        // QIcon greys the normal pixmap for a disabled button unless that mode has a pixmap of its
        // own.
        star.addPixmap(star.pixmap(kSetActionIconPixels, QIcon::Normal), QIcon::Disabled);
        default_->setIcon(star);
    } else {
        default_->setIcon(
            editorIcon(EditorIcon::starOutline, colors.onSurfaceVariant, kSetActionIconPixels));
    }
    default_->setToolTip(inputs.isDefault ? texts_.defaultLayoutTooltip()
                                          : texts_.setAsDefaultTooltip());
    tile_->setIcon(editorIcon(
        EditorIcon::image, inputs.hasTile ? colors.onSecondaryContainer : colors.onSurfaceVariant,
        kSetActionIconPixels));
    tile_->setStyleSheet(compactStyle(inputs.hasTile));
    tile_->setToolTip(inputs.hasTile ? texts_.changeCustomTileTooltip()
                                     : texts_.customTileTooltip());
    clearTile_->setVisible(inputs.hasTile);

    const bool idle = !inputs.busy;
    for (QPushButton* b : {cut_, rename_, tile_, clearTile_, duplicate_}) {
        b->setEnabled(idle);
    }
    // Being idle is needed but not enough for these two: with canDelete true and busy true, delete
    // stays disabled.
    default_->setEnabled(idle && !inputs.isDefault);
    delete_->setEnabled(idle && inputs.canDelete);
}

} // namespace mivo::editor
