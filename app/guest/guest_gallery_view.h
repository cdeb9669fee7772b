#pragma once

#include "app/storage/gallery_records.h"

#include <QWidget>
#include <functional>
#include <vector>

class QLabel;
class QStackedLayout;
class QToolButton;

namespace mivo::l10n {
class AppLocalizations;
}

namespace mivo::admin {
class GalleryGrid;
}

namespace mivo::guest {

// What the gallery view shows and what its controls call.
struct GuestGalleryViewInputs {
    std::vector<storage::GalleryPhotoRecord> photos;
    bool loading = false;
    // A print runs: the grid ignores taps and the refresh button waits.
    bool printing = false;
    bool printAllowed = true;
    std::function<void()> onBack;
    std::function<void()> onRefresh;
    std::function<void(const storage::GalleryPhotoRecord&)> onOpen;
    std::function<void(const storage::GalleryPhotoRecord&)> onPrint;
};

// The gallery phase: a black full-screen view with a header (the back button, the title
// "Gallery" in large white bold type, the refresh button, which shows a small spinner instead of
// its icon while loading and is disabled while loading or printing) and below it the admin
// console's photo grid in its dark style, or a centred spinner while the first load runs. It
// holds no state: the screen gives new inputs on every change. Controls: "guest-gallery-back",
// "guest-gallery-title", "guest-gallery-refresh", "guest-gallery-refresh-spinner",
// "guest-gallery-loading", "guest-gallery-grid".
class GuestGalleryView final : public QWidget {
    Q_OBJECT

  public:
    GuestGalleryView(const l10n::AppLocalizations& strings, QWidget* parent = nullptr);

    void setInputs(GuestGalleryViewInputs inputs);
    const l10n::AppLocalizations& strings() const { return strings_; }
    admin::GalleryGrid& grid() const { return *grid_; }

  private:
    const l10n::AppLocalizations& strings_;
    GuestGalleryViewInputs inputs_;
    QToolButton* back_ = nullptr;
    QLabel* title_ = nullptr;
    QToolButton* refresh_ = nullptr;
    QWidget* refreshSpinner_ = nullptr;
    QStackedLayout* body_ = nullptr;
    QWidget* loading_ = nullptr;
    admin::GalleryGrid* grid_ = nullptr;
};

} // namespace mivo::guest
