/*
 * Fills the result's strip of recent photos and swaps one of them into the result and back. A
 * refresh filters the store's list into photos_, while a selection reads the photo's file and puts
 * record and bytes into the session as selectedRecentPhoto, leaving the session's own photo
 * untouched. Failures of either are reported under one operation name and end here. Both check
 * that the screen's state is not disposed before they change it.
 */
#include "app/guest/guest_gallery_recent.h"

#include "app/devices/handled_error_reporter.h"
#include "app/guest/guest_booth_screen_state.h"
#include "app/l10n/app_localizations.h"
#include "app/storage/gallery_store.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <stdexcept>

namespace mivo::guest {

namespace {

const QString kOperation = QStringLiteral("recent photo strip");

} // namespace

GuestRecentPhotos::GuestRecentPhotos(GuestBoothScreenState& state, storage::GalleryStore& galleries)
    : state_(state), galleries_(galleries) {}

void GuestRecentPhotos::setPhotos(std::vector<storage::GalleryPhotoRecord> photos) {
    photos_ = std::move(photos);
    state_.stepValuesChanged();
}

void GuestRecentPhotos::refreshRecentStrip() {
    GuestBoothScreenState& state = state_;
    const design::RecentPhotoStripDesign strip = state.screenDesign().sharing().recentStrip;
    if (strip.hidden || paidMode(state.chargeFacts()) || state.sessionCodesActive()) {
        // A strip that is already empty is left alone, so repeated refreshes while it is hidden
        // signal no change.
        if (!photos_.empty() && !state.disposed()) {
            setPhotos({});
        }
        return;
    }
    try {
        std::vector<storage::GalleryPhotoRecord> kept;
        for (storage::GalleryPhotoRecord& photo : galleries_.loadCurrentEventGalleryPhotos()) {
            // The limit counts kept photos, not listed ones. With a limit of 2 and a list of one
            // remote and three local photos, the remote one is skipped, the next two are kept and
            // the loop ends at the fourth.
            if (std::int64_t(kept.size()) >= strip.maxPhotos) {
                break;
            }
            // The disk is asked last, so remote records and records without a path cost no file
            // lookup.
            if (!photo.isRemote && !photo.path.isEmpty() && QFileInfo::exists(photo.path)) {
                kept.push_back(std::move(photo));
            }
        }
        if (!state.disposed()) {
            setPhotos(std::move(kept));
        }
    } catch (...) {
        // Whatever was thrown ends here: the strip goes empty instead of keeping photos from an
        // earlier load.
        devices::reportHandledError(devices::HandledError::current(), QString(), kOperation);
        if (!state.disposed()) {
            setPhotos({});
        }
    }
}

void GuestRecentPhotos::selectRecentPhoto(const storage::GalleryPhotoRecord& record) {
    GuestBoothScreenState& state = state_;
    state.noteResultActivity();
    const std::optional<SelectedRecentPhoto>& selected = state.session().selectedRecentPhoto;
    if (state.resultPhoto() && record.path == state.resultPhoto()->path()) {
        // The session's own tile: its photo comes back to the front.
        if (selected) {
            state.updateSession(
                [](GuestSessionData& session) { session.selectedRecentPhoto.reset(); });
        }
        return;
    }
    // A second tap on the photo already in front does not read its file again.
    if (selected && selected->record.id == record.id) {
        return;
    }
    QFile file(record.path);
    if (!file.open(QIODevice::ReadOnly)) {
        devices::reportHandledError(std::runtime_error("The recent photo could not be read: " +
                                                       file.errorString().toStdString()),
                                    QString(), kOperation, {{"photo_id", record.id.toStdString()}});
        if (state.disposed()) {
            return;
        }
        std::erase_if(photos_, [&](const storage::GalleryPhotoRecord& photo) {
            return photo.id == record.id;
        });
        state.setStatus(
            guestStatus(state.strings().guestPhotoUnavailable(), GuestStatusTone::error));
        return;
    }
    QByteArray bytes = file.readAll();
    // Outside the result phase the bytes are dropped, so a late selection cannot change a session
    // that has moved on.
    if (state.disposed() || state.phase() != GuestBoothPhase::result) {
        return;
    }
    const QString mimeType =
        record.mimeType.isEmpty() ? QStringLiteral("image/png") : record.mimeType;
    // Lives until the function returns, so it spans both the session's change and the cleared
    // status.
    const GuestBoothScreenState::ChangeBatch change(state);
    state.updateSession([&](GuestSessionData& session) {
        session.selectedRecentPhoto = SelectedRecentPhoto{
            record, devices::CapturedPhoto(record.path, std::move(bytes), mimeType)};
        // A failed print of the photo shown before does not count against this one.
        session.printFailed = false;
    });
    state.setStatus({});
}

} // namespace mivo::guest
