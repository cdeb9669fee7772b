/*
 * Locates the gphoto2 runtime and the parts inside it by looking at the file system afresh on each
 * call. gphoto_runtime_dir picks the root, and the other functions derive the program and the two
 * versioned driver folders from that root. Lookup errors are treated as "not there", so callers
 * get an Outcome or an empty optional.
 */
#include "core/cameras/gphoto_runtime.h"

#include "core/hardware/device_matching.h"

#include <algorithm>
#include <system_error>
#include <vector>

#ifndef MIVO_LIBRARY_ARCHITECTURE
// When the build names no triplet, driverFolder searches root/lib alone.
#define MIVO_LIBRARY_ARCHITECTURE ""
#endif

namespace nativecore::cameras {
namespace {

namespace fs = std::filesystem;

bool isFolder(const fs::path& path) {
    std::error_code ec;
    return fs::is_directory(path, ec);
}

// Compares element by element as numbers; a key that is a prefix of the other is the smaller.
bool versionAtLeast(const std::vector<std::uint64_t>& a, const std::vector<std::uint64_t>& b) {
    // Equal keys count as "at least". {2,5,31} beats {2,5,4} because 31 > 4 as numbers, although
    // "4" sorts after "31" as text.
    return !std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end());
}

// The driver folder named `name`: below root/lib as delivered beside the program, or below
// root/lib/<triplet> as a Debian installation keeps it.
std::optional<fs::path> driverFolder(const fs::path& root, const char* name) {
    // A folder that exists but has no subfolder also gives nothing here, and the search moves on
    // to the triplet.
    if (auto found = highest_version_subfolder(root / "lib" / name)) {
        return found;
    }
    const std::string triplet = MIVO_LIBRARY_ARCHITECTURE;
    if (!triplet.empty()) {
        return highest_version_subfolder(root / "lib" / triplet / name);
    }
    return std::nullopt;
}

} // namespace

fs::path gphoto_runtime_dir(const GphotoContext& context) {
    if (const auto configured = context.environment("TARNWELL_GPHOTO_DIR")) {
        // Returned without a check; a wrong folder shows up later, when gphoto_exe_path finds no
        // program in it.
        return *configured;
    }
    const fs::path bundled = context.executableFolder / "vendor" / "gphoto2";
    // With an empty executable folder the bundled path would be relative and depend on the current
    // working directory.
    if (!context.executableFolder.empty() && isFolder(bundled)) {
        return bundled;
    }
    return "/usr";
}

fs::path gphoto_bin_dir(const fs::path& root) {
    const fs::path bin = root / "bin";
    return isFolder(bin) ? bin : root;
}

fs::path gphotoProgramPath(const fs::path& root) {
    return gphoto_bin_dir(root) / "gphoto2";
}

Outcome<Done> gphoto_exe_path(const fs::path& root) {
    std::error_code ec;
    if (!fs::exists(gphotoProgramPath(root), ec) || ec) {
        return fail("gPhoto runtime was not found at " + root.string() +
                    ". Install the gPhoto runtime or set TARNWELL_GPHOTO_DIR.");
    }
    return Done{};
}

std::optional<fs::path> highest_version_subfolder(const fs::path& folder) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) {
        return std::nullopt;
    }
    std::optional<fs::path> best;
    std::vector<std::uint64_t> bestKey;
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        // A listing that breaks off part-way still yields the best folder seen so far.
        if (ec) {
            break;
        }
        std::error_code statError;
        // Links are followed, so a link to a folder counts as a version folder; an entry that
        // cannot be examined is skipped.
        if (!it->is_directory(statError) || statError) {
            continue;
        }
        const auto key = hardware::parse_version_numbers(it->path().filename().string());
        // With "2.5.27" as best, "2.5.4" is passed over, since 4 < 27 in the third place. Testing
        // best first accepts the first folder whatever its key.
        if (!best || versionAtLeast(key, bestKey)) {
            best = it->path();
            bestKey = key;
        }
    }
    return best;
}

Outcome<fs::path> gphoto_camlibs_dir(const fs::path& root) {
    if (auto folder = driverFolder(root, "libgphoto2")) {
        return *folder;
    }
    return fail("Bundled gPhoto camera driver directory is missing.");
}

Outcome<fs::path> gphoto_iolibs_dir(const fs::path& root) {
    if (auto folder = driverFolder(root, "libgphoto2_port")) {
        return *folder;
    }
    return fail("Bundled gPhoto USB driver directory is missing.");
}

} // namespace nativecore::cameras
