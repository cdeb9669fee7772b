#pragma once

#include <QPointF>
#include <QWidget>

class QPainter;

namespace mivo::shell {

// The round waiting indicator in the theme's primary colour, centred on the point.
void paintWaitingIndicator(QPainter& painter, QPointF centre);

// The indicator alone, centred in a widget of its own: what a page shows while it loads.
class WaitingIndicator final : public QWidget {
  public:
    using QWidget::QWidget;

  protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace mivo::shell
