#pragma once

#include "app/storage/gallery_records.h"

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QString>
#include <QWidget>
#include <optional>

namespace mivo::l10n {
class AppLocalizations;
}

namespace mivo::admin {

// The text a gallery photo's download QR code carries: its download address, else the public
// site's page of its download code, else none (both blank).
std::optional<QString> galleryQrData(const storage::GalleryPhotoRecord& photo);

// A QR code on white, the code inside a quiet zone so that every reader finds it.
class GalleryQrCode : public QWidget {
    Q_OBJECT

  public:
    GalleryQrCode(const QString& text, int side, QWidget* parent = nullptr);

    const QString& text() const { return text_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QString text_;
    QImage modules_;
};

// The photo's download code as a QR code with a hint under it: that the code works once the
// booth is online again for a photo of the booth's own that is not uploaded yet, else that it can
// be scanned. One button closes it. Controls: "galleryQrCode", "galleryQrHint", "galleryQrClose".
class GalleryQrDialog : public QDialog {
    Q_OBJECT

  public:
    GalleryQrDialog(const storage::GalleryPhotoRecord& photo, const QString& data,
                    const l10n::AppLocalizations& strings, QWidget* parent = nullptr);
};

// Shows the dialog and completes when it closes; at once, showing nothing, when the photo has
// nothing to encode.
QCoro::Task<> showGalleryQrDialog(QWidget* context, const l10n::AppLocalizations& strings,
                                  storage::GalleryPhotoRecord photo);

inline constexpr int kGalleryQrSide = 260;

} // namespace mivo::admin
