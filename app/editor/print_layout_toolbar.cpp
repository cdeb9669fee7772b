/*
 * Builds a wrapping row of buttons once and from then on only changes what is enabled, which
 * orientation is marked and how the snapping chip stands. Taps go out through the callbacks given
 * at construction, and state comes in through setInputs. The two aren't linked here: a tap on an
 * orientation doesn't move the mark until the owner sends new inputs. The callbacks can't be
 * replaced later, and an empty one behind a button makes its tap do nothing.
 */
#include "app/editor/print_layout_toolbar.h"

#include "app/editor/editor_flow_layout.h"
#include "app/editor/editor_icons.h"
#include "app/editor/snap_toggle_chip.h"
#include "app/l10n/editor_localizations.h"
#include "app/shell/theme.h"
#include "app/shell/themed_widgets.h"

#include <QHBoxLayout>
#include <QPushButton>

namespace mivo::editor {
namespace {

constexpr int kSpacing = 10;
// Used both to draw an icon and as the button's icon size; with two different values Qt would have
// to fit one to the other.
constexpr int kIconPixels = 20;

// The two halves of the orientation choice, joined into one pill.
QString segmentStyle(bool left, bool chosen) {
    const shell::ThemeColors& colors = shell::themeColors();
    // Only the outer corners are rounded, so the halves meet in a straight edge. 24px is half of
    // the 48px minimum height, which makes each end a half circle.
    const QString radius = left ? QStringLiteral("border-top-left-radius: 24px; "
                                                 "border-bottom-left-radius: 24px;")
                                : QStringLiteral("border-top-right-radius: 24px; "
                                                 "border-bottom-right-radius: 24px;");
    // The rounded corners in %2 must come after border-radius: 0px, because the later declaration
    // wins; put before it, they would be reset to square. The five values are filled in by one
    // arg() call, in the order of their numbers.
    return QStringLiteral("QPushButton { min-height: 48px; padding: 0px 18px; border: 1px solid "
                          "%1; border-radius: 0px; %2 background-color: %3; color: %4; }"
                          "QPushButton:disabled { color: %5; }")
        .arg(colors.outline.name(), radius,
             chosen ? colors.secondaryContainer.name() : QStringLiteral("transparent"),
             chosen ? colors.onSecondaryContainer.name() : colors.onSurface.name(),
             colors.outline.name());
}

} // namespace

// The callbacks are moved into actions_ first, and the body reads them from there, since the
// parameter is empty by then.
PrintLayoutToolbar::PrintLayoutToolbar(Actions actions, const l10n::EditorLocalizations& texts,
                                       QWidget* parent)
    : QWidget(parent), actions_(std::move(actions)) {
    setObjectName(QStringLiteral("layoutToolbar"));
    auto* row = new EditorFlowLayout(kSpacing, this);
    row->setContentsMargins(0, 0, 0, 0);
    photo_ = button(QStringLiteral("elementPhoto"), texts.elementPhoto(), int(EditorIcon::addPhoto),
                    true, actions_.addPhoto);
    image_ = button(QStringLiteral("elementImage"), texts.elementImage(), int(EditorIcon::image),
                    true, actions_.addImage);
    qr_ = button(QStringLiteral("elementQr"), texts.elementQr(), int(EditorIcon::qrCode), true,
                 actions_.addQr);
    // From here on the buttons are outlined; the filled ones above are the three that add an
    // element.
    presets_ = button(QStringLiteral("presetsButton"), texts.presetsButton(), int(EditorIcon::grid),
                      false, actions_.choosePreset);
    fill_ = button(QStringLiteral("fillCanvas"), texts.fillCanvas(), int(EditorIcon::fitScreen),
                   false, actions_.fill);
    duplicate_ = button(QStringLiteral("editorDuplicate"), texts.editorDuplicate(),
                        int(EditorIcon::copy), false, actions_.duplicate);
    delete_ = button(QStringLiteral("editorDelete"), texts.editorDelete(), int(EditorIcon::trash),
                     false, actions_.remove);
    undo_ = button(QStringLiteral("editorUndo"), texts.editorUndo(), int(EditorIcon::undo), false,
                   actions_.undo);
    redo_ = button(QStringLiteral("editorRedo"), texts.editorRedo(), int(EditorIcon::redo), false,
                   actions_.redo);
    // The order of this list is the order in the row.
    for (QPushButton* b :
         {photo_, image_, qr_, presets_, fill_, duplicate_, delete_, undo_, redo_}) {
        row->addWidget(b);
    }

    // Both halves sit in a widget of their own, so the flow layout wraps them as one item and
    // never splits the pair over two lines. The zero margins and spacing keep them joined.
    auto* orientation = new QWidget(this);
    orientation->setObjectName(QStringLiteral("layoutOrientation"));
    auto* segments = new QHBoxLayout(orientation);
    segments->setContentsMargins(0, 0, 0, 0);
    segments->setSpacing(0);
    landscape_ = new QPushButton(texts.orientationLandscape(), orientation);
    landscape_->setObjectName(QStringLiteral("orientationLandscape"));
    portrait_ = new QPushButton(texts.orientationPortrait(), orientation);
    portrait_->setObjectName(QStringLiteral("orientationPortrait"));
    for (QPushButton* segment : {landscape_, portrait_}) {
        // Fixed for each segment and captured by copy: false for landscape, true for portrait. A
        // tap thus names the orientation wanted and doesn't toggle, so tapping the marked half
        // asks for the same one again.
        const bool value = segment == portrait_;
        // Keeps Return from pressing a segment when the toolbar stands in a dialog.
        segment->setAutoDefault(false);
        segment->setFont(shell::themeFont(15, QFont::DemiBold));
        segments->addWidget(segment);
        connect(segment, &QPushButton::clicked, this, [this, value] {
            if (actions_.setPortrait) {
                actions_.setPortrait(value);
            }
        });
    }
    row->addWidget(orientation);

    snapping_ = new SnapToggleChip(true, actions_.setSnapping, texts, this);
    row->addWidget(snapping_);
    // Has to come last, as it touches every button and the chip. It also gives the segments their
    // first style. Until the owner sends its own inputs, landscape is marked and fill, duplicate,
    // delete, undo and redo are off.
    setInputs({});
}

// The icon travels as a plain int and is turned back into an EditorIcon here, so callers must pass
// a value of that enum.
QPushButton* PrintLayoutToolbar::button(const QString& name, const QString& text, int icon,
                                        bool filled, std::function<void()> action) {
    QPushButton* b = shell::makeButton(
        text, name, filled ? shell::ButtonKind::filled : shell::ButtonKind::outlined, this,
        {.autoDefault = false});
    const shell::ThemeColors& colors = shell::themeColors();
    // The icon's colour follows the fill: onPrimary on a filled button, primary on an outlined
    // one.
    b->setIcon(
        editorIcon(EditorIcon(icon), filled ? colors.onPrimary : colors.primary, kIconPixels));
    b->setIconSize(QSize(kIconPixels, kIconPixels));
    connect(b, &QPushButton::clicked, this, [action = std::move(action)] {
        if (action) {
            action();
        }
    });
    return b;
}

// Takes the full state each time and not a change to it: a field the caller leaves out falls back
// to its default in Inputs, so canUndo left unset switches undo off.
void PrintLayoutToolbar::setInputs(const Inputs& inputs) {
    photo_->setEnabled(inputs.canAdd);
    image_->setEnabled(inputs.canAdd);
    qr_->setEnabled(inputs.canAddQr);
    presets_->setEnabled(inputs.canChoosePreset);
    fill_->setEnabled(inputs.canFill);
    duplicate_->setEnabled(inputs.canDuplicate);
    delete_->setEnabled(inputs.canDelete);
    undo_->setEnabled(inputs.canUndo);
    redo_->setEnabled(inputs.canRedo);
    landscape_->setEnabled(inputs.canTurn);
    portrait_->setEnabled(inputs.canTurn);
    // Both halves are restyled from the one portrait flag, so exactly one of them is marked.
    landscape_->setStyleSheet(segmentStyle(true, !inputs.portrait));
    portrait_->setStyleSheet(segmentStyle(false, inputs.portrait));
    snapping_->setValue(inputs.snapping);
}

} // namespace mivo::editor
