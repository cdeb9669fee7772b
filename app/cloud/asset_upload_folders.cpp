/*
 * Resolves the asked path and each allowed folder to canonical form, then compares them by path
 * component, so a link is judged by where it leads. A path or folder that cannot be resolved gives
 * no permission.
 */
#include "app/cloud/asset_upload_folders.h"

#include <system_error>

namespace mivo::cloud {

namespace {

bool liesInside(const std::filesystem::path& file, const std::filesystem::path& folder) {
    const auto relative = file.lexically_relative(folder);
    if (relative.empty() || relative == ".") {
        return false;
    }
    // From Events, the file Events2/x.png is ../Events2/x.png and counts as outside, although the
    // texts share a prefix.
    return *relative.begin() != "..";
}

} // namespace

AssetUploadFolders::AssetUploadFolders(const std::filesystem::path& eventsRoot,
                                       const std::filesystem::path& applicationSupport)
    : folders_{eventsRoot, applicationSupport / "screen_assets"} {}

bool AssetUploadFolders::mayUpload(const QString& path) const {
    if (path.isEmpty()) {
        return false;
    }
    std::error_code error;
    const auto file = std::filesystem::canonical(std::filesystem::path(path.toStdString()), error);
    if (error || !std::filesystem::is_regular_file(file, error) || error) {
        return false;
    }
    for (const auto& folder : folders_) {
        std::error_code folderError;
        // Resolved on each call, so a folder created after construction counts from then on.
        const auto resolved = std::filesystem::canonical(folder, folderError);
        if (!folderError && liesInside(file, resolved)) {
            return true;
        }
    }
    return false;
}

} // namespace mivo::cloud
