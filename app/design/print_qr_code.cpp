#include "app/design/print_qr_code.h"

#include "app/design/errors.h"

#include <QPainter>
#include <cerrno>
#include <cstring>
#include <memory>
#include <qrencode.h>
#include <string>

namespace mivo::design {

QImage qrModules(const QByteArray& data) {
    errno = 0;
    // Version 0 lets the encoder pick the smallest version; for text it also
    // picks the most compact mode for each run of characters. Data with a NUL
    // byte cannot pass as text and goes in as bytes.
    QRcode* encoded =
        data.contains('\0')
            ? QRcode_encodeData(static_cast<int>(data.size()),
                                reinterpret_cast<const unsigned char*>(data.constData()), 0,
                                QR_ECLEVEL_L)
            : QRcode_encodeString(data.constData(), 0, QR_ECLEVEL_L, QR_MODE_8, 1);
    std::unique_ptr<QRcode, decltype(&QRcode_free)> code(encoded, &QRcode_free);
    if (!code) {
        const int reason = errno;
        if (reason == ERANGE) {
            throw FormatError("QR data of " + std::to_string(data.size()) +
                              " bytes is too long for any QR version");
        }
        throw FormatError(std::string("QR code cannot be encoded: ") +
                          std::strerror(reason != 0 ? reason : EINVAL));
    }
    const int width = code->width;
    QImage modules(width, width, QImage::Format_RGB32);
    for (int y = 0; y < width; ++y) {
        auto* row = reinterpret_cast<QRgb*>(modules.scanLine(y));
        const unsigned char* cells = code->data + static_cast<std::size_t>(y) * width;
        for (int x = 0; x < width; ++x) {
            // Bit 0 of each cell marks a dark module.
            row[x] = (cells[x] & 1) != 0 ? qRgb(0, 0, 0) : qRgb(255, 255, 255);
        }
    }
    return modules;
}

void drawQrModules(QPainter& painter, const QImage& modules, const QRectF& square) {
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.drawImage(square, modules);
    painter.restore();
}

} // namespace mivo::design
