// A guest screen design document: any text gives a design or a FormatError (the language of the
// defaults picked by the first byte), and a design that was read writes back to a text that
// reads as the same design.
#include "app/design/errors.h"
#include "app/design/screen_design_config.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace mivo::design;
    if (size == 0) {
        return 0;
    }
    static const std::array<QString, 4> languages = {u"cs"_qs, u"en"_qs, u"de"_qs, u"xx"_qs};
    const QString& language = languages[data[0] % languages.size()];
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    try {
        const ScreenDesignConfig design = ScreenDesignConfig::fromJsonString(text, language);
        const std::string written = design.toPrettyJson();
        if (ScreenDesignConfig::fromJsonString(written, language).toPrettyJson() != written) {
            std::abort();
        }
    } catch (const FormatError&) {
    }
    return 0;
}
