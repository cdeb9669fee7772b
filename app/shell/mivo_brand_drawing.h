#pragma once

#include <QColor>
#include <QRectF>
#include <QSizeF>

class QPainter;

// The brand mark, its face and arms, and the dark backdrop, drawn from their figures as plain
// functions of their inputs, so that tests render them without a widget.
namespace mivo::shell {

// The brand red is the theme's kBrandRed.
inline constexpr QRgb kBrandInk = 0xFF141416;
inline constexpr QRgb kScreenCream = 0xFFFFFAF1;
inline constexpr QRgb kWordCream = 0xFFFFFDF8;
inline constexpr QRgb kBackdropTop = 0xFF25252B;
inline constexpr QRgb kBackdropMiddle = 0xFF1F1F23;
inline constexpr QRgb kBackdropBottom = 0xFF17171B;

// The mark's face on its screen, for a drawing area of the rectangle's size.
void paintMivoFace(QPainter& painter, const QRectF& area);

// One capsule-shaped arm filling the box; its border is 2 whatever the box's size.
void paintMivoArm(QPainter& painter, const QRectF& box);

// The size the brand mark takes unscaled: its row of icon, gap and word mark, and around it the
// room that the arms, the tilt and the shadow reach into, so that nothing is cut. The compact mark
// is 0.78 of the full one.
QSizeF mivoBrandMarkSize(bool compact);

// The room around the row in mivoBrandMarkSize on each side, for layouts that measure from the row.
double mivoBrandMarkOverhang(bool compact);

// Paints the brand mark unscaled with its top-left corner at (0, 0).
void paintMivoBrandMark(QPainter& painter, bool compact);

// The diagonal gradient from the top-left to the bottom-right corner over its base colour.
void paintMivoDarkBackdrop(QPainter& painter, const QRectF& area);

} // namespace mivo::shell
