/*
 * Draws the three bars in colours that barColour mixes from a start set and a target set by the
 * animation's value. setStage freezes the colours of the moment as the new start, takes the new
 * stage's colours as the target and restarts the animation, whose ticks ask for repaints.
 */
#include "app/guest/ai_stage_indicator.h"

#include "app/guest/stage/designed_painting.h"

#include <QPainter>

namespace mivo::guest {

AiStageIndicator::AiStageIndicator(double width, AiProcessingStage stage, QColor accent,
                                   QGraphicsItem* parent)
    : DesignedItem(QSizeF(width, kHeight), parent), stage_(stage), accent_(accent),
      colours_(new QVariantAnimation(this)) {
    setAcceptedMouseButtons(Qt::NoButton);
    // With equal sets and the animation not started, the first stage appears without a fade.
    from_ = to_ = targetColours();
    colours_->setStartValue(0.0);
    colours_->setEndValue(1.0);
    colours_->setDuration(int(kColourChange.count()));
    connect(colours_, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

void AiStageIndicator::setWidth(double width) {
    setSize(QSizeF(width, kHeight));
}

std::array<QColor, 3> AiStageIndicator::targetColours() const {
    std::array<QColor, 3> colours;
    for (int bar = 0; bar < 3; ++bar) {
        // Relies on the enum counting from 0 in stage order: at transforming (1), bars 0 and 1 are
        // lit and bar 2 is not.
        colours[std::size_t(bar)] = bar <= int(stage_) ? accent_ : withOpacity(Qt::white, 0.2);
    }
    return colours;
}

void AiStageIndicator::setStage(AiProcessingStage stage) {
    if (stage == stage_) {
        return;
    }
    // From wherever a running change has got to.
    for (int bar = 0; bar < 3; ++bar) {
        from_[std::size_t(bar)] = barColour(bar);
    }
    stage_ = stage;
    to_ = targetColours();
    // start does nothing on a running animation, so it is stopped first to begin again from 0.
    colours_->stop();
    colours_->start();
}

int AiStageIndicator::litBars() const {
    return int(stage_) + 1;
}

QColor AiStageIndicator::barColour(int index) const {
    const auto bar = std::size_t(index);
    if (colours_->state() == QAbstractAnimation::Stopped) {
        return to_[bar];
    }
    return mixedColour(from_[bar], to_[bar], colours_->currentValue().toDouble());
}

void AiStageIndicator::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
    // A width of 320 gives (320 - 20) / 3 = 100, with bars at 0, 110 and 220; a width below the
    // two gaps gives 0.
    const double barWidth = std::max(0.0, (size().width() - 2 * kGap) / 3);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    for (int bar = 0; bar < 3; ++bar) {
        painter->setBrush(barColour(bar));
        painter->drawRoundedRect(QRectF(bar * (barWidth + kGap), 0, barWidth, kHeight), kHeight / 2,
                                 kHeight / 2);
    }
}

} // namespace mivo::guest
