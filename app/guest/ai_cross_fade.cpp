/*
 * Holds a current and a previous text and runs one animation from 0 to 1 between them. fadeTo
 * moves the current text to previous and restarts the animation, whose end clears previous again;
 * replace skips all of that. The owner reads both texts and the progress when it paints.
 */
#include "app/guest/ai_cross_fade.h"

namespace mivo::guest {

TextCrossFade::TextCrossFade(std::chrono::milliseconds duration, QObject* owner,
                             std::function<void()> onStep)
    : animation_(new QVariantAnimation(owner)) {
    animation_->setStartValue(0.0);
    animation_->setEndValue(1.0);
    animation_->setDuration(int(duration.count()));
    QObject::connect(animation_, &QVariantAnimation::valueChanged, owner,
                     [onStep = std::move(onStep)] { onStep(); });
    // Captures this, so the object must stay at its address while the animation lives.
    QObject::connect(animation_, &QVariantAnimation::finished, owner,
                     [this] { previous_.clear(); });
}

void TextCrossFade::fadeTo(QString text) {
    if (text == text_) {
        return;
    }
    // During a running fade the half-shown text becomes the previous one and the older one is
    // dropped.
    previous_ = std::exchange(text_, std::move(text));
    animation_->stop();
    animation_->start();
}

void TextCrossFade::replace(QString text) {
    animation_->stop();
    previous_.clear();
    text_ = std::move(text);
}

double TextCrossFade::progress() const {
    // Before the first fade the animation's value would be 0 and hide a text set by replace.
    if (animation_->state() == QAbstractAnimation::Stopped) {
        return 1.0;
    }
    return animation_->currentValue().toDouble();
}

} // namespace mivo::guest
