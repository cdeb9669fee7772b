/*
 * Draws the guest layouts as tiles in a single graphics item and reports the one a tap ends on.
 * The start view's inputs are kept in the returned factory, which builds an item once the stage
 * knows the size. Painting and hit testing both go through tileRect(), so what is drawn and what
 * can be tapped stay the same.
 */
#include "app/guest/layout_picker_block.h"

#include "app/guest/stage/designed_values.h"
#include "app/payments/payment_price_text.h"

#include <QGraphicsSceneMouseEvent>
#include <QPainter>
#include <QTimer>

namespace mivo::guest {

namespace {

class LayoutPickerItem final : public DesignedItem {
  public:
    LayoutPickerItem(LayoutPickerBlockInputs inputs, QSizeF size)
        : DesignedItem(size), inputs_(std::move(inputs)),
          layouts_(inputs_.layoutSet.guestLayouts()) {
        setAcceptedMouseButtons(Qt::LeftButton);
    }

    void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) override {
        painter->setRenderHint(QPainter::Antialiasing);
        const QColor selected =
            screenHexColor(inputs_.design.selectedColor, QColor(0x25, 0x63, 0xEB));
        const QColor name = screenHexColor(inputs_.design.nameColor, Qt::white);
        for (std::size_t index = 0; index < layouts_.size(); ++index) {
            const QRectF tile = tileRect(index);
            const bool isSelected = layouts_[index].id() == inputs_.selectedLayoutId;
            painter->setPen(isSelected ? QPen(selected, 8) : QPen(QColor(255, 255, 255, 90), 2));
            painter->setBrush(QColor(0, 0, 0, isSelected ? 150 : 90));
            painter->drawRoundedRect(tile.adjusted(4, 4, -4, -4), 20, 20);
            QString label = layouts_[index].name();
            if (inputs_.layoutPrice) {
                // A layout may have no price even when prices are on; its tile then shows the name
                // alone.
                if (const auto price = inputs_.layoutPrice(layouts_[index])) {
                    label += QLatin1Char('\n') + payments::paymentPriceText(inputs_.locale, *price);
                }
            }
            QFont font = painter->font();
            // A seventh of the tile's shorter side, but at least 16 pixels: 300 gives 42, while 70
            // would give 10 and is raised to 16.
            font.setPixelSize(
                static_cast<int>(std::max(16.0, std::min(tile.height(), tile.width()) / 7)));
            font.setBold(true);
            painter->setFont(font);
            painter->setPen(name);
            painter->drawText(tile.adjusted(16, 16, -16, -16), Qt::AlignCenter | Qt::TextWordWrap,
                              label);
        }
    }

  protected:
    // Accepted so that the scene sends this item the release, which is where the choice is made.
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override {
        for (std::size_t index = 0; index < layouts_.size(); ++index) {
            // The release decides, not the press. One in the gap between tiles matches none and
            // selects nothing.
            if (tileRect(index).contains(event->pos()) && inputs_.onSelect) {
                // Queued: the screen rebuilds its stage, this item included, on the choice.
                QTimer::singleShot(0, this, [select = inputs_.onSelect, id = layouts_[index].id()] {
                    select(id);
                });
                return;
            }
        }
    }

  private:
    // Shares the length left after the gaps: 640 wide with three layouts and a spacing of 20 gives
    // tiles of 200 at 0, 220 and 440. Callers loop over layouts_, so the count is never zero here.
    QRectF tileRect(std::size_t index) const {
        const bool vertical = inputs_.design.direction == QStringLiteral("vertical");
        const double count = static_cast<double>(layouts_.size());
        const double spacing = std::max(0.0, inputs_.design.spacing);
        const QSizeF whole = size();
        if (vertical) {
            const double height = (whole.height() - spacing * (count - 1)) / count;
            return {0, static_cast<double>(index) * (height + spacing), whole.width(), height};
        }
        const double width = (whole.width() - spacing * (count - 1)) / count;
        return {static_cast<double>(index) * (width + spacing), 0, width, whole.height()};
    }

    // Must stay declared before layouts_, whose initialiser reads it.
    LayoutPickerBlockInputs inputs_;
    std::vector<design::NamedPrintLayout> layouts_;
};

} // namespace

DesignedContent layoutPickerBlock(LayoutPickerBlockInputs inputs) {
    return
        [inputs = std::move(inputs)](QSizeF size, StageMedia&) -> std::unique_ptr<QGraphicsObject> {
            // Copies the inputs, so the factory can build another item later.
            return std::make_unique<LayoutPickerItem>(inputs, size);
        };
}

} // namespace mivo::guest
