#pragma once

#include "app/storage/booth_admin_snapshot.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>

class QWidget;

namespace mivo::admin {

class AdminConsoleState;

// Hands the booth to the guests: the open event recorded for the 24/7 resume, the window in full
// screen, the hardware pumps off, and the guest screen over the console until the operator comes
// back through it; then the console reloaded as it was. In 24/7 mode the first load of a console
// starts the recorded event again by itself, so that a restarted booth returns to its guests.
class AdminEventStart : public QObject {
    Q_OBJECT

  public:
    // The console's view is where the guest screen is pushed and whose frame the resume waits for.
    AdminEventStart(AdminConsoleState& state, QWidget* console, QObject* parent = nullptr);

    // Completes when the guest screen has closed and the console reloaded. A failure to open the
    // guest screen passes on, with the pumps restored and the recorded event kept.
    QCoro::Task<> startEvent();
    // Acts on the first call only: starts the recorded event when it is the open one, else
    // forgets it.
    QCoro::Task<> maybeAutoResumeEvent(storage::BoothAdminSnapshot snapshot);

  private:
    bool consoleShown() const;
    void restorePumps();

    AdminConsoleState& state_;
    QPointer<QWidget> console_;
    bool autoResumeChecked_ = false;
};

} // namespace mivo::admin
