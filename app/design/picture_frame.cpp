#include "app/design/picture_frame.h"

#include "platform/memory_pages.h"

#include <QTransform>
#include <system_error>

namespace mivo::design {
namespace {

// Below this the large pages and the helper thread cost about as much as the
// mapping they save.
constexpr qsizetype mappedAheadFrom = 4 * 1024 * 1024;

} // namespace

PictureFrame::~PictureFrame() {
    release();
}

void PictureFrame::release() {
    finishMapping();
    image_ = QImage();
}

void PictureFrame::finishMapping() {
    if (mapping_.joinable()) {
        mapping_.join();
    }
}

QImage& PictureFrame::reuse(int width, int height) {
    finishMapping();
    if (!image_.isNull() && image_.width() == width && image_.height() == height &&
        image_.isDetached()) {
        return image_;
    }
    release();
    image_ = QImage(width, height, QImage::Format_RGB32);
    if (image_.sizeInBytes() >= mappedAheadFrom) {
        uchar* pixels = image_.bits();
        const auto size = static_cast<std::size_t>(image_.sizeInBytes());
        platform::preferLargePages(pixels, size);
        try {
            mapping_ = std::thread([pixels, size] { platform::mapPagesForWriting(pixels, size); });
        } catch (const std::system_error&) {
            // Without a thread the decoder maps the pages itself as it writes.
        }
    }
    return image_;
}

QImage PictureFrame::upright(QImageIOHandler::Transformations orientation) {
    using Transformation = QImageIOHandler::Transformation;
    // Qt turns by three quarters alone, else mirrors first and then turns by
    // a quarter.
    if (orientation == Transformation::TransformationRotate270) {
        QImage turned = image_.transformed(QTransform().rotate(270));
        release();
        return turned;
    }
    image_.mirror(orientation.testFlag(Transformation::TransformationMirror),
                  orientation.testFlag(Transformation::TransformationFlip));
    if (orientation.testFlag(Transformation::TransformationRotate90)) {
        QImage turned = image_.transformed(QTransform().rotate(90));
        release();
        return turned;
    }
    return image_;
}

} // namespace mivo::design
