#pragma once

#include "app/storage/gallery_records.h"

#include <QCoro/QCoroTask>
#include <QDialog>
#include <functional>

class QPushButton;

namespace mivo::l10n {
class AppLocalizations;
}

namespace mivo::support {
class TimerFactory;
}

namespace mivo::admin {

class GalleryZoomablePicture;

// A gallery photo full screen on black: the picture fitted and zoomable, a close button in the
// top-left corner, and along the bottom the photo's time, "QR" (only when the photo has a
// download code or address) and Print (disabled without a print action; the preview stays open
// beneath what printing opens). The picture is decoded off the UI thread. Controls:
// "galleryPreviewClose", "galleryPreviewPicture", "galleryPreviewTime", "galleryPreviewQr",
// "galleryPreviewPrint".
class GalleryPhotoPreviewDialog : public QDialog {
    Q_OBJECT

  public:
    GalleryPhotoPreviewDialog(storage::GalleryPhotoRecord photo, std::function<void()> onPrint,
                              const l10n::AppLocalizations& strings, QWidget* parent = nullptr);

    GalleryZoomablePicture* picture() const { return picture_; }

  private:
    QCoro::Task<> decode();
    QCoro::Task<> showQr();

    storage::GalleryPhotoRecord photo_;
    std::function<void()> onPrint_;
    const l10n::AppLocalizations& strings_;
    GalleryZoomablePicture* picture_ = nullptr;
};

// Shows the photo full screen and completes when the preview closes. When its file is not on the
// disk it shows only the brief bottom message instead, timed by timers, and completes at once.
QCoro::Task<> showGalleryPhotoPreview(QWidget* context, const l10n::AppLocalizations& strings,
                                      support::TimerFactory& timers, std::function<void()> onPrint,
                                      storage::GalleryPhotoRecord photo);

} // namespace mivo::admin
