#pragma once

#include <QColor>
#include <QIcon>
#include <QRectF>

class QPainter;

// The login screen's line icons, drawn as paths in the colour given, so that they keep their
// stroke at every size and need no image files.
namespace mivo::root {

enum class LoginIcon { mail, lock, chat };

void paintLoginIcon(QPainter& painter, LoginIcon icon, const QRectF& box, QColor colour);

// The icon as a button icon of size × size pixels.
QIcon loginIcon(LoginIcon icon, int size, QColor colour);

} // namespace mivo::root
