#pragma once

#include "app/design/screen_design_parts.h"
#include "app/guest/stage/designed_item.h"

#include <optional>

namespace mivo::guest {

struct DesignedCountdownInputs {
    QString value; // the seconds left, or a status word
    QString hint;  // under the value; empty for none
    design::ScreenTextStyle style;
};

// The countdown (or status) box of the recording screen: a rounded area in the design's colour
// (black by default) with the value and, 8 units below it, the hint, centred in a margin of 24
// units and shrunk as one column when it does not fit.
class DesignedCountdownDisplay final : public DesignedItem {
    Q_OBJECT

  public:
    DesignedCountdownDisplay(DesignedCountdownInputs inputs, QSizeF size,
                             QGraphicsItem* parent = nullptr);

    static DesignedContent content(DesignedCountdownInputs inputs);

    // The hint's size in canvas units for the value's font size: a sixth-ish of it, at least 18
    // units so it stays readable; none when there is no hint, which leaves no hint line.
    static std::optional<double> hintSize(const QString& hint, double fontSize);

    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

  private:
    DesignedCountdownInputs inputs_;
};

} // namespace mivo::guest
