/*
 * Decides at each setInputs whether a photo appears at once, waits or is wiped in, and plays the
 * wipe on two stacked layers. What was last handed in (input_) is kept apart from what is on the
 * front layer (shown_), because a print may be held back in between. revealTo swaps the layers and
 * starts the animation; previous_ is set only from there until endReveal, or showAtOnce cutting
 * the wipe short, clears it and hides the layer beneath.
 */
#include "app/guest/ai_result_preview.h"

#include "app/guest/horizontal_reveal_clipper.h"
#include "app/shell/captured_photo_preview.h"

#include <QEasingCurve>

namespace mivo::guest {

AiResultPreview::AiResultPreview(std::optional<devices::CapturedPhoto> photo, shell::ImageFit fit,
                                 bool processing, AiProcessingStage,
                                 shell::ScaledImageDecoder decoder, QWidget* parent)
    : QWidget(parent), input_(photo), processing_(processing), shown_(photo),
      reveal_(new QVariantAnimation(this)) {
    setObjectName(QStringLiteral("aiResultPreview"));
    for (int layer = 0; layer < 2; ++layer) {
        auto* preview = new shell::CapturedPhotoPreview(layer == front_ ? photo : std::nullopt, fit,
                                                        Qt::transparent, decoder);
        layers_[std::size_t(layer)] = new HorizontalRevealClipper(preview, this);
    }
    layers_[std::size_t(1 - front_)]->hide();
    layers_[std::size_t(front_)]->raise();

    reveal_->setStartValue(0.0);
    reveal_->setEndValue(1.0);
    reveal_->setDuration(int(kReveal.count()));
    connect(reveal_, &QVariantAnimation::valueChanged, this,
            [this] { layers_[std::size_t(front_)]->setProgress(revealProgress()); });
    connect(reveal_, &QVariantAnimation::finished, this, [this] { endReveal(); });
}

AiResultPreview::~AiResultPreview() {
    reveal_->stop();
}

bool AiResultPreview::samePhoto(const std::optional<devices::CapturedPhoto>& a,
                                const std::optional<devices::CapturedPhoto>& b) {
    if (!a || !b) {
        return !a && !b;
    }
    return a->bytes().constData() == b->bytes().constData() &&
           a->bytes().size() == b->bytes().size();
}

void AiResultPreview::setInputs(std::optional<devices::CapturedPhoto> photo, shell::ImageFit fit,
                                bool processing, AiProcessingStage stage) {
    // Both layers, since the one beneath is still seen during a reveal.
    for (HorizontalRevealClipper* layer : layers_) {
        static_cast<shell::CapturedPhotoPreview&>(layer->content()).setFit(fit);
    }
    // Compared with the photo last handed in, not with the one shown: a print held back differs
    // from the shown photo, yet is not new when the next build repeats it.
    const bool changed = !samePhoto(photo, input_);
    const bool wasProcessing = std::exchange(processing_, processing);
    input_ = photo;
    if (processing) {
        if (!changed) {
            return;
        }
        if (stage == AiProcessingStage::finishing) {
            // The AI print waits for the end of the step, when it is revealed.
            pending_ = std::move(photo);
        } else {
            pending_.reset();
            showAtOnce(std::move(photo));
        }
        return;
    }
    if (wasProcessing) {
        // Without a held-back print this build's photo is tried, so a print that arrives together
        // with the end of the step is wiped in too; revealTo does nothing if it is the one already
        // shown.
        std::optional<devices::CapturedPhoto> revealed =
            pending_ ? std::exchange(pending_, std::nullopt) : std::move(photo);
        revealTo(std::move(revealed));
        return;
    }
    if (changed) {
        showAtOnce(std::move(photo));
    }
}

void AiResultPreview::revealTo(std::optional<devices::CapturedPhoto> photo) {
    if (!photo || samePhoto(photo, shown_)) {
        if (!photo) {
            showAtOnce(std::nullopt);
        }
        return;
    }
    if (reveal_->state() != QAbstractAnimation::Stopped) {
        // Stopping midway does not emit finished, so the old reveal is closed by hand before the
        // layers swap.
        reveal_->stop();
        endReveal();
    }
    // Set before the animation starts: without previous_, revealProgress would answer 1.0 and the
    // new photo would stand there whole.
    previous_ = std::exchange(shown_, std::move(photo));
    // The layer on top, whose picture of the previous photo is already decoded, goes beneath;
    // the other one starts empty, so that nothing older shows through while the new one decodes.
    front_ = 1 - front_;
    HorizontalRevealClipper& top = *layers_[std::size_t(front_)];
    HorizontalRevealClipper& below = *layers_[std::size_t(1 - front_)];
    below.setProgress(1.0);
    below.show();
    preview(front_).setPhoto(std::nullopt);
    preview(front_).setPhoto(shown_);
    top.setProgress(0.0);
    top.show();
    top.raise();
    reveal_->start();
}

void AiResultPreview::showAtOnce(std::optional<devices::CapturedPhoto> photo) {
    // A stopped reveal does not reach endReveal, so the steps that close it are repeated below.
    reveal_->stop();
    previous_.reset();
    shown_ = std::move(photo);
    preview(front_).setPhoto(shown_);
    layers_[std::size_t(front_)]->setProgress(1.0);
    layers_[std::size_t(1 - front_)]->hide();
}

void AiResultPreview::endReveal() {
    previous_.reset();
    layers_[std::size_t(front_)]->setProgress(1.0);
    layers_[std::size_t(1 - front_)]->hide();
}

const QImage& AiResultPreview::shownImage() const {
    return preview(front_).shownImage();
}

double AiResultPreview::revealProgress() const {
    if (!previous_) {
        return 1.0;
    }
    // The animation's value runs evenly and the curve is applied here: a quarter of the time
    // reveals 4 * 0.25 * 0.25 * 0.25 = 0.0625 of the width, half the time 0.5.
    return QEasingCurve(QEasingCurve::InOutCubic)
        .valueForProgress(reveal_->currentValue().toDouble());
}

void AiResultPreview::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // No layout sizes the layers. The hidden one gets its area too, because a reveal shows it
    // without setting one.
    for (HorizontalRevealClipper* layer : layers_) {
        layer->setArea(rect());
    }
}

shell::CapturedPhotoPreview& AiResultPreview::preview(int layer) const {
    // The cast holds because the constructor puts a CapturedPhotoPreview into each clipper.
    return static_cast<shell::CapturedPhotoPreview&>(layers_[std::size_t(layer)]->content());
}

} // namespace mivo::guest
