// Creating an event from the top bar's New event: the name from the new-event dialog, the event
// made current with the booth's defaults, loaded and shown.
#include "app/admin/admin_console_state.h"
#include "app/l10n/app_localizations.h"
#include "app/storage/event_store.h"

namespace mivo::admin {

QCoro::Task<> AdminConsoleState::createNewEvent() {
    if (!shown() || busy_) {
        co_return;
    }
    const support::TaskTicket alive = shown_.current();
    QCoro::Task<std::optional<QString>> asking = prompts_.askNewEventName();
    const std::optional<QString> name = co_await asking;
    if (!name || !alive) {
        co_return;
    }
    QCoro::Task<> running = run([this, typed = *name]() -> QCoro::Task<> {
        const support::TaskTicket shown = shown_.current();
        QCoro::Task<> leaving = leaveCurrentEventContext();
        co_await leaving;
        // The store trims the name, names a blank one after the language and gives the event
        // the booth's print, countdown and sharing defaults. QR sharing needs the cloud.
        inputs_.events.createAndSelectEvent(
            {.name = typed, .language = language_, .qrEnabled = inputs_.cloudAuth != nullptr});
        QCoro::Task<> loading = loadAdminData();
        co_await loading;
        if (shown) {
            showOpenedEvent(texts().adminStatusEventCreated());
            pushLocalEvent();
        }
    });
    co_await running;
}

} // namespace mivo::admin
