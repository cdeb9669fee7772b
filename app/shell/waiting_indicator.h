#pragma once

#include <QPointF>

class QPainter;

namespace mivo::shell {

// The round waiting indicator in the theme's primary colour, centred on the point.
void paintWaitingIndicator(QPainter& painter, QPointF centre);

} // namespace mivo::shell
