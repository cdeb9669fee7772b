#pragma once

#include "app/storage/gallery_records.h"

#include <QHash>
#include <QString>
#include <QWidget>
#include <functional>
#include <vector>

class QLabel;
class QScrollArea;
class QStackedLayout;

namespace mivo::editor {
class PictureCache;
}

namespace mivo::l10n {
class AppLocalizations;
}

namespace mivo::admin {

class GalleryPhotoCard;
class GalleryThumbnailCache;

// What the grid shows; the caller gives a new value on every change.
struct GalleryGridInputs {
    std::vector<storage::GalleryPhotoRecord> photos;
    bool loading = false;
    // While busy, neither a tap nor Print does anything.
    bool busy = false;
    bool printAllowed = true;
    std::function<void(const storage::GalleryPhotoRecord&)> onOpen;
    std::function<void(const storage::GalleryPhotoRecord&)> onPrint;
    // The guest screen's style (white text on its dark page); the console passes false.
    bool dark = false;
};

// The photo grid of the console's gallery and the guest screen's gallery: a progress indicator
// while loading, a bold "no photos" text when there are none, else a vertically scrolling grid of
// portrait tiles, 2 to 6 columns by width, 4 pixels apart and from the edges. Only the tiles of the
// visible rows and of one row below them exist: a tile scrolled away is gone, and so is its
// thumbnail request. Tiles are kept by photo id and download code across changes. Controls:
// "galleryLoading", "galleryEmpty", "galleryScroll", and the tiles ("galleryPhotoCard").
class GalleryGrid : public QWidget {
    Q_OBJECT

  public:
    // The process-wide thumbnail and picture caches unless others are given.
    GalleryGrid(GalleryGridInputs inputs, const l10n::AppLocalizations& strings,
                QWidget* parent = nullptr, GalleryThumbnailCache* thumbnails = nullptr,
                editor::PictureCache* webPictures = nullptr);

    void setInputs(GalleryGridInputs inputs);
    const GalleryGridInputs& inputs() const { return inputs_; }

    int columnCount() const;
    double tileWidth() const;
    // The tiles that exist now, in photo order.
    std::vector<GalleryPhotoCard*> cards() const;
    QScrollArea* scrollArea() const { return scroll_; }

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    void render();
    void placeCards();
    void makeKeys();

    GalleryGridInputs inputs_;
    const l10n::AppLocalizations& strings_;
    GalleryThumbnailCache& thumbnails_;
    editor::PictureCache& webPictures_;
    QStackedLayout* pages_ = nullptr;
    QWidget* loading_ = nullptr;
    QLabel* empty_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QWidget* content_ = nullptr;
    std::vector<QString> keys_; // of inputs_.photos, in order
    QHash<QString, GalleryPhotoCard*> cards_;
};

} // namespace mivo::admin
