#include "app/design/print_layout_renderer.h"

#include "app/design/png_encoder.h"
#include "app/design/print_picture.h"
#include "app/design/print_qr_code.h"
#include "app/design/print_text.h"

#include <QImage>
#include <QPainter>
#include <QPromise>
#include <QThreadPool>
#include <QTransform>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <span>
#include <vector>

namespace mivo::design {
namespace {

using Request = PrintLayoutRenderer::Request;

// The element's box about its centre, where placeElement puts the origin.
QRectF centredBox(const PrintLayoutElement& element) {
    return {-element.width() / 2, -element.height() / 2, element.width(), element.height()};
}

const QColor qrPlaceholderFill(0xE5, 0xE7, 0xEB);
const QColor qrPlaceholderText(0x6B, 0x72, 0x80);

void drawQrElement(QPainter& painter, const QRectF& box, const std::optional<QString>& data) {
    if (!data || data->isEmpty()) {
        painter.fillRect(box, qrPlaceholderFill);
        drawCentredText(painter, QStringLiteral("QR"), 80, 800, qrPlaceholderText);
        return;
    }
    const QImage modules = qrModules(data->toUtf8());
    const double side = std::min(box.width(), box.height());
    const QRectF square(-side / 2, -side / 2, side, side);
    painter.fillRect(square, Qt::white);
    const double margin = 0.08 * side;
    drawQrModules(painter, modules, square.adjusted(margin, margin, -margin, -margin));
}

void drawPlaceholder(QPainter& painter, const QRectF& box, std::int64_t photoNumber) {
    const QColor color = PrintLayoutRenderer::photoSlotColor(photoNumber);
    painter.fillRect(box, PrintLayoutRenderer::photoSlotTint(color));
    const double radius = 0.24 * std::min(box.width(), box.height());
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(QPointF(0, 0), radius, radius);
    painter.restore();
    drawCentredText(painter, QString::number(photoNumber), 1.25 * radius, 900, Qt::white);
}

void drawPhotoElement(QPainter& painter, const QRectF& box, const PrintLayoutElement& element,
                      const Request& request, PictureFrame& frame) {
    const std::int64_t number = element.shownPhotoNumber();
    const auto path = request.photoPaths.find(number);
    if (path == request.photoPaths.end()) {
        drawPlaceholder(painter, box, number);
    } else {
        drawPictureFile(painter, path->second, box, request.photoColorMatrix, frame);
    }
    const PhotoStyle* style = request.layout.photoStyles().find(number);
    if (style != nullptr && !style->foregroundPath().isEmpty()) {
        drawPictureFile(painter, style->foregroundPath(), box, std::nullopt, frame);
    }
}

void drawElement(QPainter& painter, const PrintLayoutElement& element, const Request& request,
                 PictureFrame& frame) {
    painter.save();
    const QRectF box = placeElement(painter, element);
    switch (element.type()) {
    case PrintLayoutElementType::qr:
        drawQrElement(painter, box, request.qrData);
        break;
    case PrintLayoutElementType::image:
        if (element.assetPath() && !element.assetPath()->isEmpty()) {
            drawPictureFile(painter, *element.assetPath(), box, std::nullopt, frame);
        }
        break;
    case PrintLayoutElementType::photo:
        drawPhotoElement(painter, box, element, request, frame);
        break;
    }
    painter.restore();
}

// The rows an element may draw on: its clip box turned as it is drawn, with
// a margin for the pixels a smooth edge reaches.
RowSpan rowsOf(const PrintLayoutElement& element) {
    QTransform turn;
    turn.translate(element.x() + element.width() / 2, element.y() + element.height() / 2);
    turn.rotate(element.rotation());
    const QRectF box = turn.mapRect(centredBox(element));
    constexpr double margin = 2;
    const auto clamp = [](double row) { return static_cast<int>(std::clamp(row, -1.0, 1e9)); };
    return {.top = clamp(std::floor(box.top() - margin)),
            .bottom = clamp(std::ceil(box.bottom() + margin))};
}

int pixelExtent(double units) {
    // Sizes beyond any printer's page are refused rather than allocated.
    constexpr double largest = 32768;
    if (!std::isfinite(units) || units < 0.5 || units > largest) {
        throw FormatError("The page size " + std::to_string(units) + " cannot be rendered");
    }
    return static_cast<int>(std::lround(units));
}

} // namespace

QByteArray PrintLayoutRenderer::renderPngNow(const Request& request) const {
    const PrintLayout& layout = request.layout;
    QImage page(pixelExtent(layout.width()), pixelExtent(layout.height()),
                QImage::Format_ARGB32_Premultiplied);
    if (page.isNull()) {
        throw FormatError("There is not enough memory for a page of " +
                          std::to_string(layout.width()) + " by " +
                          std::to_string(layout.height()));
    }
    page.fill(Qt::transparent);
    const std::vector<PrintLayoutElement>& elements = layout.elements();
    std::vector<RowSpan> rows;
    rows.reserve(elements.size());
    for (const PrintLayoutElement& element : elements) {
        rows.push_back(rowsOf(element));
    }
    // Bands of rows that no later element draws on are compressed while the
    // rest of the page is drawn (the page's top half while the lower photos
    // are decoded); declared before the page's painter, so that it waits for
    // them whichever way drawing ends.
    PngPageEncoder encoder(page);
    {
        // One decode frame for the elements of this page, each finished
        // before the next. It outlives each element so that the next photo of
        // the same size is decoded into it rather than into fresh memory (see
        // PictureFrame), and goes before the rest of the encode, so that the
        // frame is never held beside more than the early bands' buffers.
        PictureFrame frame;
        QPainter painter(&page);
        painter.fillRect(QRectF(0, 0, layout.width(), layout.height()), Qt::white);
        for (std::size_t index = 0; index < elements.size(); ++index) {
            drawElement(painter, elements[index], request, frame);
            encoder.startBandsClearOf(std::span(rows).subspan(index + 1));
        }
    }
    return encoder.finish();
}

QThreadPool& PrintLayoutRenderer::renderThreads() {
    // Two, so that a second print (another filter, the sheet with its code) need not wait for
    // the first. Left to the end of the program, as the threads may still be finishing a print.
    static QThreadPool* pool = [] {
        auto* made = new QThreadPool;
        made->setMaxThreadCount(2);
        return made;
    }();
    return *pool;
}

QFuture<QByteArray> PrintLayoutRenderer::renderPng(Request request) const {
    return QtConcurrent::run(&renderThreads(),
                             [request = std::move(request)](QPromise<QByteArray>& promise) {
                                 try {
                                     promise.addResult(PrintLayoutRenderer().renderPngNow(request));
                                 } catch (...) {
                                     promise.setException(std::current_exception());
                                 }
                             });
}

QColor PrintLayoutRenderer::photoSlotColor(std::int64_t photoNumber) {
    static const std::array<QRgb, 8> palette{0x2563EB, 0xEF3D4D, 0x10B981, 0xF59E0B,
                                             0x8B5CF6, 0x06B6D4, 0xEC4899, 0x64748B};
    // |n - 1| without overflow at the ends of the 64-bit range.
    const auto n = static_cast<std::uint64_t>(photoNumber);
    const std::uint64_t distance = photoNumber >= 1 ? n - 1 : 1 - n;
    return QColor::fromRgb(palette[distance % palette.size()]);
}

QColor PrintLayoutRenderer::photoSlotTint(const QColor& color) {
    constexpr double share = 0.16;
    const auto blend = [](float channel) { return float((1 - share) * 1.0 + share * channel); };
    return QColor::fromRgbF(blend(color.redF()), blend(color.greenF()), blend(color.blueF()), 1.0F);
}

QRectF placeElement(QPainter& painter, const PrintLayoutElement& element) {
    painter.translate(element.x() + element.width() / 2, element.y() + element.height() / 2);
    painter.rotate(element.rotation());
    const QRectF box = centredBox(element);
    painter.setClipRect(box);
    return box;
}

} // namespace mivo::design
