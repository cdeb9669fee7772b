// devcloud's reader of the session packages that booths upload: any bytes give the stored
// entries or none, never a crash; no entry's content is longer than the archive past one local
// header, nor its name longer than the archive past one directory entry and the end record.
#include "devcloud/stored_zip.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (const auto entries = devcloud::readStoredZip(bytes)) {
        for (const devcloud::ZipEntry& entry : *entries) {
            if (entry.content.size() + 30 > size || entry.name.size() + 46 + 22 > size) {
                std::abort();
            }
        }
    }
    return 0;
}
