// gphoto2's "--auto-detect" listing: any text gives a model or none, never a crash. A model
// found is a part of one line of the listing.
#include "core/cameras/camera_detection.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view listing(reinterpret_cast<const char*>(data), size);
    const auto model = nativecore::cameras::parse_auto_detect_model(listing);
    if (model && (model->find('\n') != std::string::npos ||
                  listing.find(*model) == std::string_view::npos)) {
        std::abort();
    }
    return 0;
}
