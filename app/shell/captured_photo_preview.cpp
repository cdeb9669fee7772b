/*
 * Turns the bytes of a photo into a scaled picture and paints it over a flat colour. setPhoto
 * first looks for a picture decoded ahead and otherwise starts decode, which finishes later and
 * writes image_ only while its ticket from decodes_ still holds. Painting reads image_ alone, so
 * the old picture stays up while a decode runs.
 */
#include "app/shell/captured_photo_preview.h"

#include <QPainter>

namespace mivo::shell {

CapturedPhotoPreview::CapturedPhotoPreview(std::optional<devices::CapturedPhoto> photo,
                                           ImageFit fit, QColor background,
                                           ScaledImageDecoder decoder, QWidget* parent)
    : QWidget(parent), fit_(fit), background_(background), decoder_(std::move(decoder)) {
    setObjectName(QStringLiteral("capturedPhotoPreview"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setPhoto(std::move(photo));
}

void CapturedPhotoPreview::setPhoto(std::optional<devices::CapturedPhoto> photo) {
    if (!photo) {
        // A decode still running would otherwise bring its picture back after the photo was
        // cleared.
        decodes_.invalidate();
        bytes_.reset();
        image_ = QImage();
        update();
        return;
    }
    // bytes_ holds the photo last asked for, not the one shown, so repeating a photo that is still
    // decoding or failed to decode starts nothing.
    if (bytes_ && *bytes_ == photo->bytes()) {
        return;
    }
    bytes_ = photo->bytes();
    if (std::optional<QImage> ready = pictureDecodedAhead(photo->bytes(), kPictureWidth)) {
        // The picture is ready at once, so an older decode must not overwrite it later.
        decodes_.invalidate();
        image_ = std::move(*ready);
        update();
        return;
    }
    decode(photo->bytes());
}

void CapturedPhotoPreview::setFit(ImageFit fit) {
    if (fit != fit_) {
        fit_ = fit;
        update();
    }
}

void CapturedPhotoPreview::setBackground(QColor background) {
    if (background != background_) {
        background_ = background;
        update();
    }
}

QCoro::Task<> CapturedPhotoPreview::decode(QByteArray bytes) {
    const support::TaskTicket ticket = decodes_.next();
    QImage decoded;
    try {
        QCoro::Task<QImage> decoding = awaitDecodedImage(decoder_(std::move(bytes), kPictureWidth));
        decoded = co_await decoding;
    } catch (...) {
        decoded = QImage(); // what cannot be decoded is skipped; the previous picture stays
    }
    if (!ticket || decoded.isNull()) {
        co_return;
    }
    image_ = std::move(decoded);
    update();
}

void CapturedPhotoPreview::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), background_);
    if (image_.isNull()) {
        return;
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setClipRect(rect());
    painter.drawImage(fittedRect(image_.size(), rect(), fit_), image_);
}

} // namespace mivo::shell
