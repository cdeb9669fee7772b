#pragma once

#include "app/design/screen_design_parts.h"
#include "app/guest/stage/designed_item.h"
#include "app/guest/stage/designed_values.h"

#include <QImage>
#include <optional>

namespace mivo::guest {

// A screen's background over the whole canvas, first match wins: a video of an existing file
// ("video"), a picture (any type but "color"), else the colour (black by default). A picture that
// cannot be had shows the colour in its place; both fit by the design's fit, cover by default.
class DesignedBackground final : public DesignedItem {
    Q_OBJECT

  public:
    DesignedBackground(const design::BackgroundDesign& background, QSizeF size, StageMedia& media,
                       QGraphicsItem* parent = nullptr);

    // What it shows, for tests and logs: "video", "image" or "color".
    QString shown() const { return shown_; }

    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

  private:
    QColor colour_;
    BoxFit fit_;
    std::optional<QImage> picture_;
    QString shown_;
};

} // namespace mivo::guest
