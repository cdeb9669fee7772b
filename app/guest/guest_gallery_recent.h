#pragma once

#include "app/storage/gallery_records.h"

#include <vector>

namespace mivo::storage {
class GalleryStore;
}

namespace mivo::guest {

class GuestBoothScreenState;

// The result's strip of the event's recent photos: after each finished session it holds the
// newest photos of the booth's own that are still on the disk, and a tap brings one of them to
// the front of the result, where it is printed, shown as a QR code and e-mailed instead of the
// session's photo. Nothing is written. Owned by the screen's state.
class GuestRecentPhotos {
  public:
    // galleries: where the event's photos are listed.
    GuestRecentPhotos(GuestBoothScreenState& state, storage::GalleryStore& galleries);
    GuestRecentPhotos(const GuestRecentPhotos&) = delete;
    GuestRecentPhotos& operator=(const GuestRecentPhotos&) = delete;

    // The strip's records, newest first.
    const std::vector<storage::GalleryPhotoRecord>& photos() const { return photos_; }

    // Reloads the strip: none while its design hides it, while a terminal charges or with session
    // codes; else the first max_photos local photos whose files exist.
    void refreshRecentStrip();
    // Shows the photo on the result (the session's own tile shows the session's photo again); a
    // file that cannot be read any more leaves the strip, and the guest is told.
    void selectRecentPhoto(const storage::GalleryPhotoRecord& record);

  private:
    void setPhotos(std::vector<storage::GalleryPhotoRecord> photos);

    GuestBoothScreenState& state_;
    storage::GalleryStore& galleries_;
    std::vector<storage::GalleryPhotoRecord> photos_;
};

} // namespace mivo::guest
