/*
 * Finds the current event's folder through rows_, creates it through store_, then copies a layout
 * image into it or shows it. Both operations read the current event before they touch a folder, so
 * without one they throw and create nothing. That read may also store a new slug, which keeps row
 * and folder name in step.
 */
#include "app/design/errors.h"
#include "app/storage/event_slug.h"
#include "app/storage/event_store.h"
#include "app/storage/record_id.h"
#include "app/storage/store_connection.h"
#include "app/storage/store_folders.h"

#include <stdexcept>

namespace mivo::storage {

const std::filesystem::path& EventStore::eventsRoot() const {
    return store_.eventsRoot();
}

void EventStore::setFolderOpener(std::shared_ptr<const platform::FolderOpener> opener) {
    folderOpener_ = std::move(opener);
}

std::filesystem::path
EventStore::copyLayoutAssetToCurrentEvent(const std::filesystem::path& source) {
    if (!std::filesystem::is_regular_file(source)) {
        throw std::invalid_argument("Layout asset does not exist: " + source.string());
    }
    const BoothEventConfig event = rows_.currentEvent();
    const std::filesystem::path assets = rows_.eventFolder(event) / "assets";
    store_.createFolderInsideEventsRoot(assets);
    std::string extension = source.extension().string();
    // Lowers only A to Z, whatever the locale: ".JPG" becomes ".jpg".
    for (char& c : extension) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    if (extension.empty()) {
        extension = ".png";
    }
    // Named from the clock, not the source, so a later "logo.png" gets its own path beside an
    // earlier one.
    const std::filesystem::path copy =
        assets / ("asset-" + std::to_string(utcEpochMicrosNow()) + extension);
    store_.requireInsideEventsRoot(copy);
    std::filesystem::copy_file(source, copy, std::filesystem::copy_options::overwrite_existing);
    return copy;
}

void EventStore::openCurrentEventFolder() {
    const std::filesystem::path folder = rows_.eventFolder(rows_.currentEvent());
    store_.createFolderInsideEventsRoot(folder);
    // The default opener is made on first use and then kept.
    if (!folderOpener_) {
        folderOpener_ = std::make_shared<platform::DesktopFolderOpener>();
    }
    folderOpener_->openFolder(folder);
}

} // namespace mivo::storage
