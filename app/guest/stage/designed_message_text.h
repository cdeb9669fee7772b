#pragma once

#include "app/guest/stage/designed_item.h"

namespace mivo::guest {

// A message of fixed look that a screen places itself (no design style): white bold text of 24
// units centred in a rounded black box at 0.62, inside a margin of 12 units.
class DesignedMessageText final : public DesignedItem {
    Q_OBJECT

  public:
    DesignedMessageText(QString text, QSizeF size, QGraphicsItem* parent = nullptr);

    static DesignedContent content(QString text);

    QString text() const { return text_; }

    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

  private:
    QString text_;
};

} // namespace mivo::guest
