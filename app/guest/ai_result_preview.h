#pragma once

#include "app/devices/hardware_records.h"
#include "app/guest/ai_processing_stage.h"
#include "app/shell/image_fit.h"
#include "app/shell/scaled_image_decoder.h"

#include <QVariantAnimation>
#include <QWidget>
#include <array>
#include <chrono>
#include <optional>

namespace mivo::shell {
class CapturedPhotoPreview;
}

namespace mivo::guest {

class HorizontalRevealClipper;

// The result's photo, which reveals the AI print over the first print when the AI step ends.
// While the AI step runs, a new photo shows at once, except in its finishing stage: the AI print
// made then is held back until the step ends and is then wiped in from the left over the photo
// shown, in 850 ms on an ease-in-out cubic curve. A step that ends with the photo it began with
// (the AI edit failed) reveals nothing. Outside AI sessions the preview simply shows its photo.
//
// Two photos count as the same only when they share one byte buffer: a print composed anew is
// a new photo even with the same pixels. The screen rebuilds the result view on every change, so
// the stage keeps one preview from build to build and hands it each build's values.
//
// Two photo previews take turns: the one on top draws the shown photo through a reveal clipper;
// at a reveal the one beneath keeps the picture it has already decoded, so nothing flashes.
class AiResultPreview final : public QWidget {
    Q_OBJECT

  public:
    static constexpr std::chrono::milliseconds kReveal{850};

    AiResultPreview(std::optional<devices::CapturedPhoto> photo, shell::ImageFit fit,
                    bool processing, AiProcessingStage stage,
                    shell::ScaledImageDecoder decoder = shell::concurrentScaledImageDecoder(),
                    QWidget* parent = nullptr);
    ~AiResultPreview() override;

    // The values of a new build.
    void setInputs(std::optional<devices::CapturedPhoto> photo, shell::ImageFit fit,
                   bool processing, AiProcessingStage stage);
    // Wipes the photo in over the one shown; one with the shown photo's bytes (or none) simply
    // becomes the shown photo.
    void revealTo(std::optional<devices::CapturedPhoto> photo);

    static bool samePhoto(const std::optional<devices::CapturedPhoto>& a,
                          const std::optional<devices::CapturedPhoto>& b);

    const std::optional<devices::CapturedPhoto>& shownPhoto() const { return shown_; }
    const std::optional<devices::CapturedPhoto>& pendingPhoto() const { return pending_; }
    // The photo under a running reveal, or none.
    const std::optional<devices::CapturedPhoto>& previousPhoto() const { return previous_; }
    // The shown photo's picture as drawn; null until it is decoded.
    const QImage& shownImage() const;
    // The revealed share of the width, after the curve.
    double revealProgress() const;
    QVariantAnimation& revealAnimation() { return *reveal_; }

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void showAtOnce(std::optional<devices::CapturedPhoto> photo);
    void endReveal();
    shell::CapturedPhotoPreview& preview(int layer) const;

    std::optional<devices::CapturedPhoto> input_;
    bool processing_;
    std::optional<devices::CapturedPhoto> shown_;
    std::optional<devices::CapturedPhoto> pending_;
    std::optional<devices::CapturedPhoto> previous_;
    std::array<HorizontalRevealClipper*, 2> layers_{};
    // The layer that draws the shown photo; the other one holds the previous photo.
    int front_ = 0;
    QVariantAnimation* reveal_;
};

} // namespace mivo::guest
