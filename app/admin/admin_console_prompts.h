#pragma once

#include <QCoro/QCoroTask>
#include <QString>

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
};

} // namespace mivo::admin
