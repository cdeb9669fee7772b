#pragma once

#include "app/storage/booth_event_config.h"
#include "app/storage/event_settings.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

namespace mivo::admin {

// The operator's answer to the unsaved-changes dialog; a dismissed dialog counts as cancel.
enum class UnsavedChoice { save, discard, cancel };

// What the console's state asks of its view: the dialogs it awaits, the snack bar, and the
// routes around it. The view implements it over the navigator; a state test answers it from a
// table. Each call is made only while the console is shown.
class AdminConsolePrompts {
  public:
    virtual ~AdminConsolePrompts() = default;

    virtual QCoro::Task<UnsavedChoice> askUnsavedChanges() = 0;
    // True when the operator confirmed the sign-out.
    virtual QCoro::Task<bool> confirmSignOut() = 0;
    // Hides the snack bar shown now and shows this one.
    virtual void showSnackBar(const QString& text) = 0;
    // Shows the first-run tour offer; not awaited.
    virtual void offerFirstRunTutorial() = 0;
    // The console's route lies above another one that back can return to.
    virtual bool canPop() const = 0;
    // Pops the console's route.
    virtual void pop() = 0;
    // Pops every route above the first one.
    virtual void popToFirst() = 0;

    // The new-event dialog: the typed name (untrimmed) on Create, none on Cancel. A view without
    // it creates nothing.
    virtual QCoro::Task<std::optional<QString>> askNewEventName() { co_return std::nullopt; }
    // The duplicate dialog for the source: the copy's name, date, location, client e-mail and
    // status on Duplicate (the source id left for the caller), none on Cancel.
    virtual QCoro::Task<std::optional<storage::DuplicateEventRequest>>
    askDuplicateEvent(storage::BoothEventConfig /*source*/) {
        co_return std::nullopt;
    }
};

} // namespace mivo::admin
