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

GuestRecentPhotos::GuestRecentPhotos(GuestBoothScreenState& state) : state_(state) {}

void GuestRecentPhotos::setPhotos(std::vector<storage::GalleryPhotoRecord> photos) {
    photos_ = std::move(photos);
    emit state_.changed();
}

void GuestRecentPhotos::refreshRecentStrip() {
    GuestBoothScreenState& state = state_;
    const design::RecentPhotoStripDesign strip = state.screenDesign().sharing().recentStrip;
    if (strip.hidden || paidMode(state.chargeFacts()) || state.sessionCodesActive_) {
        if (!photos_.empty() && !state.disposed_) {
            setPhotos({});
        }
        return;
    }
    try {
        std::vector<storage::GalleryPhotoRecord> kept;
        for (storage::GalleryPhotoRecord& photo :
             state.env_.galleries.loadCurrentEventGalleryPhotos()) {
            if (std::int64_t(kept.size()) >= strip.maxPhotos) {
                break;
            }
            if (!photo.isRemote && !photo.path.isEmpty() && QFileInfo::exists(photo.path)) {
                kept.push_back(std::move(photo));
            }
        }
        if (!state.disposed_) {
            setPhotos(std::move(kept));
        }
    } catch (...) {
        devices::reportHandledError(devices::HandledError::current(), QString(), kOperation);
        if (!state.disposed_) {
            setPhotos({});
        }
    }
}

void GuestRecentPhotos::selectRecentPhoto(const storage::GalleryPhotoRecord& record) {
    GuestBoothScreenState& state = state_;
    state.noteResultActivity();
    std::optional<SelectedRecentPhoto>& selected = state.session_.selectedRecentPhoto;
    if (state.resultPhoto_ && record.path == state.resultPhoto_->path()) {
        // The session's own tile: its photo comes back to the front.
        if (selected) {
            selected.reset();
            emit state.changed();
        }
        return;
    }
    if (selected && selected->record.id == record.id) {
        return;
    }
    QFile file(record.path);
    if (!file.open(QIODevice::ReadOnly)) {
        devices::reportHandledError(std::runtime_error("The recent photo could not be read: " +
                                                       file.errorString().toStdString()),
                                    QString(), kOperation, {{"photo_id", record.id.toStdString()}});
        if (state.disposed_) {
            return;
        }
        std::erase_if(photos_, [&](const storage::GalleryPhotoRecord& photo) {
            return photo.id == record.id;
        });
        state.status_ =
            guestStatus(state.strings().guestPhotoUnavailable(), GuestStatusTone::error);
        emit state.changed();
        return;
    }
    QByteArray bytes = file.readAll();
    if (state.disposed_ || state.phase_ != GuestBoothPhase::result) {
        return;
    }
    const QString mimeType =
        record.mimeType.isEmpty() ? QStringLiteral("image/png") : record.mimeType;
    selected = SelectedRecentPhoto{record,
                                   devices::CapturedPhoto(record.path, std::move(bytes), mimeType)};
    state.session_.printFailed = false;
    state.status_.reset();
    emit state.changed();
}

} // namespace mivo::guest
