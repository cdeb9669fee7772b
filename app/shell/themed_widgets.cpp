/*
 * Builds labels and buttons in the theme's look and ties a text colour role to a widget in two
 * ways at once, as a property the style sheet can match and as colours in the palette. The makers
 * apply just what the caller's look sets, and makeLabel passes a role on to setColorRole, which
 * takes the colour from roleColor and the property's value from colorRoleName.
 */
#include "app/shell/themed_widgets.h"

#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QStyle>

namespace mivo::shell {

QColor roleColor(ColorRole role) {
    const ThemeColors& c = themeColors();
    switch (role) {
    case ColorRole::onSurface:
        return c.onSurface;
    case ColorRole::onSurfaceVariant:
        return c.onSurfaceVariant;
    case ColorRole::primary:
        return c.primary;
    case ColorRole::onPrimary:
        return c.onPrimary;
    case ColorRole::onPrimaryContainer:
        return c.onPrimaryContainer;
    case ColorRole::error:
        return c.error;
    case ColorRole::outlineVariant:
        return c.outlineVariant;
    case ColorRole::positive:
        return QColor(0x2e, 0x7d, 0x32); // a deep green
    case ColorRole::onScrim:
        return QColor(Qt::white);
    case ColorRole::onScrimVariant:
        // White at 210 of 255, about 82 percent opaque, so some of the ground shows through.
        return QColor(255, 255, 255, 210);
    }
    // Reached just for a value that is none of the enumerators.
    return c.onSurface;
}

// The names are matched letter for letter by the style sheet's selectors, so a name changed here
// must change there too.
const char* colorRoleName(ColorRole role) {
    switch (role) {
    case ColorRole::onSurface:
        return "onSurface";
    case ColorRole::onSurfaceVariant:
        return "onSurfaceVariant";
    case ColorRole::primary:
        return "primary";
    case ColorRole::onPrimary:
        return "onPrimary";
    case ColorRole::onPrimaryContainer:
        return "onPrimaryContainer";
    case ColorRole::error:
        return "error";
    case ColorRole::outlineVariant:
        return "outlineVariant";
    case ColorRole::positive:
        return "positive";
    case ColorRole::onScrim:
        return "onScrim";
    case ColorRole::onScrimVariant:
        return "onScrimVariant";
    }
    return "";
}

void setColorRole(QWidget* widget, ColorRole role) {
    // Unpolished first: unpolishing gives back the palette the widget had before the style
    // sheet's rules, which would undo the palette set here.
    widget->style()->unpolish(widget);
    widget->setProperty("mivoRole", QString::fromLatin1(colorRoleName(role)));
    const QColor colour = roleColor(role);
    QPalette palette = widget->palette();
    // Different widget classes draw their text from different palette roles, so all three are set,
    // and for the disabled state as well.
    for (QPalette::ColorRole text : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        palette.setColor(QPalette::All, text, colour);
    }
    widget->setPalette(palette);
    // Qt does not match property selectors again when a property changes; polishing after the
    // unpolish above makes it do so.
    widget->style()->polish(widget);
}

QLabel* makeLabel(const QString& text, QAnyStringView name, QWidget* parent,
                  const LabelLook& look) {
    auto* label = new QLabel(text, parent);
    if (!name.isEmpty()) {
        label->setObjectName(name);
    }
    // A text style wins when the look sets both a style and a font.
    if (look.style) {
        setTextStyle(label, *look.style);
    } else if (look.font) {
        label->setFont(*look.font);
    }
    if (look.role) {
        setColorRole(label, *look.role);
    }
    if (look.alignment) {
        label->setAlignment(look.alignment);
    }
    if (look.wrap) {
        label->setWordWrap(true);
    }
    if (look.plainText) {
        label->setTextFormat(Qt::PlainText);
    }
    return label;
}

QPushButton* makeButton(const QString& text, QAnyStringView name, ButtonKind kind, QWidget* parent,
                        const ButtonLook& look) {
    auto* button = new QPushButton(text, parent);
    if (!name.isEmpty()) {
        button->setObjectName(name);
    }
    // True leaves Qt's own default, which depends on whether the button sits in a dialog, and does
    // not force it on.
    if (!look.autoDefault) {
        button->setAutoDefault(false);
    }
    if (look.font) {
        button->setFont(*look.font);
    }
    setButtonKind(button, kind);
    return button;
}

} // namespace mivo::shell
