// One stored print layout page: any JSON value gives a page or a FormatError, and a page that
// was read writes back to JSON that reads as the same page.
#include "app/design/print_layout.h"

#include "app/design/errors.h"
#include "app/design/json.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace mivo::design;
    const auto value = json::tryParse(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!value) {
        return 0;
    }
    try {
        const PrintLayout page = PrintLayout::fromJson(*value);
        const std::string written = page.toJsonString();
        if (PrintLayout::fromJson(json::parse(written)).toJsonString() != written) {
            std::abort();
        }
    } catch (const FormatError&) {
    }
    return 0;
}
