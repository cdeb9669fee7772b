#pragma once

#include "app/shell/theme.h"

#include <QAnyStringView>
#include <QColor>
#include <QFont>
#include <QString>
#include <optional>

class QLabel;
class QPushButton;
class QWidget;

// Labels and buttons as the theme draws them: screens make them here instead of styling each
// one, and take text colours by role instead of style sheets of their own.
namespace mivo::shell {

// Text colours by role, set as the dynamic property "mivoRole" that the theme's style sheet
// selects on. onScrim and onScrimVariant are the white texts on the dark veils of the guest
// screens; positive marks what the operator already has (an owned style).
enum class ColorRole {
    onSurface,
    onSurfaceVariant,
    primary,
    onPrimary,
    onPrimaryContainer,
    error,
    outlineVariant,
    positive,
    onScrim,
    onScrimVariant,
};
inline constexpr ColorRole kColorRoles[] = {
    ColorRole::onSurface,      ColorRole::onSurfaceVariant,   ColorRole::primary,
    ColorRole::onPrimary,      ColorRole::onPrimaryContainer, ColorRole::error,
    ColorRole::outlineVariant, ColorRole::positive,           ColorRole::onScrim,
    ColorRole::onScrimVariant,
};
QColor roleColor(ColorRole role);
// The property's value for the role.
const char* colorRoleName(ColorRole role);
// Records the role on the widget and gives its palette the role's colour as its text colours, so
// that the widget shows it where no style sheet reaches it too.
void setColorRole(QWidget* widget, ColorRole role);

// How a themed label looks; what is left unset keeps the label's default.
struct LabelLook {
    std::optional<TextStyle> style = std::nullopt; // the style's font, recorded on the label
    std::optional<QFont> font = std::nullopt;      // or a font of its own
    std::optional<ColorRole> role = std::nullopt;
    Qt::Alignment alignment = {};
    bool wrap = false;
    bool plainText = false;
};
// A label with the object name (none if empty) and the look.
QLabel* makeLabel(const QString& text, QAnyStringView name, QWidget* parent,
                  const LabelLook& look = {});

// How a themed button looks besides its kind.
struct ButtonLook {
    // Set before the kind: polishing by the style sheet keeps a font set before.
    std::optional<QFont> font = std::nullopt;
    // False for touch screens' buttons, which Enter does not press.
    bool autoDefault = true;
};
// A push button of the kind with the object name (none if empty).
QPushButton* makeButton(const QString& text, QAnyStringView name, ButtonKind kind,
                        QWidget* parent = nullptr, const ButtonLook& look = {});

} // namespace mivo::shell
