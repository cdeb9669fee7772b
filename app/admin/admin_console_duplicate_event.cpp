// Duplicating an event from its list tile: the copy's details from the duplicate dialog, the
// copy made current with the source's settings and files, loaded and shown.
#include "app/admin/admin_console_state.h"
#include "app/l10n/app_localizations.h"
#include "app/storage/event_store.h"

namespace mivo::admin {

QCoro::Task<> AdminConsoleState::duplicateEvent(storage::BoothEventConfig source) {
    if (!shown() || busy_) {
        co_return;
    }
    const support::TaskTicket alive = shown_.current();
    QCoro::Task<std::optional<storage::DuplicateEventRequest>> asking =
        prompts_.askDuplicateEvent(source);
    std::optional<storage::DuplicateEventRequest> request = co_await asking;
    if (!request || !alive) {
        co_return;
    }
    request->sourceEventId = source.id;
    QCoro::Task<> running = run([this, copy = *request]() -> QCoro::Task<> {
        const support::TaskTicket shown = shown_.current();
        clearUndoHistory();
        QCoro::Task<> leaving = leaveCurrentEventContext();
        co_await leaving;
        QCoro::Task<QString> duplicating = inputs_.events.duplicateAndSelectEvent(copy);
        co_await duplicating;
        QCoro::Task<> loading = loadAdminData();
        co_await loading;
        if (shown) {
            showOpenedEvent(texts().adminStatusEventDuplicated());
            pushLocalEvent();
        }
    });
    co_await running;
}

} // namespace mivo::admin
