/*
 * Shows a checkable button whose look follows value_ alone. A click takes back the button's own
 * toggle and passes the opposite value to the callback; the look changes only when setValue brings
 * a different value, which restyles the chip.
 */
#include "app/editor/snap_toggle_chip.h"

#include "app/editor/editor_icons.h"
#include "app/l10n/editor_localizations.h"
#include "app/shell/theme.h"

namespace mivo::editor {
namespace {

constexpr int kIconPixels = 20;
constexpr int kChipHeight = 48; // the touch minimum

} // namespace

SnapToggleChip::SnapToggleChip(bool value, std::function<void(bool)> onChanged,
                               const l10n::EditorLocalizations& texts, QWidget* parent)
    : QPushButton(texts.editorSnapping(), parent), value_(value), onChanged_(std::move(onChanged)) {
    setObjectName(QStringLiteral("editorSnapping"));
    setCheckable(true);
    setMinimumHeight(kChipHeight);
    setIconSize(QSize(kIconPixels, kIconPixels));
    setFont(shell::themeFont(15, QFont::DemiBold));
    connect(this, &QPushButton::clicked, this, [this] {
        // The editor owns the value: show it until the editor answers.
        const bool wanted = !value_;
        // Qt has already flipped the checked state when clicked arrives, so this puts it back.
        // setChecked does not emit clicked, so the handler is not entered again.
        setChecked(value_);
        if (onChanged_) {
            onChanged_(wanted);
        }
    });
    restyle();
}

void SnapToggleChip::setValue(bool value) {
    if (value != value_) {
        value_ = value;
        restyle();
    }
}

void SnapToggleChip::restyle() {
    const shell::ThemeColors& colors = shell::themeColors();
    setChecked(value_);
    const QColor ink = value_ ? colors.onSecondaryContainer : colors.onSurfaceVariant;
    // The ink is drawn into the icon, so the icon is made anew with each change; the style sheet's
    // colour reaches only the text.
    setIcon(editorIcon(EditorIcon::alignCentre, ink, kIconPixels));
    // When lit, the border takes the fill's colour instead of going away, so the chip keeps its
    // size in both states.
    setStyleSheet(
        QStringLiteral("QPushButton { background-color: %1; color: %2; border: 1px solid "
                       "%3; border-radius: 8px; padding: 0px 14px; }")
            .arg(value_ ? colors.secondaryContainer.name() : QStringLiteral("transparent"),
                 ink.name(), value_ ? colors.secondaryContainer.name() : colors.outline.name()));
}

} // namespace mivo::editor
