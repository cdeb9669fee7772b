#pragma once

#include "app/admin/admin_console_state.h"
#include "app/storage/gallery_records.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <chrono>
#include <map>
#include <optional>
#include <vector>

class QWidget;

namespace mivo::admin {

class AdminConsoleState;

// The gallery tab of an open event in the console: the merged list of the booth's own photos and
// the event's cloud photos, its reload, opening a photo full screen and printing extra copies of
// it. A cloud photo is opened and printed from its full-size file, downloaded once into the
// private folder "mivobox-remote" in the system temporary folder and reused while that file
// exists. Every outcome ends in the console's status line; every step after a wait acts only
// while the console is shown. UI thread only.
class AdminGalleryArea : public QObject {
    Q_OBJECT

  public:
    static constexpr std::chrono::milliseconds kDownloadTimeout{30000};

    // Dialogs open over the context (the console's view).
    AdminGalleryArea(AdminConsoleState& console, QWidget* context, QObject* parent = nullptr);

    // The current event's local photos, with its cloud photos (those no local photo matches)
    // joined in and all sorted newest first when there are any.
    QCoro::Task<std::vector<storage::GalleryPhotoRecord>> loadMergedGalleryPhotos();
    // The list replaced as a whole; a failed load keeps the old list and says nothing.
    QCoro::Task<> reloadGalleryPhotos();
    // Without a current event always; otherwise the event's printing and its extra copies on.
    bool printingAllowed() const;
    QCoro::Task<> openGalleryPhoto(storage::GalleryPhotoRecord photo);
    QCoro::Task<> printGalleryPhoto(storage::GalleryPhotoRecord photo);
    // The photo with its path at the local full-size file, or none (the status says why).
    QCoro::Task<std::optional<storage::GalleryPhotoRecord>>
    fetchRemoteOriginal(storage::GalleryPhotoRecord photo);

    // Download code to the downloaded full-size file; an entry counts while its file exists.
    const std::map<QString, QString>& remoteOriginalPaths() const { return remoteOriginalPaths_; }
    void setDownloadTimeout(std::chrono::milliseconds timeout) { downloadTimeout_ = timeout; }

  private:
    bool shown() const;
    // The photo itself, or a cloud photo with its path at the full-size file; none when that
    // cannot be had or the console went meanwhile.
    QCoro::Task<std::optional<storage::GalleryPhotoRecord>>
    withOriginal(storage::GalleryPhotoRecord photo);
    bool cutPaperFor(const storage::GalleryPhotoRecord& photo) const;
    std::optional<QString> existingOriginal(const QString& downloadCode) const;
    void setStatus(const QString& text, AdminStatusTone tone = AdminStatusTone::info);

    AdminConsoleState& console_;
    QPointer<QWidget> context_;
    std::chrono::milliseconds downloadTimeout_ = kDownloadTimeout;
    std::map<QString, QString> remoteOriginalPaths_;
};

} // namespace mivo::admin
