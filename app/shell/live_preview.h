#pragma once

#include "app/shell/live_preview_state.h"

#include <QImage>
#include <QWidget>
#include <optional>

namespace mivo::shell {

// The picture multiplied by the gain in red, green and blue (clamped), alpha unchanged: the
// colour matrix with the gain on its first three diagonal entries and no offsets.
QImage brightenedImage(const QImage& picture, double gain);

// The live camera picture: the newest frame fitted whole into the space, or covering a box of the
// aspect ratio centred in it; brightened while the studio flash is on, mirrored while the camera
// mirror is on; a waiting indicator until there is a picture. Transparent around the picture.
class LivePreview : public QWidget {
    Q_OBJECT

  public:
    LivePreview(std::optional<devices::CameraPreviewFrame> frame, std::optional<double> aspectRatio,
                const LivePreviewEnvironment& environment, QWidget* parent = nullptr);

    void setFrame(std::optional<devices::CameraPreviewFrame> frame) {
        state_.setFrame(std::move(frame));
    }
    void setAspectRatio(std::optional<double> aspectRatio);
    // Whether a picture is on its way: the waiting indicator shows only then while there is no
    // picture (on by default); off, the space stays empty.
    void setWaiting(bool waiting);
    bool waiting() const { return waiting_; }

    const LivePreviewState& state() const { return state_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    const QImage& brightened(const QImage& picture, double gain);

    LivePreviewState state_;
    std::optional<double> aspectRatio_;
    bool waiting_ = true;
    // The last brightened picture, made again only when the picture or the gain changes.
    QImage brightenedSource_;
    double brightenedGain_ = 0;
    QImage brightened_;
};

} // namespace mivo::shell
