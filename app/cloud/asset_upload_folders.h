#pragma once

#include <QString>
#include <filesystem>
#include <vector>

// The folders the booth itself puts asset files in. A layout or screen design that came from the
// cloud, or from another booth of the account, can name any local path; the sync and the layout
// library upload a referenced file only when it lies in one of these folders, so such a document
// can never make the booth publish an arbitrary readable file.
namespace mivo::cloud {

class AssetUploadFolders {
  public:
    // The events root (every event's folder with its "assets" and "thumbs" lies under it) and
    // the screen editor's "screen_assets" folder under the application-support folder.
    AssetUploadFolders(const std::filesystem::path& eventsRoot,
                       const std::filesystem::path& applicationSupport);

    const std::vector<std::filesystem::path>& folders() const { return folders_; }

    // True when path names an existing regular file that lies inside one of the folders once
    // links and ".." are resolved. A folder that does not exist holds nothing.
    bool mayUpload(const QString& path) const;

  private:
    std::vector<std::filesystem::path> folders_;
};

} // namespace mivo::cloud
