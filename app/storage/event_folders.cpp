#include "app/design/errors.h"
#include "app/storage/event_slug.h"
#include "app/storage/local_booth_repository.h"
#include "app/storage/record_id.h"
#include "app/storage/store_folders.h"

#include <stdexcept>

namespace mivo::storage {

std::filesystem::path LocalBoothRepository::eventFolder(const BoothEventConfig& event) const {
    // The readers hand out store slugs only; a record made elsewhere still never names a folder
    // outside the root.
    const QString slug = isStoreSlug(event.slug) ? event.slug : stableEventSlug(event.name);
    return eventsRoot_ / slug.toStdString();
}

void LocalBoothRepository::requireInsideEventsRoot(const std::filesystem::path& path) const {
    if (!liesInsideFolder(path, eventsRoot_)) {
        throw design::StateError("Path lies outside the events folder: " + path.string());
    }
}

void LocalBoothRepository::createFolderInsideEventsRoot(const std::filesystem::path& folder) const {
    requireInsideEventsRoot(folder);
    std::filesystem::create_directories(folder);
}

void LocalBoothRepository::setFolderOpener(std::shared_ptr<const platform::FolderOpener> opener) {
    folderOpener_ = std::move(opener);
}

std::filesystem::path
LocalBoothRepository::copyLayoutAssetToCurrentEvent(const std::filesystem::path& source) {
    if (!std::filesystem::is_regular_file(source)) {
        throw std::invalid_argument("Layout asset does not exist: " + source.string());
    }
    const BoothEventConfig event = currentEvent();
    const std::filesystem::path assets = eventFolder(event) / "assets";
    createFolderInsideEventsRoot(assets);
    std::string extension = source.extension().string();
    for (char& c : extension) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    if (extension.empty()) {
        extension = ".png";
    }
    const std::filesystem::path copy =
        assets / ("asset-" + std::to_string(utcEpochMicrosNow()) + extension);
    requireInsideEventsRoot(copy);
    std::filesystem::copy_file(source, copy, std::filesystem::copy_options::overwrite_existing);
    return copy;
}

void LocalBoothRepository::openCurrentEventFolder() {
    const std::filesystem::path folder = eventFolder(currentEvent());
    createFolderInsideEventsRoot(folder);
    if (!folderOpener_) {
        folderOpener_ = std::make_shared<platform::DesktopFolderOpener>();
    }
    folderOpener_->openFolder(folder);
}

} // namespace mivo::storage
