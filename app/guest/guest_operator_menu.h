#pragma once

#include <QCoro/QCoroTask>

class QWidget;

namespace mivo::guest {

class AdminPinLockout;
class GuestBoothScreenState;
struct GuestBoothScreenEnvironment;

// The booth attendant's way in and out of the guest screen: the operator menu behind the
// settings button (behind the admin PIN when one is set), the technical pause, which it starts
// and ends and keeps in the store so that a restart comes back in it, and the way to the admin
// console, which abandons the running session. Owned by the state; every step that waited checks
// that the screen is still shown before it touches anything.
class GuestOperatorMenu {
  public:
    // environment: the screen's services, every one of which the admin console it opens is made
    // of (the store areas, the devices, the sign-in, the tour, the PIN lockout).
    GuestOperatorMenu(GuestBoothScreenState& state, const GuestBoothScreenEnvironment& environment);
    GuestOperatorMenu(const GuestOperatorMenu&) = delete;
    GuestOperatorMenu& operator=(const GuestOperatorMenu&) = delete;

    // The settings button: the snapshot, the PIN, the menu and the chosen action.
    QCoro::Task<> openOperatorMenu();
    // The PIN pad, then the PIN checked; true when access is granted. Refuses silently an empty
    // PIN or a cancelled pad, refuses unchecked during the lockout after wrong PINs. A store
    // that cannot check passes its failure on.
    QCoro::Task<bool> requestAdminPin();
    // Only at the start with no session step running.
    QCoro::Task<> startTechnicalPause();
    // Only in the technical pause.
    QCoro::Task<> resumePhotography();
    // Stores the pause flag; false (reported, with a message) when the store cannot.
    QCoro::Task<bool> persistTechnicalPause(bool active);
    // Abandons the session and goes to the admin console: back to the one that opened the
    // screen, or a console of its own from which the screen continues.
    QCoro::Task<> openAdmin();

    AdminPinLockout& pinLockout() const;

  private:
    bool shown() const;
    // The pause view with the preview pump stopped and no frame held.
    void enterPause();
    // Back from the console: a session view whose session was abandoned there ends at the start.
    void endAbandonedSessionView();
    QWidget* buildAdminConsole() const;

    GuestBoothScreenState& state_;
    const GuestBoothScreenEnvironment& environment_;
};

} // namespace mivo::guest
