#pragma once

#include "app/shell/mivo_pose.h"

#include <QMarginsF>
#include <QSizeF>
#include <array>

class QPainter;

// The mascot drawn from its figures: a plain function of pose, motion value and area, so that a
// test renders any pose at any moment without a running animation.
namespace mivo::shell {

inline constexpr std::array<MivoPose, 8> kMivoPoses = {
    MivoPose::idle,  MivoPose::wave,   MivoPose::point,  MivoPose::thumbs,
    MivoPose::cheer, MivoPose::photos, MivoPose::hearts, MivoPose::flex};

// The design box the figures are given in: 240 wide, 300 high, y downwards.
inline constexpr double kMivoDesignWidth = 240;
inline constexpr double kMivoDesignHeight = 300;

// How far, in design units, the figures reach outside the design box at any moment of any pose,
// mirrored or not: the pointing and waving hands to the side, the jumping hands and sparks above.
inline constexpr QMarginsF kMivoOverhang{13, 13, 13, 0};

// Paints the mascot into the area (0, 0)..(area) of the painter, scaled to fit and centred, at
// the motion value t (0 <= t < 1: one sway, or two jumps, per cycle; the blink at its end).
void paintMivoMascot(QPainter& painter, QSizeF area, MivoPose pose, double t, bool mirrored);

} // namespace mivo::shell
