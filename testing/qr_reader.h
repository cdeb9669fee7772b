#pragma once

#include <QImage>
#include <string>
#include <vector>

namespace mivo::testing {

// The texts of the QR codes zbar finds in the image, as a phone's reader would see them.
std::vector<std::string> readQrCodes(const QImage& image);

} // namespace mivo::testing
