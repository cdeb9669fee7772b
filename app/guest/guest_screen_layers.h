#pragma once

#include <QRect>
#include <vector>

class QWidget;

// The guest screen's rule for its layers: the banners and bars above the phase view (simulation
// notice, printer alert, price badge, status line) tell, they take no taps, and none of them, nor
// the operator's and the countdown's buttons in the top corners, may lie over a control of the
// view beneath. Where one would, the view gives up the band it needs at its edge of the screen
// and is laid out in what is left.
namespace mivo::guest {

// Where the controls of a phase view lie, in the coordinates of the screen that holds it: the
// visible buttons of a widget view, and the buttons, pickers, strips and tiles of a designed
// stage (with the buttons of its embedded widgets).
std::vector<QRect> guestViewControls(const QWidget& view, const QWidget& screen);

// The banners of one edge of the screen, as they are placed.
struct GuestScreenBanners {
    std::vector<QRect> top;
    std::vector<QRect> bottom;
};

// The part of the screen's area the phase view may use: the whole area, less the band of the
// top banners when one of them lies over a control, and less the band of the bottom ones when
// one of them does. The gap keeps the view's edge clear of the band.
QRect guestViewArea(const QRect& area, const GuestScreenBanners& banners,
                    const std::vector<QRect>& controls, int gap);

} // namespace mivo::guest
