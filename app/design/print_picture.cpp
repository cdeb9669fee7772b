#include "app/design/print_picture.h"

#include "app/design/color_matrix_filter.h"
#include "app/design/errors.h"
#include "app/design/jpeg_band_scaler.h"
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

// The whole file; none when no file exists at the path.
std::optional<QByteArray> readPictureFile(const QString& path) {
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        return std::nullopt;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw FormatError(describe(path, file.errorString()));
    }
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        throw FormatError(describe(path, file.errorString()));
    }
    return bytes;
}

// The picture in the bytes read from the path, as decodePictureFile gives it.
QImage decodePictureBytes(const QString& path, QByteArray& bytes, PictureFrame& frame) {
    allowPicturesOfAnySize();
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

// The device size of the box and the whole pixels of the image's cover crop, when the crop is
// to be reduced to that size in one smooth step before it is drawn.
struct Prescale {
    QRect pixels;
    QSize size;
};

std::optional<Prescale> prescaleFor(const QPainter& painter, QSize image, const QRectF& box) {
    const QRectF crop = coverCropRect(image.width(), image.height(), box.width(), box.height());
    // The box's size on the device, whatever the rotation.
    const QTransform& t = painter.worldTransform();
    const double deviceWidth = box.width() * std::hypot(t.m11(), t.m12());
    const double deviceHeight = box.height() * std::hypot(t.m21(), t.m22());
    if (crop.width() > prescaleFactor * deviceWidth ||
        crop.height() > prescaleFactor * deviceHeight) {
        return Prescale{wholePixels(crop, image),
                        QSize(std::max(1, static_cast<int>(std::lround(deviceWidth))),
                              std::max(1, static_cast<int>(std::lround(deviceHeight))))};
    }
    return std::nullopt;
}

// Draws the source's rectangle onto the whole box with high-quality filtering, through the
// colour matrix when one is given.
void drawFiltered(QPainter& painter, QImage source, const QRectF& sourceRect, const QRectF& box,
                  const std::optional<ColorMatrix>& matrix) {
    if (matrix) {
        source = applyColorMatrix(source, *matrix);
    }
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.drawImage(box, source, sourceRect);
    painter.restore();
}

// A JPEG that is shown much smaller than it is, as a photo in its cell: decoded in bands of
// rows straight into its reduced crop, so that the full-size picture is never held. The pixels
// are those of the full decode and its smooth reduction. False when the picture needs the full
// decode (not a JPEG the band decoder takes, turned by its orientation, not reduced both ways):
// the caller then decodes it whole.
bool drawReducedJpeg(QPainter& painter, QByteArray& bytes, const QRectF& box,
                     const std::optional<ColorMatrix>& matrix) {
    if (!(box.width() > 0) || !(box.height() > 0)) {
        return false;
    }
    const std::optional<QSize> stored = jpegAreaScalerSize(bytes);
    if (!stored || stored->isEmpty()) {
        return false;
    }
    {
        // Qt's reader decides what counts as a JPEG and how it turns; it reads the header only.
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        reader.setAutoTransform(true);
        if (reader.format() != "jpeg" ||
            reader.transformation() != QImageIOHandler::TransformationNone) {
            return false;
        }
    }
    const std::optional<Prescale> prescale = prescaleFor(painter, *stored, box);
    if (!prescale) {
        return false;
    }
    std::optional<QImage> reduced = decodeJpegAreaScaled(bytes, prescale->pixels, prescale->size);
    if (!reduced) {
        return false;
    }
    drawFiltered(painter, *reduced, QRectF(reduced->rect()), box, matrix);
    return true;
}

} // namespace

std::optional<QImage> decodePictureFile(const QString& path) {
    PictureFrame frame;
    return decodePictureFile(path, frame);
}

std::optional<QImage> decodePictureFile(const QString& path, PictureFrame& frame) {
    std::optional<QByteArray> bytes = readPictureFile(path);
    if (!bytes) {
        return std::nullopt;
    }
    return decodePictureBytes(path, *bytes, frame);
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
    if (const std::optional<Prescale> prescale = prescaleFor(painter, image.size(), box)) {
        const QImage source = regionView(image, prescale->pixels)
                                  .scaled(prescale->size.width(), prescale->size.height(),
                                          Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        drawFiltered(painter, source, QRectF(source.rect()), box, matrix);
        return;
    }
    const QRectF crop = coverCropRect(image.width(), image.height(), box.width(), box.height());
    if (matrix) {
        // Only the shown part goes through the filter.
        const QRect pixels = crop.toAlignedRect().intersected(image.rect());
        drawFiltered(painter, image.copy(pixels), crop.translated(-pixels.topLeft()), box, matrix);
        return;
    }
    drawFiltered(painter, image, crop, box, std::nullopt);
}

void drawPictureFile(QPainter& painter, const QString& path, const QRectF& box,
                     const std::optional<ColorMatrix>& matrix, PictureFrame& frame) {
    std::optional<QByteArray> bytes = readPictureFile(path);
    if (!bytes) {
        return;
    }
    if (drawReducedJpeg(painter, *bytes, box, matrix)) {
        // A frame an earlier picture left is not needed for this one.
        frame.release();
        return;
    }
    drawPictureCovering(painter, decodePictureBytes(path, *bytes, frame), box, matrix);
}

} // namespace mivo::design
