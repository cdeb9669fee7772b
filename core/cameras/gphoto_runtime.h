#pragma once

#include "core/cameras/gphoto_context.h"
#include "core/cameras/outcome.h"

#include <filesystem>
#include <optional>

// Where the gphoto2 runtime lies and how its parts are found. The runtime is either the folder
// delivered beside the booth program (bin/gphoto2, lib/libgphoto2/<version>,
// lib/libgphoto2_port/<version>) or a system installation laid out as Debian does under /usr,
// with the driver folders below lib/<multiarch triplet>.
namespace nativecore::cameras {

// TARNWELL_GPHOTO_DIR when set (used as it is), else "vendor/gphoto2" beside the running program
// when that exists, else the system installation "/usr". Never fails.
std::filesystem::path gphoto_runtime_dir(const GphotoContext& context);

// root/"bin" when that folder exists, otherwise the root itself.
std::filesystem::path gphoto_bin_dir(const std::filesystem::path& root);

// The program inside the program folder.
std::filesystem::path gphotoProgramPath(const std::filesystem::path& root);

// Succeeds when the program is present; fails with the text that tells the operator to install
// the runtime or set TARNWELL_GPHOTO_DIR.
Outcome<Done> gphoto_exe_path(const std::filesystem::path& root);

// The subfolder whose name has the highest version key (pieces between "." read as numbers, a
// piece that is no number counting 0); among equal keys the one listed last.
std::optional<std::filesystem::path> highest_version_subfolder(const std::filesystem::path& folder);

Outcome<std::filesystem::path> gphoto_camlibs_dir(const std::filesystem::path& root);
Outcome<std::filesystem::path> gphoto_iolibs_dir(const std::filesystem::path& root);

} // namespace nativecore::cameras
