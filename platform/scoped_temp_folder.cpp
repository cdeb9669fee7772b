#include "platform/scoped_temp_folder.h"

#include "platform/known_folders.h"

#include <system_error>

namespace platform {

ScopedTempFolder::ScopedTempFolder(const std::string& prefix)
    : path_(makePrivateTempFolder(prefix)) {}

ScopedTempFolder::~ScopedTempFolder() {
    std::error_code ignored; // a destructor must not throw; a leftover folder is harmless
    std::filesystem::remove_all(path_, ignored);
}

} // namespace platform
