/*
 * Shows the merged gallery in a grid and connects the grid's taps to the area that opens and
 * prints photos. Each change of the console state rebuilds the grid's inputs as a whole.
 * installGalleryArea() creates the area once per console and hooks its loading into the state; the
 * builder it returns makes screens that all share that area.
 */
#include "app/admin/admin_gallery_screen.h"

#include "app/admin/admin_gallery_area.h"
#include "app/devices/handled_error_reporter.h"
#include "app/tutorial/tutorial_anchor.h"

#include <QVBoxLayout>

namespace mivo::admin {

namespace {

// The grid's taps, which nobody awaits: a failure is reported here.
QCoro::Task<> reported(QCoro::Task<> step, QString operation) {
    // The step is taken by value, so it lives in this coroutine's frame after the callback has
    // returned. Without the catch, an exception would be lost with the dropped task.
    try {
        co_await step;
    } catch (const std::exception& error) {
        devices::reportHandledError(error, QString(), operation);
    }
}

} // namespace

AdminGalleryScreen::AdminGalleryScreen(AdminConsoleState& state, AdminGalleryArea& area,
                                       tutorial::TutorialController* tour, QWidget* parent)
    : QWidget(parent), state_(state), area_(area) {
    setObjectName(QStringLiteral("adminGalleryScreen"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    grid_ = new GalleryGrid(inputs(), state.texts(), this);
    grid_->setObjectName(QStringLiteral("galleryGrid"));
    layout->addWidget(grid_);
    new tutorial::TutorialAnchor(tutorial::TutorialTarget::galleryGrid, grid_, tour);
    connect(&state, &AdminConsoleState::changed, this, &AdminGalleryScreen::render);
}

GalleryGridInputs AdminGalleryScreen::inputs() const {
    return GalleryGridInputs{
        .photos = state_.galleryPhotos(),
        .loading = state_.galleryLoading() || !state_.loadedOnce(),
        .busy = state_.busy(),
        .printAllowed = area_.printingAllowed(),
        .onOpen =
            [area = &area_](const storage::GalleryPhotoRecord& photo) {
                QCoro::Task<> opening =
                    reported(area->openGalleryPhoto(photo), QStringLiteral("admin.gallery_open"));
            },
        .onPrint =
            [area = &area_](const storage::GalleryPhotoRecord& photo) {
                QCoro::Task<> printing =
                    reported(area->printGalleryPhoto(photo), QStringLiteral("admin.gallery_print"));
            },
        .dark = false,
    };
}

void AdminGalleryScreen::render() {
    grid_->setInputs(inputs());
}

AdminServiceScreen::ContentBuilder installGalleryArea(AdminServiceScreen& console,
                                                      tutorial::TutorialController* tour) {
    AdminConsoleState& state = console.state();
    // The console is the parent, so the area outlives the individual screens and the lambdas below
    // can keep its pointer.
    auto* area = new AdminGalleryArea(state, &console, &console);
    state.parts().loadGalleryPhotos = [area] { return area->loadMergedGalleryPhotos(); };
    state.parts().reloadGallery = [area] { QCoro::Task<> reloading = area->reloadGalleryPhotos(); };
    return [area, tour](AdminServiceScreen& view) -> QWidget* {
        return new AdminGalleryScreen(view.state(), *area, tour);
    };
}

} // namespace mivo::admin
