#include "app/shell/theme.h"

#include "app/shell/themed_widgets.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>
#include <cmath>

namespace mivo::shell {

namespace {

// The roles are the red itself, mixes of it with white or black, and colours of its hue at a
// lower saturation, so that every surface and text is warmed by the brand without competing
// with it. Error is a darker red turned towards orange, to stay apart from the brand.
QColor mix(QColor from, QColor to, qreal share) {
    return QColor::fromRgbF(from.redF() + (to.redF() - from.redF()) * share,
                            from.greenF() + (to.greenF() - from.greenF()) * share,
                            from.blueF() + (to.blueF() - from.blueF()) * share);
}

QColor ofBrandHue(qreal saturation, qreal lightness, qreal hueTurn = 0) {
    const qreal hue = QColor(kBrandRed).hslHueF() + hueTurn;
    return QColor::fromHslF(hue - std::floor(hue), saturation, lightness);
}

ThemeColors makeColors() {
    const QColor red(kBrandRed);
    const QColor white(Qt::white);
    const QColor black(Qt::black);
    ThemeColors colors;
    colors.primary = red;
    colors.onPrimary = mix(white, red, 0.02);
    colors.primaryContainer = mix(white, red, 0.18);
    colors.onPrimaryContainer = mix(black, red, 0.28);
    colors.secondaryContainer = ofBrandHue(0.45, 0.90);
    colors.onSecondaryContainer = ofBrandHue(0.35, 0.14);
    colors.surface = mix(white, red, 0.035);
    colors.onSurface = ofBrandHue(0.12, 0.12);
    colors.onSurfaceVariant = ofBrandHue(0.10, 0.30);
    colors.surfaceContainerHigh = ofBrandHue(0.30, 0.925);
    colors.surfaceContainerHighest = ofBrandHue(0.25, 0.89);
    colors.outline = ofBrandHue(0.08, 0.52);
    colors.outlineVariant = ofBrandHue(0.20, 0.80);
    colors.error = ofBrandHue(0.76, 0.42, 20.0 / 360.0);
    colors.onError = colors.onPrimary;
    colors.inverseSurface = ofBrandHue(0.10, 0.21);
    colors.onInverseSurface = ofBrandHue(0.50, 0.95);
    return colors;
}

QString css(const QColor& colour) {
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(colour.red())
        .arg(colour.green())
        .arg(colour.blue())
        .arg(colour.alpha());
}

QColor withAlpha(QColor colour, qreal alpha) {
    colour.setAlphaF(alpha);
    return colour;
}

const char* kindName(ButtonKind kind) {
    switch (kind) {
    case ButtonKind::filled:
        return "filled";
    case ButtonKind::outlined:
        return "outlined";
    case ButtonKind::text:
        return "text";
    case ButtonKind::tonal:
        return "tonal";
    }
    return "";
}

const char* styleName(TextStyle style) {
    switch (style) {
    case TextStyle::headlineSmall:
        return "headlineSmall";
    case TextStyle::titleLarge:
        return "titleLarge";
    case TextStyle::bodyLarge:
        return "bodyLarge";
    }
    return "";
}

// One rule per text colour role: the colour of every widget that carries the role.
QString colorRoleRules() {
    QString rules;
    for (ColorRole role : kColorRoles) {
        rules += QStringLiteral("*[mivoRole=\"%1\"] { color: %2; }\n")
                     .arg(QString::fromLatin1(colorRoleName(role)), css(roleColor(role)));
    }
    return rules;
}

QPalette themePalette(const QColor& window) {
    const ThemeColors& c = themeColors();
    QPalette palette;
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, c.onSurface);
    palette.setColor(QPalette::Base, c.surface);
    palette.setColor(QPalette::AlternateBase, c.surfaceContainerHighest);
    palette.setColor(QPalette::Text, c.onSurface);
    palette.setColor(QPalette::PlaceholderText, c.onSurfaceVariant);
    palette.setColor(QPalette::Button, c.secondaryContainer);
    palette.setColor(QPalette::ButtonText, c.onSecondaryContainer);
    palette.setColor(QPalette::Highlight, c.primary);
    palette.setColor(QPalette::HighlightedText, c.onPrimary);
    palette.setColor(QPalette::Link, c.primary);
    palette.setColor(QPalette::ToolTipBase, c.inverseSurface);
    palette.setColor(QPalette::ToolTipText, c.onInverseSurface);
    const QColor disabledText = withAlpha(c.onSurface, 0.38);
    palette.setColor(QPalette::Disabled, QPalette::WindowText, disabledText);
    palette.setColor(QPalette::Disabled, QPalette::Text, disabledText);
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, disabledText);
    return palette;
}

} // namespace

const ThemeColors& themeColors() {
    static const ThemeColors colors = makeColors();
    return colors;
}

QFont themeFont(int pixelSize, QFont::Weight weight) {
    QFont font(QString::fromLatin1(kThemeFontFamily));
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

QFont textStyleFont(TextStyle style) {
    switch (style) {
    case TextStyle::headlineSmall:
        return themeFont(24);
    case TextStyle::titleLarge:
        return themeFont(22);
    case TextStyle::bodyLarge:
        return themeFont(16);
    }
    return themeFont(16);
}

void setTextStyle(QLabel* label, TextStyle style) {
    label->setProperty("textStyle", QString::fromLatin1(styleName(style)));
    label->setFont(textStyleFont(style));
}

void setButtonKind(QAbstractButton* button, ButtonKind kind) {
    button->setProperty("kind", QString::fromLatin1(kindName(kind)));
    // A property selector is matched when the widget is polished: polish again after a change.
    button->style()->unpolish(button);
    button->style()->polish(button);
    // The touch minimum of tonal buttons is no style sheet rule, so that a view may give its
    // keys a fixed size (the PIN pad's keys keep their aspect ratio).
    if (kind == ButtonKind::tonal && button->minimumHeight() < kTonalButtonMinHeight) {
        button->setMinimumHeight(kTonalButtonMinHeight);
    }
}

QString themeStyleSheet() {
    const ThemeColors& c = themeColors();
    const QString disabledFill = css(withAlpha(c.onSurface, 0.12));
    const QString disabledText = css(withAlpha(c.onSurface, 0.38));
    // min-height is the content's height; the borders are added to it, so a bordered kind
    // subtracts its border to keep the same outer height.
    return QStringLiteral(R"(
QPushButton[kind="filled"] {
    background-color: %1; color: %2; border: none; border-radius: 28px;
    min-height: 56px; padding: 0px 24px; font-size: 18px; font-weight: bold;
}
QPushButton[kind="filled"]:pressed { background-color: %3; }
QPushButton[kind="filled"]:disabled { background-color: %4; color: %5; }
QPushButton[kind="outlined"] {
    background-color: transparent; color: %1; border: 1px solid %6; border-radius: 28px;
    min-height: 54px; padding: 0px 24px;
}
QPushButton[kind="outlined"]:pressed { background-color: %7; }
QPushButton[kind="outlined"]:disabled { color: %5; border-color: %4; }
QPushButton[kind="text"] {
    background-color: transparent; color: %1; border: none; border-radius: 26px;
    min-height: 52px; padding: 0px 16px;
}
QPushButton[kind="text"]:pressed { background-color: %7; }
QPushButton[kind="text"]:disabled { color: %5; }
QPushButton[kind="tonal"] {
    background-color: %8; color: %9; border: none; border-radius: 24px; padding: 0px 20px;
}
QPushButton[kind="tonal"]:pressed { background-color: %10; }
QPushButton[kind="tonal"]:disabled { background-color: %4; color: %5; }
)")
               .arg(css(c.primary), css(c.onPrimary), css(mix(c.primary, Qt::black, 0.12)),
                    disabledFill, disabledText, css(c.outline), css(withAlpha(c.primary, 0.12)),
                    css(c.secondaryContainer), css(c.onSecondaryContainer))
               .arg(css(mix(c.secondaryContainer, c.onSecondaryContainer, 0.12))) +
           colorRoleRules();
}

void applyTheme(QApplication& application) {
    const ThemeColors& c = themeColors();
    // One style on every machine, so that what the style draws itself looks the same everywhere.
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) {
        QApplication::setStyle(fusion);
    }
    QApplication::setPalette(themePalette(c.surface));
    QApplication::setPalette(themePalette(c.surfaceContainerHigh), "QDialog");
    QApplication::setFont(textStyleFont(TextStyle::bodyLarge));
    application.setStyleSheet(themeStyleSheet());
}

} // namespace mivo::shell
