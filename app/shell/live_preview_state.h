#pragma once

#include "app/devices/device_flags.h"
#include "app/devices/hardware_records.h"
#include "app/shell/scaled_image_decoder.h"
#include "app/support/clock.h"
#include "app/support/task_guard.h"

#include <QCoro/QCoroTask>
#include <QImage>
#include <QObject>
#include <chrono>
#include <optional>

namespace mivo::shell {

// What the live preview works with: the clock that spaces the brightness measurements, the
// decoder, and the two device flags it follows.
struct LivePreviewEnvironment {
    const support::Clock& clock;
    ScaledImageDecoder decoder = concurrentScaledImageDecoder();
    const devices::DeviceFlag& studioFlash = devices::boothStudioFlash();
    const devices::DeviceFlag& cameraMirrored = devices::boothCameraMirrored();
};

// The gain to brighten with: only while the studio flash is on, and only above 1.01.
std::optional<double> brighteningGain(bool studioFlashOn, double gain);

// The live camera picture apart from its view: turns the newest frames into the shown picture,
// one decode at a time and only ever the newest frame, and measures the brightening gain while
// the studio flash is on. Lives as long as its view; what is still running when it goes away
// changes nothing.
class LivePreviewState : public QObject {
    Q_OBJECT

  public:
    static constexpr int kPictureWidth = 640;
    static constexpr int kMeasureWidth = 32;
    static constexpr std::chrono::milliseconds kMeasureInterval{400};

    LivePreviewState(std::optional<devices::CameraPreviewFrame> frame,
                     const LivePreviewEnvironment& environment, QObject* parent = nullptr);

    // The parent's newest frame; the same bytes again change nothing.
    void setFrame(std::optional<devices::CameraPreviewFrame> frame);

    // The picture to show; null while waiting for one.
    const QImage& image() const { return image_; }
    double gain() const { return gain_; }
    // The gain the picture is drawn with, none to draw it unchanged.
    std::optional<double> brighteningGain() const;
    bool mirrored() const { return environment_.cameraMirrored.value(); }
    bool decoding() const { return decoding_; }
    bool measuring() const { return measuring_; }

  signals:
    // The picture, the gain or the mirroring changed: redraw.
    void changed();

  private:
    void queueFrame(std::optional<devices::CameraPreviewFrame> frame);
    QCoro::Task<> decodePendingFrames();
    void maybeMeasureGain(const QByteArray& jpegBytes);
    QCoro::Task<> measureGain(QByteArray jpegBytes);
    void studioFlashChanged();

    LivePreviewEnvironment environment_;
    std::optional<devices::CameraPreviewFrame> frame_;
    std::optional<devices::CameraPreviewFrame> pending_;
    QImage image_;
    bool decoding_ = false;
    double gain_ = 1.0;
    bool measuring_ = false;
    // The epoch, so that the first frame is measured at once.
    support::Clock::TimePoint lastMeasurement_{};
    // Destroyed with the state, so that a decode or measurement coming back late touches nothing.
    support::TaskGuard alive_;
};

} // namespace mivo::shell
