/*
 * Connects the layout library in the cloud with the console's layout editor. Opening the library
 * and saving to it share one path: a service is made for the signed-in operator, a dialog runs on
 * it, the service is closed and the dialog's text becomes the console's status. Choosing a
 * template copies its files into the current event and then inserts the layout into the set. Since
 * the console or the event can change during each wait, tickets taken beforehand are checked
 * afterwards.
 */
#include "app/admin/admin_layout_library.h"

#include "app/admin/admin_console_state.h"
#include "app/admin/admin_draft_steps.h"
#include "app/admin/admin_event_saving.h"
#include "app/admin/admin_layout_library_dialog.h"
#include "app/admin/admin_service_screen.h"
#include "app/admin/admin_templates_area.h"
#include "app/admin/admin_visual_assets.h"
#include "app/admin/admin_wrap_layout.h"
#include "app/cloud/event_collaboration_service.h"
#include "app/cloud/layout_library_placement.h"
#include "app/l10n/app_localizations.h"
#include "app/shell/theme.h"
#include "app/storage/event_store.h"

#include <QPushButton>
#include <stdexcept>
#include <system_error>

namespace mivo::admin {

namespace {

// Lets the paths be joined with a single slash: a base ending in "//" loses both before "/v1" is
// added.
QString withoutTrailingSlashes(QString text) {
    while (text.endsWith(QLatin1Char('/'))) {
        text.chop(1);
    }
    return text;
}

// The dialog shows its own message for this.
constexpr const char* kChangedHands = "The layout editor changed hands.";

// Uses the overload that reports errors instead of throwing, so one file that cannot be removed
// neither stops the rest nor replaces the exception being handled by the caller.
void removeCopies(const std::vector<std::filesystem::path>& copies) {
    for (const std::filesystem::path& copy : copies) {
        std::error_code ignored;
        std::filesystem::remove(copy, ignored);
    }
}

} // namespace

cloud::LayoutLibraryService::Endpoints AdminLayoutLibrary::defaultEndpoints() {
    const QString base = withoutTrailingSlashes(QStringLiteral(MIVO_CLOUD_BASE_URL));
    return {base + QStringLiteral("/v1/projects/") + QStringLiteral(MIVO_CLOUD_PROJECT) +
                QStringLiteral("/databases/(default)/documents"),
            base, QStringLiteral(MIVO_CLOUD_BUCKET)};
}

AdminLayoutLibrary::AdminLayoutLibrary(AdminServiceScreen& console, AdminTemplatesArea& templates,
                                       AdminVisualAssets& assets,
                                       cloud::LayoutLibraryService::Endpoints endpoints,
                                       editor::PictureCache* pictures)
    : console_(console), state_(console.state()), templates_(templates), assets_(assets),
      endpoints_(std::move(endpoints)), pictures_(pictures) {}

// Gives null when there is no cloud sign-in or no service could be made, after telling the
// operator if the console is still shown. Callers have to check for null but need no message of
// their own.
QCoro::Task<std::unique_ptr<cloud::LayoutLibraryService>>
AdminLayoutLibrary::layoutLibraryService() {
    const std::shared_ptr<const cloud::CloudUploadAuth> auth = state_.inputs().cloudAuth;
    // The state pointer and the ticket are taken before the wait, so that afterwards the state is
    // touched only while the ticket still holds.
    AdminConsoleState* const state = &state_;
    const support::TaskTicket alive = state->whileShown();
    std::unique_ptr<cloud::LayoutLibraryService> service;
    if (auth) {
        QCoro::Task<std::unique_ptr<cloud::LayoutLibraryService>> making =
            cloud::LayoutLibraryService::forSignedInOperator(
                auth, endpoints_,
                cloud::AssetUploadFolders(state_.inputs().events.eventsRoot(),
                                          assets_.screenAssetsFolder().parent_path()));
        service = co_await making;
    }
    if (!service && alive) {
        state->setStatus(state->texts().adminLayoutLibraryNeedsCloud(), AdminStatusTone::error);
    }
    co_return service;
}

// True while the given event context is still the current one and nobody else holds the layout.
// Both the console's own lock and the collaboration's lease count; without a collaboration the
// lock alone decides.
bool AdminLayoutLibrary::mayAdd(const QString& eventId, const support::TaskTicket& context) {
    if (!state_.eventSaving().matchesEventContext(eventId, context)) {
        return false;
    }
    const cloud::EventCollaborationService* collaboration = state_.collaboration().get();
    return !state_.layoutLockedByOther() &&
           !(collaboration && collaboration->leaseHeldByOther(QStringLiteral("layout")));
}

// Copies the files first and changes the layout set last, so a failure or refusal on the way
// leaves the set as it was. Both are reported by an exception; the returned text is the success
// message.
QCoro::Task<QString> AdminLayoutLibrary::useTemplate(cloud::LayoutLibraryService& service,
                                                     cloud::LayoutTemplate entry, QString eventId,
                                                     support::TaskTicket context) {
    // Checked before the files are fetched too, so that a refused template copies nothing.
    if (!mayAdd(eventId, context)) {
        throw std::runtime_error(kChangedHands);
    }
    storage::EventStore* const store = &state_.inputs().events;
    std::vector<std::filesystem::path> copies;
    // Notes each copy as soon as it is made: if the third file fails, the first two are known and
    // can be removed. The list lives in the coroutine's frame, so the reference holds through the
    // wait.
    const cloud::LayoutAssetCopier copier = [store, &copies](const std::filesystem::path& file) {
        std::filesystem::path copy = store->copyLayoutAssetToCurrentEvent(file);
        copies.push_back(copy);
        return copy;
    };
    std::optional<design::NamedPrintLayout> layout;
    try {
        QCoro::Task<design::NamedPrintLayout> copying = service.copyIntoEvent(entry, copier);
        layout = co_await copying;
    } catch (...) {
        removeCopies(copies);
        throw;
    }
    // The files were copied into whichever event is current now; a refusal takes them back.
    if (!mayAdd(eventId, context)) {
        removeCopies(copies);
        throw std::runtime_error(kChangedHands);
    }
    // No wait lies between the check above and this insert, so its answer still applies. The set
    // is read here, not before the copying, which keeps edits made meanwhile.
    templates_.changeLayoutSet(cloud::insertLibraryLayout(state_.layoutSet(), *layout));
    co_return state_.texts().adminLayoutLibraryApplied(entry.name);
}

// Owns the service for the whole run, so the dialog and its callbacks may use it by reference
// until show finishes. The function is taken by value because its captures must last through the
// waits.
QCoro::Task<> AdminLayoutLibrary::runLibraryDialog(
    std::function<QCoro::Task<std::optional<QString>>(cloud::LayoutLibraryService&)> show) {
    AdminConsoleState* const state = &state_;
    const support::TaskTicket alive = state->whileShown();
    QCoro::Task<std::unique_ptr<cloud::LayoutLibraryService>> making = layoutLibraryService();
    const std::unique_ptr<cloud::LayoutLibraryService> service = co_await making;
    if (!service) {
        co_return;
    }
    std::optional<QString> text;
    std::exception_ptr failure;
    // The console may have gone while the service was being made; then no dialog opens, but the
    // service is still closed below.
    if (alive) {
        try {
            QCoro::Task<std::optional<QString>> showing = show(*service);
            text = co_await showing;
        } catch (...) {
            // Held back rather than passed on at once, so that the service is closed first on this
            // path too.
            failure = std::current_exception();
        }
    }
    // The service ends with its dialog, whatever the end.
    service->close();
    if (failure) {
        std::rethrow_exception(failure);
    }
    // A dialog that ends without a text leaves the status as it is.
    if (text && alive) {
        state->setStatus(*text, AdminStatusTone::success);
    }
}

QCoro::Task<> AdminLayoutLibrary::openLayoutLibrary() {
    const QString eventId = currentEventId(state_);
    if (eventId.isEmpty()) {
        co_return;
    }
    // Taken at the tap, before any wait, so a template chosen after the event has changed is
    // refused in useTemplate.
    const support::TaskTicket context = state_.eventContext().current();
    AdminLayoutLibrary* const self = this;
    QCoro::Task<> running =
        runLibraryDialog([self, eventId, context](cloud::LayoutLibraryService& service) {
            cloud::LayoutLibraryService* const library = &service;
            return showLayoutLibraryDialog(
                &self->console_,
                [self, library, eventId, context](cloud::LayoutTemplate entry) {
                    return self->useTemplate(*library, std::move(entry), eventId, context);
                },
                service, self->state_.texts(), self->pictures_);
        });
    co_await running;
}

QCoro::Task<> AdminLayoutLibrary::saveLayoutToLibrary() {
    const QString eventId = currentEventId(state_);
    if (eventId.isEmpty()) {
        co_return;
    }
    AdminLayoutLibrary* const self = this;
    // This runs once the service is ready, so the dialog gets the layout set of that moment, not
    // of the tap.
    QCoro::Task<> running = runLibraryDialog([self, eventId](cloud::LayoutLibraryService& service) {
        return showSaveLayoutToLibraryDialog(&self->console_, service, self->state_.layoutSet(),
                                             eventId, self->state_.texts(),
                                             self->console_.keyboard());
    });
    co_await running;
}

AdminLayoutLibraryBar::AdminLayoutLibraryBar(AdminConsoleState& state, AdminLayoutLibrary& library,
                                             QWidget* parent)
    : QWidget(parent), state_(state) {
    setObjectName(QStringLiteral("adminLayoutLibraryBar"));
    auto* row = new AdminWrapLayout(12, 8, this);
    row->setContentsMargins(0, 0, 0, 0);
    const l10n::AppLocalizations& texts = state.texts();
    open_ = new QPushButton(texts.adminLayoutLibraryOpenAction(), this);
    open_->setObjectName(QStringLiteral("adminLayoutLibraryOpenAction"));
    save_ = new QPushButton(texts.adminLayoutLibrarySaveAction(), this);
    save_->setObjectName(QStringLiteral("adminLayoutLibrarySaveAction"));
    for (QPushButton* button : {open_, save_}) {
        shell::setButtonKind(button, shell::ButtonKind::outlined);
        row->addWidget(button);
    }
    AdminLayoutLibrary* const operations = &library;
    // The task is dropped at once, but a QCoro coroutine runs on without its task object. The
    // library is held by plain pointer and must outlive the bar.
    connect(open_, &QPushButton::clicked, this,
            [operations] { QCoro::Task<> opening = operations->openLayoutLibrary(); });
    connect(save_, &QPushButton::clicked, this,
            [operations] { QCoro::Task<> saving = operations->saveLayoutToLibrary(); });
    connect(&state, &AdminConsoleState::changed, this, &AdminLayoutLibraryBar::render);
    render();
}

// Called at construction and on each change of the console. Opening is barred while another holds
// the layout, because using a template changes the set; saving only reads it and waits just for a
// busy console.
void AdminLayoutLibraryBar::render() {
    if (!state_.shown()) {
        return;
    }
    open_->setEnabled(!state_.busy() && !state_.layoutLockedByOther());
    save_->setEnabled(!state_.busy());
}

} // namespace mivo::admin
