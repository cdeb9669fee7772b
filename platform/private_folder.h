#pragma once

#include <filesystem>

namespace platform {

// A folder at a fixed name in a shared place (the system temporary folder) is this user's own
// only when it is a real folder, not a link, owned by this user. Makes it 0700 when it is missing
// (its parent must exist) and tightens a looser one to 0700; answers false when the place holds
// anything else (a link, a file, another user's folder) or cannot be made.
bool ensurePrivateFolder(const std::filesystem::path& folder);

} // namespace platform
