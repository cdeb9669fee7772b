#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>

namespace mivo::payments {

// The session-code dialog's pictures, drawn rather than loaded so that they take the theme's
// colours and stay sharp at any size.
enum class SessionCodeIcon {
    ticket,    // the dialog's emblem: a ticket with notched sides and a tear line
    backspace, // the delete key: a tag pointing left with a cross in it
    arrow,     // the confirm key: an arrow pointing right
    progress,  // the confirm key while a code is checked: an open ring
};

// The picture in colour, pixels wide and high (at the screen's pixel ratio).
QPixmap sessionCodePixmap(SessionCodeIcon icon, QColor colour, int pixels);
// For a key: colour while enabled, disabled in the theme's faded text colour.
QIcon sessionCodeKeyIcon(SessionCodeIcon icon, QColor colour, int pixels);

} // namespace mivo::payments
