#pragma once

#include <QColor>
#include <QFont>
#include <QString>

class QAbstractButton;
class QApplication;
class QLabel;

namespace mivo::shell {

// The brand red every colour of the booth's one light scheme is derived from.
inline constexpr QRgb kBrandRed = 0xFFEF3D4D;

// The colour roles screens use, by their roles' names.
struct ThemeColors {
    QColor primary;            // the brand red: filled buttons, accents
    QColor onPrimary;          // text on primary: off-white
    QColor primaryContainer;   // a light red tint
    QColor onPrimaryContainer; // text on it: a deep red
    QColor secondaryContainer; // tonal buttons (the PIN pad's keys): a muted rose
    QColor onSecondaryContainer;
    QColor surface;                 // the page: warm off-white
    QColor onSurface;               // body text
    QColor onSurfaceVariant;        // secondary text
    QColor surfaceContainerHigh;    // dialogs
    QColor surfaceContainerHighest; // fields, cards that stand out
    QColor outline;
    QColor outlineVariant; // hairlines, the PIN display's border
    QColor error;
    QColor onError;
    QColor inverseSurface; // the snack bar
    QColor onInverseSurface;
};

// The scheme, made once from kBrandRed.
const ThemeColors& themeColors();

// Pixel sizes: the booth's screens are laid out in logical pixels, as the sizes they are given.
inline constexpr int kFilledButtonMinHeight = 56; // filled and outlined
inline constexpr int kTextButtonMinHeight = 52;
inline constexpr int kTonalButtonMinHeight = 48; // the touch minimum
inline constexpr int kButtonLabelPixels = 18;

// The one font family, installed with the system, so that text measures the same everywhere
// (screenshots stay stable).
inline constexpr char kThemeFontFamily[] = "DejaVu Sans";
QFont themeFont(int pixelSize, QFont::Weight weight = QFont::Normal);

// Text styles, by their roles' names.
enum class TextStyle { headlineSmall, titleLarge, bodyLarge };
QFont textStyleFont(TextStyle style);
// Gives the label the style's font and records the style on it.
void setTextStyle(QLabel* label, TextStyle style);

// Button kinds, set as the dynamic property "kind" that the style sheet selects on. All are
// pill-shaped; filled and outlined are at least 56 px high, text buttons 52 px.
enum class ButtonKind { filled, outlined, text, tonal };
void setButtonKind(QAbstractButton* button, ButtonKind kind);

// The application's one style sheet.
QString themeStyleSheet();

// Sets the palette, the font and the style sheet on the application, once, before the first
// screen is built. The theme never changes while the booth runs, so nothing animates it.
void applyTheme(QApplication& application);

} // namespace mivo::shell
