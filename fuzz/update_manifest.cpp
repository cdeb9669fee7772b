// The update manifest from the public web site: any answer body gives a manifest or a
// FormatError. A manifest read has a version and an installer address that are not blank, and
// its version is never newer than itself.
#include "app/shell/update_manifest.h"

#include "app/design/errors.h"
#include "app/design/json.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace mivo;
    try {
        const auto body =
            design::json::parse(std::string_view(reinterpret_cast<const char*>(data), size));
        const shell::MivoUpdateManifest manifest = shell::MivoUpdateManifest::fromJson(body);
        if (manifest.version.trimmed().isEmpty() || manifest.installerUrl.trimmed().isEmpty() ||
            manifest.isNewerThan(manifest.version)) {
            std::abort();
        }
        manifest.isNewerThan(u"1.0.22"_qs);
    } catch (const design::FormatError&) {
    }
    return 0;
}
