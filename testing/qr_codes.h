#pragma once

#include <QImage>
#include <string>
#include <vector>

// Reads QR codes back from an image, as a phone would, for tests that show or print one.
namespace mivo::testing {

// The texts of the QR codes zbar finds in the image, in the order it reports them.
std::vector<std::string> readQrCodes(const QImage& image);

} // namespace mivo::testing
