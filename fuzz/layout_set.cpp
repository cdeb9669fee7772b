// An event's stored layout set: any text gives a set (the default one for text that is no JSON
// object) or a FormatError. A set that was read is never empty, has one of its own layouts
// selected, and writes back to a text that reads as the same set.
#include "app/design/errors.h"
#include "app/design/print_layout_set.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace mivo::design;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        const PrintLayoutSet set = PrintLayoutSet::fromJsonString(text);
        if (set.layouts().empty() || !set.layoutById(set.selectedId())) {
            std::abort();
        }
        const std::string written = set.toJsonString();
        if (PrintLayoutSet::fromJsonString(written).toJsonString() != written) {
            std::abort();
        }
    } catch (const FormatError&) {
    }
    return 0;
}
