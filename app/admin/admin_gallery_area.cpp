/*
 * Loads, opens and prints the photos of the current event, bringing cloud photos to the local disk
 * first. Opening and printing both go through withOriginal, which hands a local photo straight
 * back and sends a cloud photo to fetchRemoteOriginal; that looks in remoteOriginalPaths_ and
 * downloads only when no file is found. A ticket taken before a wait tells the code after it
 * whether the area may still be touched. A print started from the preview takes the same path
 * again and normally finds the file already there.
 */
#include "app/admin/admin_gallery_area.h"

#include "app/admin/admin_console_state.h"
#include "app/admin/gallery_photo_preview.h"
#include "app/admin/print_copies_dialog.h"
#include "app/cloud/event_assets.h"
#include "app/design/print_copies.h"
#include "app/devices/hardware_messages.h"
#include "app/devices/monitored_hardware_client.h"
#include "app/editor/picture_cache.h"
#include "app/l10n/app_localizations.h"
#include "app/storage/gallery_store.h"
#include "app/support/http_client.h"
#include "platform/private_folder.h"

#include <QDir>
#include <QFileInfo>
#include <QPixmapCache>
#include <QSaveFile>
#include <algorithm>

namespace mivo::admin {

namespace {

// A guest photo in its original size.
constexpr qint64 kMaxCloudPhotoBytes = 64 << 20;

// The full-size files of cloud photos sit here, in a folder of this user's alone; none when the
// name is taken by anything else (a link, a file, another user's folder).
std::optional<QString> remoteOriginalFolder() {
    const QString folder = QDir::tempPath() + QStringLiteral("/mivobox-remote");
    if (!platform::ensurePrivateFolder(std::filesystem::path(folder.toStdString()))) {
        return std::nullopt;
    }
    return folder;
}

// Written to a temporary file beside the target and renamed over it, so that a print reading
// the file while a second download of the same photo runs always reads a whole one.
bool writeWhole(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    // If no temporary file can be made in the folder, open() fails instead of writing straight
    // into the target, which a print may be reading.
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    // A short write, as on a full disk, is given up, and a file already at the path stays as it
    // was.
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

// The downloads' client lives as long as the process: a download still running when its console
// goes ends on a client that is still there, and its coroutine then finds the area gone.
support::HttpClient& downloadClient() {
    // Held by a pointer that is never deleted, so no static destructor ends the client at exit.
    static support::HttpClient* const client = new support::HttpClient;
    return *client;
}

bool newerFirst(const storage::GalleryPhotoRecord& a, const storage::GalleryPhotoRecord& b) {
    // The comparison is strict, so equal times count as equivalent and the stable sort leaves them
    // in their order.
    return a.createdAt > b.createdAt;
}

} // namespace

AdminGalleryArea::AdminGalleryArea(AdminConsoleState& console, QWidget* context, QObject* parent)
    : QObject(parent), console_(console), context_(context) {
    setObjectName(QStringLiteral("adminGalleryArea"));
}

bool AdminGalleryArea::shown() const {
    return console_.shown();
}

void AdminGalleryArea::setStatus(const QString& text, AdminStatusTone tone) {
    // Checked here, so callers may report an outcome after a wait without asking whether the
    // console is still shown.
    if (shown()) {
        console_.setStatus(text, tone);
    }
}

QCoro::Task<std::vector<storage::GalleryPhotoRecord>> AdminGalleryArea::loadMergedGalleryPhotos() {
    storage::GalleryStore& galleries = console_.inputs().galleries;
    std::vector<storage::GalleryPhotoRecord> photos = galleries.loadCurrentEventGalleryPhotos();
    const std::vector<storage::GalleryPhotoRecord> remote =
        galleries.loadCurrentEventRemoteGalleryPhotos();
    // With local photos alone the list keeps the order the store gave it; sorting happens only
    // after a merge.
    if (remote.empty()) {
        co_return photos;
    }
    // Local photos go in front, which the sort relies on for ties. Local 10:05 and 10:00 with
    // cloud 10:10 and 10:05 become cloud 10:10, local 10:05, cloud 10:05, local 10:00.
    photos.insert(photos.end(), remote.begin(), remote.end());
    // Photos taken at the same moment keep local before cloud.
    std::stable_sort(photos.begin(), photos.end(), newerFirst);
    co_return photos;
}

QCoro::Task<> AdminGalleryArea::reloadGalleryPhotos() {
    const support::TaskTicket alive = console_.whileShown(this);
    if (shown()) {
        console_.setGalleryLoading(true);
    }
    try {
        QCoro::Task<std::vector<storage::GalleryPhotoRecord>> loading = loadMergedGalleryPhotos();
        // An exception thrown while loading is stored in the task and rethrown here, inside the
        // try.
        std::vector<storage::GalleryPhotoRecord> photos = co_await loading;
        if (alive) {
            console_.setGalleryPhotos(std::move(photos));
            console_.setGalleryLoading(false);
        }
    } catch (const std::exception&) {
        // A failed reload keeps what the operator sees and reports nothing.
        if (alive) {
            console_.setGalleryLoading(false);
        }
    }
}

bool AdminGalleryArea::printingAllowed() const {
    const auto& snapshot = console_.snapshot();
    if (!snapshot || !snapshot->currentEvent) {
        // Agrees with printGalleryPhoto, where a missing event passes both of its checks.
        return true;
    }
    return snapshot->currentEvent->printEnabled && snapshot->currentEvent->manualPrintEnabled;
}

std::optional<QString> AdminGalleryArea::existingOriginal(const QString& downloadCode) const {
    const auto found = remoteOriginalPaths_.find(downloadCode);
    // An entry whose file has been deleted counts as missing, so the photo is downloaded again and
    // the entry overwritten.
    if (found == remoteOriginalPaths_.end() || !QFileInfo(found->second).isFile()) {
        return std::nullopt;
    }
    return found->second;
}

bool AdminGalleryArea::cutPaperFor(const storage::GalleryPhotoRecord& photo) const {
    if (photo.isRemote || photo.layoutId.isEmpty()) {
        return false;
    }
    const std::optional<design::NamedPrintLayout> layout =
        console_.layoutSet().layoutById(photo.layoutId);
    const auto& readHardware = console_.parts().hardwareSnapshot;
    // The reader may be unset; the snapshot is then empty and the result below is false.
    const std::optional<devices::HardwareSnapshot> hardware =
        readHardware ? readHardware() : std::nullopt;
    // Cutting needs a known layout made for cut paper and a printer that reports it can cut; if
    // either is missing, the print goes uncut.
    return layout && layout->cutPaper() && hardware && hardware->printerSupportsCut();
}

QCoro::Task<std::optional<storage::GalleryPhotoRecord>>
AdminGalleryArea::withOriginal(storage::GalleryPhotoRecord photo) {
    if (!photo.isRemote) {
        co_return photo;
    }
    // An original already on the disk is taken without a request or a status.
    const support::TaskTicket alive = console_.whileShown(this);
    QCoro::Task<std::optional<storage::GalleryPhotoRecord>> fetching =
        fetchRemoteOriginal(std::move(photo));
    std::optional<storage::GalleryPhotoRecord> fetched = co_await fetching;
    // The download may have succeeded, yet a console no longer shown must not get a preview or a
    // dialog. The file stays recorded for the next time.
    if (!alive) {
        co_return std::nullopt;
    }
    co_return fetched;
}

QCoro::Task<> AdminGalleryArea::openGalleryPhoto(storage::GalleryPhotoRecord photo) {
    QCoro::Task<std::optional<storage::GalleryPhotoRecord>> fetching =
        withOriginal(std::move(photo));
    std::optional<storage::GalleryPhotoRecord> ready = co_await fetching;
    // None also stands for a console that went during the wait, so this return has to come before
    // any member is used.
    if (!ready) {
        co_return;
    }
    photo = std::move(*ready);
    if (!context_) {
        co_return;
    }
    std::function<void()> onPrint;
    if (printingAllowed()) {
        // QCoro starts a coroutine at once and lets it run on after its Task is dropped, so the
        // print does not hold up the preview. The captured photo is still marked as remote, but
        // its original is found on the disk without a second download.
        onPrint = [this, photo] { QCoro::Task<> printing = printGalleryPhoto(photo); };
    }
    QCoro::Task<> preview = showGalleryPhotoPreview(context_, console_.texts(), console_.timers(),
                                                    std::move(onPrint), photo);
    co_await preview;
}

QCoro::Task<> AdminGalleryArea::printGalleryPhoto(storage::GalleryPhotoRecord photo) {
    const support::TaskTicket alive = console_.whileShown(this);
    const l10n::AppLocalizations& texts = console_.texts();
    std::optional<storage::BoothEventConfig> event;
    if (console_.snapshot()) {
        // A copy, so the flags and copy limits used after the waits are those of the event the
        // print began with, even if the snapshot is reloaded meanwhile.
        event = console_.snapshot()->currentEvent;
    }
    if (event && !event->printEnabled) {
        setStatus(texts.adminStatusPrintDisabled(), AdminStatusTone::error);
        co_return;
    }
    if (event && !event->manualPrintEnabled) {
        setStatus(texts.adminStatusExtraCopiesDisabled(), AdminStatusTone::error);
        co_return;
    }
    // A cloud photo prints from its full-size file, never from its thumbnail.
    QCoro::Task<std::optional<storage::GalleryPhotoRecord>> fetching =
        withOriginal(std::move(photo));
    std::optional<storage::GalleryPhotoRecord> ready = co_await fetching;
    if (!ready) {
        co_return;
    }
    photo = std::move(*ready);
    const bool cutPaper = cutPaperFor(photo);
    if (!context_) {
        co_return;
    }
    // Without a current event the dialog starts at 1 copy and allows up to 20.
    QCoro::Task<std::optional<int>> asking = showPrintCopiesDialog(
        context_, texts, cutPaper, event ? event->manualPrintDefaultCopies : 1,
        event ? event->manualPrintMaxCopies : 20, texts.adminPrintGalleryPhotoTitle());
    const std::optional<int> copies = co_await asking;
    // No number means that the dialog gave no answer to print with, so nothing is sent and no
    // status is set.
    if (!copies || !alive) {
        co_return;
    }
    // Checked after the dialog, because the file may have disappeared while it was open.
    if (!QFileInfo(photo.path).isFile()) {
        setStatus(console_.texts().adminStatusPhotoFileMissing(), AdminStatusTone::error);
        co_return;
    }
    const QString path = photo.path;
    // The operator chooses copies but the printer is sent sheets; cutPaper decides how one becomes
    // the other.
    const int sheets = design::printerSheetCount(cutPaper, *copies);
    QCoro::Task<> running = console_.run([this, alive, path, sheets, cutPaper]() -> QCoro::Task<> {
        devices::MonitoredHardwareClient& hardware = console_.inputs().hardwareClient;
        QCoro::Task<devices::PrintJobStatus> printing = hardware.printPhoto(sheets, path, cutPaper);
        const devices::PrintJobStatus job = co_await printing;
        // The big decodes of the print are not kept.
        editor::PictureCache::shared().clearFiles();
        QPixmapCache::clear();
        // The caches are shared by the whole process and are emptied even when the area has gone;
        // only the status needs the console.
        if (alive) {
            console_.setStatus(devices::hardwareMessage(console_.texts(), job),
                               job.ok() ? AdminStatusTone::success : AdminStatusTone::error);
        }
    });
    co_await running;
}

QCoro::Task<std::optional<storage::GalleryPhotoRecord>>
AdminGalleryArea::fetchRemoteOriginal(storage::GalleryPhotoRecord photo) {
    if (const std::optional<QString> existing = existingOriginal(photo.downloadCode)) {
        photo.path = *existing;
        co_return photo;
    }
    const l10n::AppLocalizations& texts = console_.texts();
    // Trimmed first, so an address of spaces alone counts as none.
    const QString url = photo.downloadUrl.trimmed();
    if (url.isEmpty()) {
        setStatus(texts.adminStatusCloudPhotoNoUrl(), AdminStatusTone::error);
        co_return std::nullopt;
    }
    // The code names the file: one from the cloud that is not a plain name writes nothing.
    if (!cloud::isSafeAssetId(photo.downloadCode)) {
        setStatus(texts.adminStatusCloudPhotoDownloadFailed(), AdminStatusTone::error);
        co_return std::nullopt;
    }
    // This ticket asks only whether the area exists, not whether the console is shown: a download
    // that ends while it is hidden is still written and remembered, and setStatus keeps quiet by
    // itself.
    const support::TaskTicket alive = support::TaskTicket::whileAlive(this);
    setStatus(texts.adminStatusDownloadingCloudPhoto());
    std::optional<QString> written;
    try {
        // The timeout is 30,000 ms unless setDownloadTimeout changed it, and the size limit is 64
        // << 20, or 67,108,864 bytes.
        QCoro::Task<support::HttpResponse> sending =
            downloadClient().send({.method = "GET", .url = QUrl(url), .headers = {}, .body = {}},
                                  downloadTimeout_, kMaxCloudPhotoBytes);
        const support::HttpResponse response = co_await sending;
        if (!alive) {
            co_return std::nullopt;
        }
        if (support::isSuccessStatus(response.status)) {
            if (const std::optional<QString> folder = remoteOriginalFolder()) {
                // Only an exact image/png gives png; an empty or other type gives jpg. A photo
                // with the code ABC and the type image/webp is stored as ABC.jpg.
                const QString extension = photo.mimeType == QStringLiteral("image/png")
                                              ? QStringLiteral("png")
                                              : QStringLiteral("jpg");
                const QString path =
                    *folder + QLatin1Char('/') + photo.downloadCode + QLatin1Char('.') + extension;
                if (writeWhole(path, response.body)) {
                    written = path;
                }
            }
        }
    } catch (const std::exception&) {
        // No answer, or none in time: the failure's status below.
        if (!alive) {
            co_return std::nullopt;
        }
    }
    // An error status, a refused folder, a failed write and an exception all arrive here with
    // nothing written and share one message.
    if (!written) {
        setStatus(texts.adminStatusCloudPhotoDownloadFailed(), AdminStatusTone::error);
        co_return std::nullopt;
    }
    // Entered only once the file is complete, so existingOriginal never hands out a path whose
    // download failed.
    remoteOriginalPaths_[photo.downloadCode] = *written;
    setStatus(texts.adminStatusCloudPhotoDownloaded(), AdminStatusTone::success);
    photo.path = *written;
    co_return photo;
}

} // namespace mivo::admin
