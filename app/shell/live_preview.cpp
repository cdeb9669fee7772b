/*
 * Paints the newest decoded camera picture with the gain and mirroring that the state reports.
 * Frames go into LivePreviewState, whose changed signal schedules a repaint, and paintEvent() then
 * pulls the picture, gain and mirroring afresh. brightened() keeps one brightened copy between
 * paints, so a repaint with the same picture and gain skips the pass over the pixels.
 */
#include "app/shell/live_preview.h"

#include "app/shell/image_fit.h"
#include "app/shell/waiting_indicator.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

namespace mivo::shell {

QImage brightenedImage(const QImage& picture, double gain) {
    // ARGB32 holds colour not multiplied by alpha, so the channels can be scaled on their own. A
    // picture already in this format is shared here until scanLine() detaches the copy, which
    // leaves the source as it was.
    QImage result = picture.convertToFormat(QImage::Format_ARGB32);
    const auto scaled = [gain](int channel) {
        return std::clamp(int(std::lround(channel * gain)), 0, 255);
    };
    for (int y = 0; y < result.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(result.scanLine(y));
        for (int x = 0; x < result.width(); ++x) {
            const QRgb pixel = line[x];
            line[x] = qRgba(scaled(qRed(pixel)), scaled(qGreen(pixel)), scaled(qBlue(pixel)),
                            qAlpha(pixel));
        }
    }
    return result;
}

LivePreview::LivePreview(std::optional<devices::CameraPreviewFrame> frame,
                         std::optional<double> aspectRatio,
                         const LivePreviewEnvironment& environment, QWidget* parent)
    : QWidget(parent), state_(std::move(frame), environment), aspectRatio_(aspectRatio) {
    setObjectName(QStringLiteral("livePreview"));
    connect(&state_, &LivePreviewState::changed, this, [this] { update(); });
}

void LivePreview::setAspectRatio(std::optional<double> aspectRatio) {
    if (aspectRatio != aspectRatio_) {
        aspectRatio_ = aspectRatio;
        update();
    }
}

void LivePreview::setWaiting(bool waiting) {
    if (waiting != waiting_) {
        waiting_ = waiting;
        update();
    }
}

const QImage& LivePreview::brightened(const QImage& picture, double gain) {
    // cacheKey() identifies the image's contents, so a new picture is noticed without comparing
    // pixels.
    if (brightenedSource_.cacheKey() != picture.cacheKey() || brightenedGain_ != gain) {
        brightenedSource_ = picture;
        brightenedGain_ = gain;
        brightened_ = brightenedImage(picture, gain);
    }
    return brightened_;
}

void LivePreview::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Hold the picture for the whole paint: a newer one may replace it in the state meanwhile.
    const QImage picture = state_.image();
    if (picture.isNull()) {
        // Nothing is drawn brightened now, so both images are let go; kept, they would hold the
        // old picture's pixels in memory.
        brightenedSource_ = QImage();
        brightened_ = QImage();
        if (waiting_) {
            paintWaitingIndicator(painter, QRectF(rect()).center());
        }
        return;
    }
    const QRectF box = aspectBox(rect(), aspectRatio_);
    const std::optional<double> gain = state_.brighteningGain();
    if (!gain) {
        brightenedSource_ = QImage();
        brightened_ = QImage();
    }
    const QImage& shown = gain ? brightened(picture, *gain) : picture;

    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setClipRect(box);
    if (state_.mirrored()) {
        // Together the two steps send x to 2c - x about the box's centre c: in a box 640 wide, 100
        // goes to 540.
        painter.translate(2 * box.center().x(), 0);
        painter.scale(-1, 1);
    }
    painter.drawImage(
        fittedRect(picture.size(), box, aspectRatio_ ? ImageFit::cover : ImageFit::contain), shown);
}

} // namespace mivo::shell
