/*
 * Shows one of two style views under a selector and decides when the shown one has to be built
 * anew. A choice on the selector goes to the library's tab, and the body follows from the
 * library's tabChanged signal. Changes of the console state reach render, which compares them with
 * the copies showBody kept. The library and gallery objects are made once by installPromptsArea,
 * while its builder makes a new screen over them at each call, so the tab is kept outside the
 * screen.
 */
#include "app/admin/admin_prompts_screen.h"

#include "app/admin/admin_console_state.h"
#include "app/admin/admin_my_styles_view.h"
#include "app/admin/admin_segmented_control.h"
#include "app/admin/admin_style_gallery.h"
#include "app/admin/admin_style_gallery_view.h"
#include "app/devices/handled_error_reporter.h"
#include "app/l10n/app_localizations.h"
#include "app/tutorial/tutorial_anchor.h"

#include <QVBoxLayout>

namespace mivo::admin {

namespace {

// A reload nobody awaits: its failure is reported here.
QCoro::Task<> reloadReported(AdminPromptLibrary* library) {
    try {
        QCoro::Task<> reloading = library->reloadPromptLibrary();
        co_await reloading;
    } catch (const std::exception& error) {
        devices::reportHandledError(error, QString(), QStringLiteral("admin.load"));
    }
}

} // namespace

AdminPromptsScreen::AdminPromptsScreen(AdminPromptLibrary& library, AdminStyleGallery& gallery,
                                       tutorial::TutorialController* tour, QWidget* parent)
    : QWidget(parent), library_(library), gallery_(gallery), tour_(tour) {
    setObjectName(QStringLiteral("adminPromptsScreen"));
    const l10n::AppLocalizations& texts = library.state().texts();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 24);
    column->setSpacing(20);
    // Segment order and tab values must agree: choose reads index 0 as mine and 1 as gallery, and
    // the tab is cast to an index in the other direction.
    tabs_ = new AdminSegmentedControl(QStringLiteral("adminPromptLibraryTabs"),
                                      {{QStringLiteral("mine"), texts.adminMyStylesTab()},
                                       {QStringLiteral("gallery"), texts.adminStyleGalleryTab()}},
                                      int(library.tab()), [this](int index) { choose(index); });
    new tutorial::TutorialAnchor(tutorial::TutorialTarget::aiStyleGallery, tabs_, tour);
    column->addWidget(tabs_, 0, Qt::AlignLeft);
    bodyHolder_ = new QVBoxLayout;
    bodyHolder_->setContentsMargins(0, 0, 0, 0);
    column->addLayout(bodyHolder_);
    column->addStretch(1);
    connect(&library, &AdminPromptLibrary::tabChanged, this, &AdminPromptsScreen::showBody);
    connect(&library.state(), &AdminConsoleState::changed, this, &AdminPromptsScreen::render);
    // The signals tell only of later changes, so the first body is built by hand.
    showBody();
}

void AdminPromptsScreen::choose(int index) {
    library_.setTab(index == 0 ? PromptLibraryTab::mine : PromptLibraryTab::gallery);
    // Each choice of the gallery loads it unless a catalogue is there.
    if (index == 1) {
        // Dropping the task does not stop it: a QCoro coroutine runs on after its Task object is
        // gone.
        QCoro::Task<> loading = gallery_.loadPublicPromptCatalog();
    }
}

void AdminPromptsScreen::showBody() {
    tabs_->setChosen(int(library_.tab()));
    if (body_) {
        bodyHolder_->removeWidget(body_);
        // Leaving the layout neither hides nor deletes the widget. Deletion waits for the event
        // loop, since this may run inside a signal sent by the old view itself.
        body_->hide();
        body_->deleteLater();
    }
    // The old view lives on until its deferred deletion, so the QPointer would not be null yet,
    // and render would take it for the shown view while the gallery is open.
    mine_.clear();
    const AdminConsoleState& state = library_.state();
    if (library_.tab() == PromptLibraryTab::mine) {
        shownLibrary_ = state.promptLibrary();
        shownDefaults_ = state.promptReferenceDefaults();
        mine_ = new AdminMyStylesView(library_, tour_);
        body_ = mine_;
    } else {
        body_ = new AdminStyleGalleryView(gallery_);
    }
    bodyHolder_->addWidget(body_);
}

void AdminPromptsScreen::render() {
    const AdminConsoleState& state = library_.state();
    if (!mine_) {
        return;
    }
    const PromptReferenceDefaults& defaults = state.promptReferenceDefaults();
    // A change of the busy flag alone skips the rebuild and only reaches setBusy below. showBody
    // renews the copies, so one change of the rows rebuilds once.
    if (state.promptLibrary() != shownLibrary_ || defaults.url != shownDefaults_.url ||
        defaults.objectPath != shownDefaults_.objectPath || defaults.hash != shownDefaults_.hash) {
        showBody();
        return;
    }
    mine_->setBusy(state.busy());
}

AdminServiceScreen::ContentBuilder installPromptsArea(AdminServiceScreen& console,
                                                      AdminPromptOptions options,
                                                      tutorial::TutorialController* tour) {
    AdminConsoleState& state = console.state();
    // Copied out first, because options is moved into the library before the gallery is made.
    PublicPromptCatalogSources catalogue = options.catalogue;
    auto* library = new AdminPromptLibrary(
        state, &console, [&console] { return console.keyboard(); }, std::move(options), &console);
    auto* gallery = new AdminStyleGallery(state, *library, std::move(catalogue), &console);
    state.parts().reloadPromptLibrary = [library] {
        QCoro::Task<> reloading = reloadReported(library);
    };
    return [library, gallery, tour](AdminServiceScreen&) -> QWidget* {
        return new AdminPromptsScreen(*library, *gallery, tour);
    };
}

} // namespace mivo::admin
