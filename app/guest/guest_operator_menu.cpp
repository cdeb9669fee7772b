// The operator menu, the technical pause and the way to the admin console.
#include "app/guest/guest_operator_menu.h"

#include "app/admin/admin_service_screen.h"
#include "app/devices/booth_log.h"
#include "app/devices/handled_error_reporter.h"
#include "app/guest/admin_pin_lockout.h"
#include "app/guest/guest_booth_phase.h"
#include "app/guest/guest_booth_screen.h"
#include "app/guest/guest_booth_screen_state.h"
#include "app/guest/guest_camera.h"
#include "app/guest/guest_capture_sequence.h"
#include "app/guest/guest_countdown.h"
#include "app/guest/guest_failure_texts.h"
#include "app/guest/guest_filter_choice.h"
#include "app/guest/guest_flow_reports.h"
#include "app/guest/guest_printer_watch.h"
#include "app/guest/operator_menu_dialog.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/booth_locale_scope.h"
#include "app/shell/navigator.h"
#include "app/shell/pin_pad_dialog.h"
#include "app/storage/event_store.h"
#include "app/storage/gallery_store.h"
#include "app/storage/prompt_library_store.h"
#include "app/storage/session_photo_store.h"
#include "app/storage/settings_store.h"

#include <stdexcept>

namespace mivo::guest {

namespace {

// Turns a plain callback into the task that the console's sign-out returns. The function is taken
// by value, so the coroutine holds its own copy, and a throw from it reaches whoever awaits the
// task.
QCoro::Task<> signOutOf(std::function<void()> signOut) {
    signOut();
    co_return;
}

} // namespace

GuestOperatorMenu::GuestOperatorMenu(GuestBoothScreenState& state,
                                     const GuestBoothScreenEnvironment& environment)
    : state_(state), environment_(environment) {}

// Asks the state anew on each call, while the alive tickets below are taken before a wait. Callers
// that hold a ticket test it first, because this call reads state_, which may be gone by then.
bool GuestOperatorMenu::shown() const {
    return state_.lifetime().isCurrent();
}

// A lockout given by the environment wins over the shared instance. Neither belongs to this class,
// so the count of wrong PINs goes on when the screen is closed and opened again.
AdminPinLockout& GuestOperatorMenu::pinLockout() const {
    return environment_.adminPinLockout ? *environment_.adminPinLockout
                                        : AdminPinLockout::instance();
}

QCoro::Task<> GuestOperatorMenu::openOperatorMenu() {
    // Taken before the first wait, so that the checks after each wait can tell whether this screen
    // is still the one that was asked.
    const support::TaskTicket alive = state_.lifetime();
    std::optional<storage::BoothAdminSnapshot> snapshot = state_.adminSnapshot();
    if (!snapshot) {
        auto loading = state_.loadAdminSnapshot();
        snapshot = co_await loading;
    }
    // A snapshot that could not be had ends the attempt here: without it nobody knows whether a
    // PIN is needed, so no menu is shown.
    if (!snapshot || !alive || !shown()) {
        co_return;
    }
    if (snapshot->settings.pinEnabled) {
        auto asking = requestAdminPin();
        const bool granted = co_await asking;
        if (!granted || !alive || !shown()) {
            co_return;
        }
    }
    // Read after the PIN wait, so the menu offers what fits the phase now, not the phase at the
    // time of the button press.
    const OperatorMenuOffer offer{
        .inPause = state_.phase() == GuestBoothPhase::technicalPause,
        .pausePossible = state_.phase() == GuestBoothPhase::start && !state_.busy(),
    };
    // The menu gets the notifier, not a copied status, so a poll that is answered while it is open
    // can still change its printer line.
    auto showing = showOperatorMenu(state_.view(), offer, &state_.printerWatch().statusNotifier(),
                                    state_.strings(), environment_.tour);
    const std::optional<OperatorAction> action = co_await showing;
    if (!alive || !shown()) {
        co_return;
    }
    // Dismissed without a choice: a low-media warning that came up behind the menu gets its turn
    // now.
    if (!action) {
        state_.scheduleLowPrintWarning();
        co_return;
    }
    // The phase may have moved on while the menu was open, so the pause and the resume each check
    // it again themselves.
    switch (*action) {
    case OperatorAction::startTechnicalPause: {
        auto pausing = startTechnicalPause();
        co_await pausing;
        break;
    }
    case OperatorAction::resumePhotography: {
        auto resuming = resumePhotography();
        co_await resuming;
        break;
    }
    case OperatorAction::openAdmin: {
        auto leaving = openAdmin();
        co_await leaving;
        break;
    }
    }
}

// Ends in one of four ways: no PIN given, locked, right or wrong. Only the last two touch the
// lockout's count, and only locked and wrong show a message.
QCoro::Task<bool> GuestOperatorMenu::requestAdminPin() {
    const support::TaskTicket alive = state_.lifetime();
    // Held here: the screen may be gone when the pad closes.
    storage::SettingsStore& repository = environment_.settingsStore;
    AdminPinLockout& lockout = pinLockout();
    const std::shared_ptr<const support::Clock> clock = state_.sharedClock();
    const l10n::AppLocalizations& strings = state_.strings();
    auto asking = shell::showPinPad(state_.view(), strings.guestAdminPinTitle(), strings);
    const std::optional<QString> pin = co_await asking;
    // Closing the pad or confirming it empty is not an attempt, so it does not count as a wrong
    // PIN.
    if (!pin || pin->isEmpty()) {
        co_return false;
    }
    // Judged by the time at which the pad closes, before the PIN is checked. A try during the
    // lockout is not recorded, so it does not make the lockout longer.
    if (lockout.locked(clock->now())) {
        if (alive && shown()) {
            state_.showSnackBar(state_.strings().authErrorTooManyAttempts());
        }
        co_return false;
    }
    // A throw from the store leaves the coroutine here, before either record call, so a failed
    // check counts neither as right nor as wrong.
    const bool granted = repository.verifyAdminPin(*pin);
    if (granted) {
        lockout.recordRight();
        co_return true;
    }
    // Counted even when the screen has gone meanwhile; only the message needs a screen.
    lockout.recordWrong(clock->now());
    if (alive && shown()) {
        state_.showSnackBar(state_.strings().guestAdminPinWrong());
    }
    co_return false;
}

// The pump stops first, or it could fetch a new frame after the held one is cleared. The status is
// handed on unchanged; only the phase differs.
void GuestOperatorMenu::enterPause() {
    state_.camera().stopPreviewPump();
    const GuestBoothScreenState::ChangeBatch change(state_);
    state_.clearPreviewFrame();
    state_.setPhase(GuestBoothPhase::technicalPause, state_.status());
}

QCoro::Task<> GuestOperatorMenu::startTechnicalPause() {
    if (state_.phase() != GuestBoothPhase::start || state_.busy()) {
        co_return;
    }
    const support::TaskTicket alive = state_.lifetime();
    // The flag is stored before the view changes: a store that fails leaves the phase alone, and a
    // screen that closes during the wait still leaves the pause stored for the next one.
    auto persisting = persistTechnicalPause(true);
    const bool stored = co_await persisting;
    if (!stored || !alive || !shown()) {
        co_return;
    }
    // Timers left over from an earlier result must not fire into the pause.
    state_.cancelResultTimers();
    // The camera's live view itself keeps running: only the screen stops fetching it.
    enterPause();
}

QCoro::Task<> GuestOperatorMenu::resumePhotography() {
    if (state_.phase() != GuestBoothPhase::technicalPause) {
        co_return;
    }
    const support::TaskTicket alive = state_.lifetime();
    auto persisting = persistTechnicalPause(false);
    const bool stored = co_await persisting;
    if (!stored || !alive) {
        co_return;
    }
    // The result is not looked at: the store has already accepted the end of the pause, so the
    // screen goes on to the start even if no snapshot comes.
    auto loading = state_.loadAdminSnapshot();
    co_await loading;
    if (!alive || !shown()) {
        co_return;
    }
    state_.setPhase(GuestBoothPhase::start, guestStatus(state_.strings().guestPreparingHardware(),
                                                        GuestStatusTone::neutral));
    state_.camera().warmBackgroundProcessorIfNeeded();
    (void)state_.camera().prepareHardware(); // runs on by itself
    // Needed here because openOperatorMenu schedules the warning only for a menu closed without a
    // choice.
    state_.scheduleLowPrintWarning();
}

QCoro::Task<bool> GuestOperatorMenu::persistTechnicalPause(bool active) {
    const support::TaskTicket alive = state_.lifetime();
    bool stored = false;
    // A pointer to a text getter of AppLocalizations. It is set in the catch block, and it is
    // called only when stored is false, which means that block has run.
    shell::MessageKey failure = nullptr;
    try {
        environment_.settingsStore.updateTechnicalPauseActive(active);
        stored = true;
    } catch (...) {
        // Called inside the catch block, while the exception is still the current one. The quoted
        // context ends up in the handled-error log.
        failure = guestFailureKey(GuestFailingStep::technicalPause,
                                  QStringLiteral("technical pause persistence"));
    }
    if (!stored && alive && shown()) {
        state_.showSnackBar((state_.strings().*failure)());
    }
    // Tells only what the store did; callers check for themselves whether the screen is still
    // there.
    co_return stored;
}

// Runs in two parts: first the session and the screen's own activity are stopped, then the way
// leads back to the console below or into a new one. In the second case the coroutine waits until
// that console closes and then sets the screen going again.
QCoro::Task<> GuestOperatorMenu::openAdmin() {
    if (!shown()) {
        co_return;
    }
    const support::TaskTicket alive = state_.lifetime();
    // Before any wait: every result of the running session that arrives from now on is dropped.
    state_.abandonSession();
    state_.abandonPayment();
    if (!alive || !shown()) {
        co_return;
    }
    // Whatever ticks on its own is stopped, as it would otherwise run on behind the console. On
    // return only the printer polling, the preview pump and the result's inactivity timer are
    // started again, the last two only where they apply.
    state_.countdown().stopTimers();
    state_.filterChoice().endFilterChoice();
    state_.camera().stopPreviewPump();
    state_.capture().stopCaptureStagePolling();
    state_.printerWatch().stopPolling();
    state_.cancelResultTimers();
    // Abandoning the session does not move the phase, so the log names the one the operator left
    // from.
    devices::guestFlowLog(QStringLiteral("operator_open_admin cancel_session phase=%1 busy=%2")
                              .arg(guestBoothPhaseText(state_.phase()), logBool(state_.busy())));
    state_.camera().stopPreviewInBackground();

    QWidget* view = state_.view();
    shell::Navigator* navigator = view ? shell::Navigator::of(view) : nullptr;
    if (environment_.openedFromAdmin) {
        // Back to the console that opened the screen, which disposes of it.
        QWidget* route = navigator ? navigator->routeOf(view) : nullptr;
        // Pops only when this screen is the top page; otherwise pop would close some other page.
        if (route && navigator->currentPage() == route) {
            navigator->pop();
        }
        co_return;
    }
    if (!navigator) {
        throw std::runtime_error("The guest screen lies in no navigator to open the console in.");
    }
    // The pushed page's task ends when the console is popped, so the lines below run only once the
    // operator is back.
    auto closing = navigator->push(buildAdminConsole());
    co_await closing;
    if (!alive || !shown()) {
        co_return;
    }
    // Read again because the settings, the technical pause among them, may have been changed in
    // the console.
    auto loading = state_.loadAdminSnapshot();
    const std::optional<storage::BoothAdminSnapshot> snapshot = co_await loading;
    if (!alive || !shown()) {
        co_return;
    }
    state_.printerWatch().startPolling();
    // Comes before the pause is looked at, so a leftover session view is cleared away whichever
    // branch follows.
    endAbandonedSessionView();
    // A snapshot that could not be loaded counts as no pause.
    if (!snapshot || !snapshot->settings.technicalPauseActive) {
        // The result's timers were cancelled on leaving; without a new one the result would stay
        // until somebody touches it.
        if (state_.phase() == GuestBoothPhase::result) {
            state_.scheduleResultInactivity();
        }
        if (state_.hardwareSnapshot() && state_.hardwareSnapshot()->camera().previewing()) {
            state_.camera().startPreviewPump();
        }
        co_return;
    }
    // The stored pause is on, for instance because it was switched on in the console, so the
    // screen follows it.
    enterPause();
}

void GuestOperatorMenu::endAbandonedSessionView() {
    // The results of the abandoned session are dropped when they arrive, so these views would
    // wait for nothing; the result stays for its guest, and a start still under way releases
    // itself when its wait ends.
    switch (state_.phase()) {
    case GuestBoothPhase::countdownChoice:
    case GuestBoothPhase::countdown:
    case GuestBoothPhase::capturing:
    case GuestBoothPhase::captureError:
    case GuestBoothPhase::processing:
        break;
    default:
        return;
    }
    // A session that was not abandoned still gets its results and must not be cut off.
    if (!state_.sessionAborted()) {
        return;
    }
    devices::guestFlowLog(QStringLiteral("operator_back_from_admin end_abandoned_session phase=%1")
                              .arg(guestBoothPhaseText(state_.phase())));
    // Cleared before the return to the start, since a busy flag left by the abandoned step would
    // keep startTechnicalPause from running.
    state_.setBusy(false);
    state_.returnToStart();
}

QWidget* GuestOperatorMenu::buildAdminConsole() const {
    const GuestBoothScreenEnvironment& env = environment_;
    admin::AdminConsoleInputs inputs{
        .settings = env.settingsStore,
        .events = env.events,
        .promptLibrary = env.promptLibrary,
        .sessionPhotos = env.sessionPhotos,
        .galleries = env.galleries,
        .hardwareClient = env.hardware,
        .uploadClient = env.uploadClient,
        .cloudAuth = env.cloudAuth,
        .paymentController = env.paymentController,
        .displayName = env.operatorName,
        .email = env.operatorEmail,
        .initialView = admin::AdminInitialView::eventDetail,
        .guestScreenBuilder = {},
        .onSignOut = {},
    };
    // Without a sign-out the console gets neither this nor a guest screen builder; both stay
    // empty.
    if (env.onSignOut) {
        // A screen the console starts is its own, and leaves back to it.
        inputs.guestScreenBuilder = [env]() -> QWidget* {
            // The lambda owns a copy of the environment and makes another for each screen, since
            // its own is const. The flag makes that screen's openAdmin pop back instead of pushing
            // one more console.
            GuestBoothScreenEnvironment again = env;
            again.openedFromAdmin = true;
            return new GuestBoothScreen(std::move(again));
        };
        inputs.onSignOut = [signOut = env.onSignOut] { return signOutOf(signOut); };
    }
    // A console supplied by the application gets the same inputs; the default one below also takes
    // this screen's tour, timers and clock and the locale's controller.
    if (env.adminConsole) {
        return env.adminConsole(std::move(inputs));
    }
    admin::AdminServiceScreenEnvironment around;
    around.localeController = l10n::BoothLocaleScope::controllerOf(env.localeScope);
    around.tutorial = env.tour;
    around.timers = state_.timers();
    around.clock = state_.sharedClock();
    return new admin::AdminServiceScreen(std::move(inputs), std::move(around));
}

} // namespace mivo::guest
