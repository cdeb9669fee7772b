#include "app/shell/live_preview_state.h"

#include "app/shell/mean_luma.h"

#include <cmath>

namespace mivo::shell {

namespace {

// Brightening by 1 % or less is not worth a pass over the picture.
constexpr double kLeastGain = 1.01;
// Gain changes of this much or less are not redrawn, so the gain settles.
constexpr double kGainDeadBand = 0.02;

bool sameBytes(const QByteArray& a, const QByteArray& b) {
    return (a.constData() == b.constData() && a.size() == b.size()) || a == b;
}

} // namespace

std::optional<double> brighteningGain(bool studioFlashOn, double gain) {
    if (studioFlashOn && gain > kLeastGain) {
        return gain;
    }
    return std::nullopt;
}

LivePreviewState::LivePreviewState(std::optional<devices::CameraPreviewFrame> frame,
                                   const LivePreviewEnvironment& environment, QObject* parent)
    : QObject(parent), environment_(environment), frame_(std::move(frame)) {
    connect(&environment_.studioFlash, &devices::DeviceFlag::changed, this,
            [this] { studioFlashChanged(); });
    connect(&environment_.cameraMirrored, &devices::DeviceFlag::changed, this,
            [this] { emit changed(); });
    queueFrame(frame_);
}

void LivePreviewState::setFrame(std::optional<devices::CameraPreviewFrame> frame) {
    if (frame_ && frame && sameBytes(frame_->jpegBytes(), frame->jpegBytes())) {
        return;
    }
    frame_ = frame;
    queueFrame(std::move(frame));
}

std::optional<double> LivePreviewState::brighteningGain() const {
    return shell::brighteningGain(environment_.studioFlash.value(), gain_);
}

void LivePreviewState::queueFrame(std::optional<devices::CameraPreviewFrame> frame) {
    pending_ = std::move(frame);
    if (!pending_) {
        // A paint that still holds the picture keeps its own reference (QImage shares its
        // pixels), so dropping it here frees the pixels only after that frame is drawn.
        if (!image_.isNull()) {
            image_ = QImage();
            emit changed();
        }
        return;
    }
    if (!decoding_) {
        decodePendingFrames();
    }
}

QCoro::Task<> LivePreviewState::decodePendingFrames() {
    const support::TaskTicket ticket = alive_.current();
    decoding_ = true;
    try {
        while (pending_) {
            const QByteArray bytes = pending_->jpegBytes();
            pending_.reset();
            maybeMeasureGain(bytes);
            QCoro::Task<QImage> decoding =
                awaitDecodedImage(environment_.decoder(bytes, kPictureWidth));
            QImage decoded = co_await decoding;
            if (!ticket) {
                co_return; // the preview went away; the new picture goes with this step
            }
            if (decoded.isNull()) {
                continue; // undecodable: the previous picture stays
            }
            // A newer frame is waiting, or the camera has no frame any more: this picture is
            // dropped unseen.
            if (pending_ || !frame_) {
                continue;
            }
            // The previous picture lives on in a paint that still holds it and is freed after it.
            image_ = std::move(decoded);
            emit changed();
        }
    } catch (...) {
        if (!ticket) {
            co_return;
        }
    }
    decoding_ = false;
    // A frame queued after a failure is not left waiting.
    if (pending_) {
        decodePendingFrames();
    }
}

void LivePreviewState::maybeMeasureGain(const QByteArray& jpegBytes) {
    const support::Clock::TimePoint now = environment_.clock.now();
    if (!environment_.studioFlash.value() || measuring_ ||
        now - lastMeasurement_ < kMeasureInterval) {
        return;
    }
    lastMeasurement_ = now;
    measuring_ = true;
    measureGain(jpegBytes);
}

QCoro::Task<> LivePreviewState::measureGain(QByteArray jpegBytes) {
    const support::TaskTicket ticket = alive_.current();
    QImage small;
    try {
        QCoro::Task<QImage> decoding =
            awaitDecodedImage(environment_.decoder(jpegBytes, kMeasureWidth));
        small = co_await decoding;
    } catch (...) {
        small = QImage(); // a failed measurement leaves the gain as it was
    }
    if (!ticket) {
        co_return;
    }
    measuring_ = false;
    const QByteArray pixels = small.isNull() ? QByteArray() : rgbaBytesOf(small);
    if (pixels.isEmpty() || !environment_.studioFlash.value()) {
        co_return;
    }
    const double target = devices::studioFlashPreviewGain(meanLumaOfRgba(pixels));
    const double next = gain_ + (target - gain_) * 0.5;
    if (std::abs(next - gain_) > kGainDeadBand) {
        gain_ = next;
        emit changed();
    }
}

void LivePreviewState::studioFlashChanged() {
    gain_ = 1.0;
    lastMeasurement_ = {};
    emit changed();
}

} // namespace mivo::shell
