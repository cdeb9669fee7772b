#include "app/guest/stage/designed_button.h"

#include "app/guest/stage/designed_painting.h"
#include "app/guest/stage/stage_media.h"

#include <QCoreApplication>
#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QPainter>
#include <QPointer>
#include <algorithm>

namespace mivo::guest {
namespace {

const QColor kFallbackBackground = QColor::fromRgb(0x25, 0x63, 0xEB);
constexpr double kDisabledOpacity = 0.45;
constexpr double kMarginX = 8;
constexpr double kMarginY = 4;
// The busy sign: an open ring, this share of the label's height, with this gap to the label.
constexpr double kBusySignShare = 0.42;
constexpr double kBusyGap = 12;

void paintBusySign(QPainter& painter, const QRectF& box, const QColor& colour) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    QPen pen(colour, std::max(2.0, box.width() / 7));
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // Three quarters of a ring, open at the top right.
    painter.drawArc(box, 90 * 16, 270 * 16);
    painter.restore();
}

QString labelOf(const DesignedButtonInputs& inputs) {
    if (inputs.labelOverride) {
        return *inputs.labelOverride;
    }
    return inputs.button.text.isEmpty() ? inputs.defaultLabel : inputs.button.text;
}

} // namespace

DesignedButton::DesignedButton(DesignedButtonInputs inputs, QSizeF size, StageMedia& media,
                               QGraphicsItem* parent)
    : DesignedItem(size, parent), inputs_(std::move(inputs)), label_(labelOf(inputs_)) {
    if (!inputs_.button.imageUrl.isEmpty()) {
        picture_ = media.picture(inputs_.button.imageUrl);
    }
    const bool reacts = inputs_.enabled ? bool(inputs_.onTap) : bool(inputs_.onBlockedTap);
    setAcceptedMouseButtons(reacts ? Qt::LeftButton : Qt::NoButton);
}

DesignedContent DesignedButton::content(DesignedButtonInputs inputs) {
    return [inputs = std::move(inputs)](QSizeF size, StageMedia& media) {
        return std::make_unique<DesignedButton>(inputs, size, media);
    };
}

void DesignedButton::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
    const design::ScreenTextStyle& style = inputs_.button.style;
    const QRectF box = boundingRect();
    paintRoundedArea(*painter, box, screenHexColor(style.backgroundColor, kFallbackBackground),
                     inputs_.enabled || inputs_.busy ? style.backgroundOpacity : kDisabledOpacity,
                     style.borderRadius);
    const QRectF inner = box.adjusted(kMarginX, kMarginY, -kMarginX, -kMarginY);
    if (picture_) {
        // The picture at its own size in canvas units, shrunk to fit but never enlarged.
        const QSizeF natural = picture_->size();
        const double scale =
            std::min({1.0, inner.width() / natural.width(), inner.height() / natural.height()});
        QRectF shown(QPointF(0, 0), natural * std::max(scale, 0.0));
        shown.moveCenter(inner.center());
        paintFittedPicture(*painter, *picture_, shown, BoxFit::contain);
        return;
    }
    if (inputs_.button.iconOnly) {
        return;
    }
    QRectF textArea = inner;
    if (inputs_.busy) {
        const double side = inner.height() * kBusySignShare;
        paintBusySign(*painter,
                      QRectF(inner.left() + kBusyGap, inner.center().y() - side / 2, side, side),
                      screenHexColor(style.textColor, Qt::white));
        textArea.setLeft(inner.left() + side + 2 * kBusyGap);
    }
    paintShrunkText(*painter, textArea, label_,
                    designedFont(style.fontSize, fontWeight(style.fontWeight)),
                    screenHexColor(style.textColor, Qt::white));
}

void DesignedButton::mousePressEvent(QGraphicsSceneMouseEvent* event) {
    event->accept();
}

std::function<void()> DesignedButton::tapAction() const {
    return inputs_.enabled ? inputs_.onTap : inputs_.onBlockedTap;
}

void DesignedButton::mouseReleaseEvent(QGraphicsSceneMouseEvent* event) {
    if (!boundingRect().contains(event->pos()) || !tapAction()) {
        return;
    }
    // Queued, because the caller rebuilds its stage (this button included) on a tap. A rebuild
    // for another reason (a status, a printer poll) can come first and replace the button; the
    // tap is then the guest's tap on its successor. Nothing runs once the stage's scene is gone,
    // because the screen went with it.
    const QPointer<DesignedButton> self(this);
    const QPointer<QGraphicsScene> stage(scene());
    const QString name = objectName();
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self, stage, name] {
            DesignedButton* target = self.data();
            if (!target && stage && !name.isEmpty()) {
                for (QGraphicsItem* item : stage->items()) {
                    auto* button = dynamic_cast<DesignedButton*>(item->toGraphicsObject());
                    if (button && button->objectName() == name) {
                        target = button;
                        break;
                    }
                }
            }
            if (!target) {
                return;
            }
            // A copy: the action may rebuild the stage and delete the button.
            const std::function<void()> action = target->tapAction();
            if (action) {
                action();
            }
        },
        Qt::QueuedConnection);
}

} // namespace mivo::guest
