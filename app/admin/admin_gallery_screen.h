#pragma once

#include "app/admin/admin_service_screen.h"
#include "app/admin/gallery_grid.h"

#include <QWidget>

namespace mivo::tutorial {
class TutorialController;
}

namespace mivo::admin {

class AdminGalleryArea;
class GalleryGrid;

// The gallery tab's view: the photo grid in its light style filling the area (it scrolls itself),
// the tour's gallery target, fed again from the console whenever the console changes. Control:
// "adminGalleryScreen" with its "galleryGrid".
class AdminGalleryScreen : public QWidget {
    Q_OBJECT

  public:
    AdminGalleryScreen(AdminConsoleState& state, AdminGalleryArea& area,
                       tutorial::TutorialController* tour, QWidget* parent = nullptr);

    GalleryGrid* grid() const { return grid_; }

  private:
    GalleryGridInputs inputs() const;
    void render();

    AdminConsoleState& state_;
    AdminGalleryArea& area_;
    GalleryGrid* grid_ = nullptr;
};

// Joins the gallery to the console: the loader's merged list, the reload after a sync result,
// and the builder of the tab's view.
AdminServiceScreen::ContentBuilder installGalleryArea(AdminServiceScreen& console,
                                                      tutorial::TutorialController* tour);

} // namespace mivo::admin
