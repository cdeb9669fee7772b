#pragma once

#include "app/storage/gallery_records.h"
#include "app/support/task_guard.h"

#include <QCoro/QCoroTask>
#include <QImage>
#include <QSize>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QPushButton;

namespace mivo::editor {
class PictureCache;
}

namespace mivo::l10n {
class AppLocalizations;
}

namespace mivo::admin {

class GalleryThumbnailCache;

// What a card reads beside its inputs.
struct GalleryCardServices {
    const l10n::AppLocalizations& strings;
    GalleryThumbnailCache& thumbnails;
    editor::PictureCache& webPictures; // cloud photos' thumbnails by address
};

// What a card is built from; the grid gives new inputs on every change.
struct GalleryCardInputs {
    storage::GalleryPhotoRecord photo;
    QSize decodeSize;              // the picture's decode box in device pixels
    std::function<void()> onOpen;  // none: a tap does nothing
    std::function<void()> onPrint; // none: Print is disabled
};

// One tile of the gallery grid: the photo fitted whole above its bar on a dark backdrop, a cloud
// badge on photos that exist only in the cloud, and a bottom bar with the time and Print. The
// picture is the thumbnail cache's answer decoded at the card's decode size off the UI thread, or
// for a cloud photo without a local file its network thumbnail, else the missing-picture sign. The
// card is usable once the cache has answered with a file, or at once for a cloud photo. Each new
// request supersedes the card's older ones, which the cache then drops. Controls:
// "galleryPhotoPrint", "galleryCloudBadge", "galleryPhotoTime".
class GalleryPhotoCard : public QWidget {
    Q_OBJECT

  public:
    // What the card shows now.
    enum class Shows { nothing, picture, missingSign };

    GalleryPhotoCard(GalleryCardInputs inputs, GalleryCardServices services,
                     QWidget* parent = nullptr);

    // Takes new inputs; a different picture or decode size asks the cache again.
    void setInputs(GalleryCardInputs inputs);

    // Leaves the grid: its requests are given up at once and it is deleted later, so that a card
    // may go from inside its own tap.
    void retire();

    const storage::GalleryPhotoRecord& photo() const { return inputs_.photo; }
    QSize decodeSize() const { return inputs_.decodeSize; }
    bool isReady() const { return ready_; }
    Shows shows() const;
    // The picture shown, at its decoded size.
    const QImage& picture() const { return picture_; }

  protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    QCoro::Task<> load();
    QCoro::Task<> decode(support::TaskTicket ticket, QString file);
    void showWebPicture();
    void refreshPrint();
    void placeOverlays();

    GalleryCardInputs inputs_;
    GalleryCardServices services_;
    support::TaskGuard loads_{this};
    bool started_ = false;
    bool ready_ = false;
    bool missing_ = false;
    bool waitingForWeb_ = false;
    QImage picture_;
    QWidget* bar_ = nullptr;
    QLabel* time_ = nullptr;
    QPushButton* print_ = nullptr;
    QWidget* badge_ = nullptr;
};

// Decodes the picture file so that it covers the box (never larger than the file), upright;
// a null image when it cannot be read.
QImage decodeGalleryPicture(const QString& path, QSize box);

} // namespace mivo::admin
