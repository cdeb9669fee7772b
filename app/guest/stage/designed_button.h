#pragma once

#include "app/design/screen_design_parts.h"
#include "app/guest/stage/designed_item.h"

#include <QImage>
#include <functional>
#include <optional>

namespace mivo::guest {

// Everything a designed button shows and does, given by the screen that places it.
struct DesignedButtonInputs {
    design::ScreenButtonDesign button; // its box and hidden flag are the caller's
    QString defaultLabel;              // from the message table, when the design has no text
    std::optional<QString> labelOverride;
    bool enabled = true;
    std::function<void()> onTap;
    // Run by a tap on a disabled button (the start view explains why it cannot start).
    std::function<void()> onBlockedTap;
    // The work the button started still runs (a print): it stays at full strength with its
    // label and a busy sign before it, and takes no taps while disabled.
    bool busy = false;
};

// A button of a designed screen filling its box: a rounded background in the design's colour
// (0.45 opaque while disabled) and, centred inside a margin of 8 by 4 units and shrunk to fit,
// the design's picture when its file exists, else the label (none with icon_only). A tap is a
// press and a release inside the box; its action runs queued, after the event, because the
// screen rebuilds its stage, this button included, on it. A tap whose button a rebuild replaced
// meanwhile goes to the button that now stands under the same name, as that one stands.
class DesignedButton final : public DesignedItem {
    Q_OBJECT
    Q_PROPERTY(QString label READ label)
    Q_PROPERTY(bool enabled READ isButtonEnabled)

  public:
    DesignedButton(DesignedButtonInputs inputs, QSizeF size, StageMedia& media,
                   QGraphicsItem* parent = nullptr);

    static DesignedContent content(DesignedButtonInputs inputs);

    // The label the button carries (also when its picture is shown or icon_only hides it).
    QString label() const { return label_; }
    bool isButtonEnabled() const { return inputs_.enabled; }
    bool isBusy() const { return inputs_.busy; }
    bool showsPicture() const { return picture_.has_value(); }

    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

  protected:
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;

  private:
    // What a tap runs as the button stands now: its action, or the blocked tap's when disabled.
    std::function<void()> tapAction() const;

    DesignedButtonInputs inputs_;
    QString label_;
    std::optional<QImage> picture_;
};

} // namespace mivo::guest
