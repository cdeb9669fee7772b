/*
 * Resolves the store's data, home and pictures folders, moving a folder of the former name on the
 * way, and decides whether a path lies inside another.
 */
#include "app/storage/store_folders.h"

namespace mivo::storage {
namespace {

constexpr const char* productFolder = "Mivobox";
constexpr const char* legacyProductFolder = "Tarnwell Booth";

} // namespace

std::filesystem::path brandedDirectory(const std::filesystem::path& preferred,
                                       const std::filesystem::path& legacy) {
    // An existing preferred folder wins even when the legacy one is there too; the two are never
    // merged.
    if (std::filesystem::exists(preferred)) {
        return preferred;
    }
    if (std::filesystem::exists(legacy)) {
        try {
            std::filesystem::rename(legacy, preferred);
        } catch (const std::filesystem::filesystem_error&) {
            // The legacy folder stays where it is; the booth starts afresh in the new place.
        }
    }
    return preferred;
}

std::filesystem::path storeDataFolder(const platform::KnownFolders& folders) {
    const std::filesystem::path support = folders.applicationSupport();
    return brandedDirectory(support / productFolder, support / legacyProductFolder);
}

std::filesystem::path storeHomeFolder(const platform::KnownFolders& folders) {
    if (auto profile = folders.userProfile()) {
        return *profile;
    }
    if (auto home = folders.home()) {
        return *home;
    }
    return ".";
}

std::filesystem::path storePicturesFolder(const platform::KnownFolders& folders) {
    const std::filesystem::path pictures = storeHomeFolder(folders) / "Pictures";
    return brandedDirectory(pictures / productFolder, pictures / legacyProductFolder);
}

bool liesInsideFolder(const std::filesystem::path& path, const std::filesystem::path& folder) {
    // Both sides are resolved first; the weak form also accepts paths whose last parts do not
    // exist yet.
    const std::filesystem::path root = std::filesystem::weakly_canonical(folder);
    const std::filesystem::path target = std::filesystem::weakly_canonical(path);
    const std::filesystem::path relative = target.lexically_relative(root);
    // For the root /a/events, /a/events/x gives "x" and is inside, while the root itself gives
    // ".". /a/events2 gives "../events2" and is outside, though a plain prefix comparison would
    // accept it. An empty result means no relative path exists.
    return !relative.empty() && relative != "." && *relative.begin() != "..";
}

} // namespace mivo::storage
