// The guest screen's gallery and recent strip, as the rest of the screen reaches them.
#include "app/guest/guest_booth_screen_state.h"
#include "app/guest/guest_gallery.h"
#include "app/guest/guest_gallery_recent.h"

namespace mivo::guest {

void GuestBoothScreenState::openGuestGallery() {
    gallery_->open();
}

void GuestBoothScreenState::refreshRecentStrip() {
    recent_->refreshRecentStrip();
}

void GuestBoothScreenState::selectRecentPhoto(const storage::GalleryPhotoRecord& record) {
    recent_->selectRecentPhoto(record);
}

} // namespace mivo::guest
