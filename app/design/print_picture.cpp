#include "app/design/print_picture.h"

#include "app/design/color_matrix_filter.h"
#include "app/design/errors.h"
#include "app/design/jpeg_frame_decoder.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QTransform>
#include <algorithm>
#include <cmath>
#include <mutex>

namespace mivo::design {
namespace {

// Qt refuses to decode pictures above 128 MiB (about 33 megapixels) by
// default; a print takes whatever the camera or the operator supplies.
void allowPicturesOfAnySize() {
    static std::once_flag once;
    std::call_once(once, [] { QImageReader::setAllocationLimit(0); });
}

std::string describe(const QString& path, const QString& reason) {
    return (QStringLiteral("Picture %1 cannot be used: %2").arg(path, reason)).toStdString();
}

// Smooth scaling of a large reduction in one step averages every source
// pixel; drawing with bilinear filtering would skip most of them.
constexpr double prescaleFactor = 1.5;

// A format the scaler and the colour filter take without a further copy.
QImage inWorkingFormat(const QImage& image) {
    switch (image.format()) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32_Premultiplied:
        return image;
    default:
        return image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                             : QImage::Format_RGB32);
    }
}

// A view of the pixels of `area` inside `image`, without copying them. The
// view is valid while `image` lives.
QImage regionView(const QImage& image, const QRect& area) {
    const int bytesPerPixel = image.depth() / 8;
    const uchar* first = image.constBits() +
                         static_cast<qsizetype>(area.y()) * image.bytesPerLine() +
                         static_cast<qsizetype>(area.x()) * bytesPerPixel;
    return QImage(first, area.width(), area.height(), image.bytesPerLine(), image.format());
}

// The whole pixels nearest to a fractional source rectangle, inside the image.
QRect wholePixels(const QRectF& area, const QSize& size) {
    const int left = std::clamp(static_cast<int>(std::lround(area.left())), 0, size.width() - 1);
    const int top = std::clamp(static_cast<int>(std::lround(area.top())), 0, size.height() - 1);
    const int right =
        std::clamp(static_cast<int>(std::lround(area.right())), left + 1, size.width());
    const int bottom =
        std::clamp(static_cast<int>(std::lround(area.bottom())), top + 1, size.height());
    return QRect(left, top, right - left, bottom - top);
}

} // namespace

std::optional<QImage> decodePictureFile(const QString& path) {
    PictureFrame frame;
    return decodePictureFile(path, frame);
}

std::optional<QImage> decodePictureFile(const QString& path, PictureFrame& frame) {
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        return std::nullopt;
    }
    allowPicturesOfAnySize();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw FormatError(describe(path, file.errorString()));
    }
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        throw FormatError(describe(path, file.errorString()));
    }
    file.close();
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    // What Qt's reader takes as JPEG, TurboJPEG decodes into the frame; the
    // orientation still comes from Qt's reader, which reads only the header
    // for it, so that the picture turns exactly as before.
    if (reader.format() == "jpeg" && decodeJpegIntoFrame(bytes, frame)) {
        return frame.upright(reader.transformation());
    }
    frame.release();
    QImage image;
    if (!reader.read(&image) || image.isNull()) {
        throw FormatError(describe(path, reader.errorString()));
    }
    return image;
}

QRectF coverCropRect(double imageWidth, double imageHeight, double boxWidth, double boxHeight) {
    const double imageAspect = imageWidth / imageHeight;
    const double boxAspect = boxWidth / boxHeight;
    if (imageAspect > boxAspect) {
        const double width = boxAspect * imageHeight;
        return QRectF((imageWidth - width) / 2, 0, width, imageHeight);
    }
    const double height = imageWidth / boxAspect;
    return QRectF(0, (imageHeight - height) / 2, imageWidth, height);
}

void drawPictureCovering(QPainter& painter, const QImage& picture, const QRectF& box,
                         const std::optional<ColorMatrix>& matrix) {
    if (picture.isNull() || !(box.width() > 0) || !(box.height() > 0)) {
        return;
    }
    const QImage image = inWorkingFormat(picture);
    const QRectF crop = coverCropRect(image.width(), image.height(), box.width(), box.height());

    // The box's size on the device, whatever the rotation.
    const QTransform& t = painter.worldTransform();
    const double deviceWidth = box.width() * std::hypot(t.m11(), t.m12());
    const double deviceHeight = box.height() * std::hypot(t.m21(), t.m22());

    QImage source;
    QRectF sourceRect;
    if (crop.width() > prescaleFactor * deviceWidth ||
        crop.height() > prescaleFactor * deviceHeight) {
        const QRect pixels = wholePixels(crop, image.size());
        source = regionView(image, pixels)
                     .scaled(std::max(1, static_cast<int>(std::lround(deviceWidth))),
                             std::max(1, static_cast<int>(std::lround(deviceHeight))),
                             Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        sourceRect = QRectF(source.rect());
    } else if (matrix) {
        // Only the shown part goes through the filter.
        const QRect pixels = crop.toAlignedRect().intersected(image.rect());
        source = image.copy(pixels);
        sourceRect = crop.translated(-pixels.topLeft());
    } else {
        source = image;
        sourceRect = crop;
    }
    if (matrix) {
        source = applyColorMatrix(source, *matrix);
    }
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.drawImage(box, source, sourceRect);
    painter.restore();
}

void drawPictureFile(QPainter& painter, const QString& path, const QRectF& box,
                     const std::optional<ColorMatrix>& matrix, PictureFrame& frame) {
    std::optional<QImage> picture = decodePictureFile(path, frame);
    if (picture) {
        drawPictureCovering(painter, *picture, box, matrix);
    }
}

} // namespace mivo::design
