#pragma once

#include "app/design/screen_design_parts.h"
#include "app/guest/stage/designed_item.h"
#include "app/guest/stage/designed_values.h"

#include <QImage>
#include <optional>

namespace mivo::guest {

// An element the operator added to a screen, at its opacity: an "image" or a "video" of an
// existing file, fitted by the element's fit (cover by default), or nothing without one; any
// other type a rounded text box (transparent by default) with the text centred. Hidden draws
// nothing.
class DesignedCustomElement final : public DesignedItem {
    Q_OBJECT

  public:
    DesignedCustomElement(design::ScreenCustomElement element, QSizeF size, StageMedia& media,
                          QGraphicsItem* parent = nullptr);

    static DesignedContent content(design::ScreenCustomElement element);

    // What it draws, for tests: "image", "video", "text" or "" for nothing.
    QString shown() const { return shown_; }

    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

  private:
    design::ScreenCustomElement element_;
    BoxFit fit_;
    std::optional<QImage> picture_;
    QString shown_;
};

} // namespace mivo::guest
