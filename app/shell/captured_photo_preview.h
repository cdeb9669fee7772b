#pragma once

#include "app/devices/hardware_records.h"
#include "app/shell/image_fit.h"
#include "app/shell/scaled_image_decoder.h"
#include "app/support/task_guard.h"

#include <QColor>
#include <QCoro/QCoroTask>
#include <QImage>
#include <QWidget>
#include <optional>

namespace mivo::shell {

// A still photo just taken, fitted into all the space offered over a background colour. A new
// photo replaces the shown one only once it is decoded, so the preview never flashes empty; no
// photo shows the background alone.
class CapturedPhotoPreview : public QWidget {
    Q_OBJECT

  public:
    static constexpr int kPictureWidth = 960;

    CapturedPhotoPreview(std::optional<devices::CapturedPhoto> photo, ImageFit fit,
                         QColor background,
                         ScaledImageDecoder decoder = concurrentScaledImageDecoder(),
                         QWidget* parent = nullptr);

    void setPhoto(std::optional<devices::CapturedPhoto> photo);
    void setFit(ImageFit fit);
    void setBackground(QColor background);

    // The picture drawn now; null when there is none.
    const QImage& shownImage() const { return image_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QCoro::Task<> decode(QByteArray bytes);

    ImageFit fit_;
    QColor background_;
    ScaledImageDecoder decoder_;
    std::optional<QByteArray> bytes_;
    QImage image_;
    // A newer photo makes an older decode's result stale.
    support::TaskGuard decodes_;
};

} // namespace mivo::shell
