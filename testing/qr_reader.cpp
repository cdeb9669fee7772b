/*
 * Turns the image into tightly packed 8-bit grey pixels, has zbar scan them for QR codes alone and
 * copies each text out before the zbar objects are freed.
 */
#include "testing/qr_reader.h"

#include <zbar.h>

namespace mivo::testing {

std::vector<std::string> readQrCodes(const QImage& image) {
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    std::vector<unsigned char> pixels;
    for (int y = 0; y < grey.height(); ++y) {
        // Only width bytes of each row are copied, since QImage pads its rows to 4 bytes: a
        // 10-pixel row takes 12 there, and zbar expects 10.
        pixels.insert(pixels.end(), grey.constScanLine(y), grey.constScanLine(y) + grey.width());
    }
    zbar::zbar_image_scanner_t* scanner = zbar::zbar_image_scanner_create();
    zbar::zbar_image_scanner_set_config(scanner, zbar::ZBAR_NONE, zbar::ZBAR_CFG_ENABLE, 0);
    zbar::zbar_image_scanner_set_config(scanner, zbar::ZBAR_QRCODE, zbar::ZBAR_CFG_ENABLE, 1);
    zbar::zbar_image_t* frame = zbar::zbar_image_create();
    zbar::zbar_image_set_format(frame, zbar_fourcc('Y', '8', '0', '0'));
    zbar::zbar_image_set_size(frame, grey.width(), grey.height());
    // With no cleanup handler zbar leaves the buffer to its owner, so pixels must outlive the
    // frame.
    zbar::zbar_image_set_data(frame, pixels.data(), pixels.size(), nullptr);
    zbar::zbar_scan_image(scanner, frame);
    std::vector<std::string> found;
    for (const zbar::zbar_symbol_t* symbol = zbar::zbar_image_first_symbol(frame);
         symbol != nullptr; symbol = zbar::zbar_symbol_next(symbol)) {
        found.emplace_back(zbar::zbar_symbol_get_data(symbol),
                           zbar::zbar_symbol_get_data_length(symbol));
    }
    zbar::zbar_image_destroy(frame);
    zbar::zbar_image_scanner_destroy(scanner);
    return found;
}

} // namespace mivo::testing
