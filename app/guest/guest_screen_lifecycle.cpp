// The guest screen's lifecycle: creation, the language change, the first load and first step,
// the admin snapshot, and disposal.
#include "app/cloud/offline_upload_sync_controller.h"
#include "app/devices/background_processor_client.h"
#include "app/devices/booth_log.h"
#include "app/devices/monitored_hardware_client.h"
#include "app/guest/guest_ai_processing.h"
#include "app/guest/guest_booth_screen_state.h"
#include "app/guest/guest_camera.h"
#include "app/guest/guest_capture_sequence.h"
#include "app/guest/guest_countdown.h"
#include "app/guest/guest_filter_choice.h"
#include "app/guest/guest_flow_reports.h"
#include "app/guest/guest_gallery.h"
#include "app/guest/guest_gallery_recent.h"
#include "app/guest/guest_operator_menu.h"
#include "app/guest/guest_outage_report.h"
#include "app/guest/guest_payment_orchestration.h"
#include "app/guest/guest_prepaid_session.h"
#include "app/guest/guest_printer_watch.h"
#include "app/guest/guest_printing.h"
#include "app/guest/guest_qr_payment.h"
#include "app/guest/guest_result_idle.h"
#include "app/guest/guest_session_finish.h"
#include "app/guest/guest_session_start.h"
#include "app/guest/guest_session_upload.h"
#include "app/guest/printer_media_warnings.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/booth_locale_controller.h"
#include "app/l10n/booth_locale_scope.h"
#include "app/l10n/localizations.h"
#include "app/payments/payment_controller.h"
#include "app/storage/event_store.h"
#include "app/storage/session_code_store.h"
#include "app/storage/session_photo_store.h"
#include "app/storage/settings_store.h"
#include "app/support/timer_factory.h"
#include "app/tutorial/tutorial_controller.h"

namespace mivo::guest {

// Builds the guest screen's state from its steps, runs the first load and shuts everything down
// again. The constructor creates the steps and connects them to the payment and locale signals;
// start() then sets off a coroutine that loads the admin snapshot, restores prepaid work, applies
// the event's language and ends in either camera preparation or the technical pause. Coroutines
// take a ticket from lifetime_ and test it after they resume, because dispose() may have run in
// the meantime. A second guard does the same for a single session and is replaced when a new one
// opens.
GuestBoothSettings GuestBoothSettings::fromBuild() {
    QString functions = QStringLiteral(MIVO_CLOUD_FUNCTIONS_URL);
    // All trailing slashes go, because the paths below bring their own: "host/api//" becomes
    // "host/api", and the upload endpoint "host/api/uploadBoothPhoto".
    while (functions.endsWith(QLatin1Char('/'))) {
        functions.chop(1);
    }
    return GuestBoothSettings{
        .publicSiteUrl = QStringLiteral(MIVO_PUBLIC_SITE_URL),
        .uploadEndpoint = functions + QStringLiteral("/uploadBoothPhoto"),
        .guestPaymentEndpoint = functions + QStringLiteral("/guestPayment"),
    };
}

// The environment is moved into env_ first and the other initialisers read it from there, so env_
// must stay declared before timers_ and clock_ in the class: members are initialised in
// declaration order. Timers and clock fall back to the real ones when the environment brings none.
GuestBoothScreenState::GuestBoothScreenState(GuestBoothScreenEnvironment environment,
                                             QObject* parent)
    : QObject(parent), env_(std::move(environment)),
      timers_(env_.timers ? env_.timers : std::make_shared<support::QtTimerFactory>()),
      clock_(env_.clock ? env_.clock : std::make_shared<support::SystemClock>()), lifetime_(this),
      sessionGuard_(std::make_unique<support::TaskGuard>(this)) {
    // Each step gets the services it works with; the state is the one way it changes the screen.
    tutorial::TutorialController& tour = env_.tour ? *env_.tour : tutorial::boothTutorial();
    // Captures the address of env_, not a copy, so the function must not be called after this
    // state is gone. Each call asks for a new client.
    const auto paymentClient = [environment = &env_] {
        return newGuestPaymentClient(*environment);
    };
    const GuestCamera::Services camera{env_.hardware, env_.backgroundProcessor, tour};
    camera_ = std::make_unique<GuestCamera>(*this, camera);
    operatorMenu_ = std::make_unique<GuestOperatorMenu>(*this, env_);
    sessionStart_ = std::make_unique<GuestSessionStart>(
        *this, GuestSessionStart::Services{env_.events, env_.promptLibrary, env_.sessionCodes,
                                           env_.sessionPhotos, env_.hardware,
                                           env_.paymentController, tour});
    countdown_ = std::make_unique<GuestCountdown>(*this);
    capture_ = std::make_unique<GuestCaptureSequence>(*this, camera);
    finish_ = std::make_unique<GuestSessionFinish>(
        *this, GuestSessionFinish::Services{env_.events, env_.sessionPhotos, env_.hardware,
                                            env_.cloudAuth, env_.settings, tour});
    printer_ = std::make_unique<GuestPrinting>(*this, env_.hardware);
    upload_ = std::make_unique<GuestSessionUpload>(
        *this, GuestSessionUpload::Services{env_.sessionPhotos, env_.promptLibrary,
                                            env_.uploadClient, env_.cloudAuth, env_.settings});
    ai_ = std::make_unique<GuestAiProcessing>(
        *this, GuestAiProcessing::Services{env_.hardware, env_.uploadClient, env_.cloudAuth,
                                           env_.promptLibrary, env_.settings.publicSiteUrl, tour});
    resultIdle_ = std::make_unique<GuestResultIdle>(*this, timers_, tour);
    filters_ = std::make_unique<GuestFilterChoice>(*this, env_.hardware);
    qrPayment_ = std::make_unique<GuestQrPayment>(
        *this, GuestQrPayment::Services{env_.events, env_.paymentController, env_.prepaidStore,
                                        paymentClient});
    outageReport_ = std::make_unique<GuestOutageReport>(
        *this, GuestOutageReport::Services{env_.settingsStore, paymentClient, timers_});
    gallery_ = std::make_unique<GuestGallery>(
        *this, GuestGallery::Services{env_.events, env_.galleries, env_.hardware, timers_});
    recent_ = std::make_unique<GuestRecentPhotos>(*this, env_.galleries);
    payments_ = std::make_unique<GuestPaymentOrchestration>(
        *this, GuestPaymentOrchestration::Services{env_.paymentController, env_.sessionCodes,
                                                   env_.settings.uploadEndpoint});
    prepaid_ = std::make_unique<GuestPrepaidSession>(
        *this,
        GuestPrepaidSession::Services{env_.paymentController, env_.prepaidStore, paymentClient});
    // The texts first: the upload queue may report at once.
    dependenciesChanged();
    // Either the environment's object or the shared instance; the pointer does not own it. It has
    // to be set before the printer watch, which is built on it.
    printerMediaWarnings_ =
        env_.printerMediaWarnings ? env_.printerMediaWarnings : &PrinterMediaWarnings::instance();
    printerWatch_ =
        std::make_unique<GuestPrinterWatch>(*this, env_.hardware, timers_, *printerMediaWarnings_);
    // Exists only when the environment has no sign-out handler; otherwise offlineUploads_ stays
    // null, which is why dispose() tests it.
    if (!env_.onSignOut) {
        offlineUploads_ = std::make_unique<cloud::OfflineUploadSyncController>(
            [this](const cloud::OfflineUploadSyncSnapshot& snapshot) {
                offlineUploadsChanged(snapshot.pendingCount);
            },
            env_.sessionPhotos, env_.uploadClient, env_.cloudAuth, timers_);
        offlineUploads_->start();
    }
    // The connections are kept so that dispose() can cut them at once, without waiting for the
    // QObject to be destroyed.
    paymentConnection_ = connect(&env_.paymentController, &payments::PaymentController::changed,
                                 this, &GuestBoothScreenState::paymentChanged);
    if (env_.localeScope) {
        localeConnection_ = connect(env_.localeScope, &l10n::BoothLocaleScope::localeChanged, this,
                                    &GuestBoothScreenState::dependenciesChanged);
    }
}

// The destructor's body runs before the members are destroyed, so dispose() still finds every step
// alive.
GuestBoothScreenState::~GuestBoothScreenState() {
    dispose();
}

void GuestBoothScreenState::start() {
    if (started_ || disposed()) {
        return;
    }
    // Set before the coroutine is called, since that runs within this call up to its first
    // suspension and may notify listeners: one that calls start() again from there finds the flow
    // already started.
    started_ = true;
    (void)initializeGuestFlow(); // runs on by itself
    // Polling begins without waiting for the snapshot, which may still be loading.
    startPrinterStatusPolling();
}

void GuestBoothScreenState::dependenciesChanged() {
    strings_ = env_.localeScope ? &env_.localeScope->localizations() : &l10n::boothLocalizations();
    // Only the opening status is translated anew. The comparison uses the previous initialStatus_,
    // so it must come before the assignment below; a status set by a step in the meantime differs
    // from it and is left alone.
    if (!status_ || status_ == initialStatus_) {
        initialStatus_ = guestStatus(strings_->guestPreparingHardware(), GuestStatusTone::neutral);
        status_ = initialStatus_;
    }
    notifyChanged();
}

void GuestBoothScreenState::offlineUploadsChanged(int pendingCount) {
    // The first report with something pending sets the message, and a message already there is
    // kept. With 3 uploads pending and then 2, only the first report changes the screen.
    if (disposed() || pendingCount <= 0 || downloadMessage_) {
        return;
    }
    downloadMessage_ = upload_->offlineUploadMessage();
    notifyChanged();
}

QCoro::Task<> GuestBoothScreenState::initializeGuestFlow() {
    const support::TaskTicket alive = lifetime();
    auto loading = loadAdminSnapshot();
    const std::optional<storage::BoothAdminSnapshot> snapshot = co_await loading;
    // The screen may have been disposed while the load was suspended; from here on camera_ and the
    // phase must not be touched then.
    if (!alive) {
        co_return;
    }
    // A failed load gives no snapshot and still prepares the hardware, so the booth can come up on
    // what it has. Only a loaded snapshot with the pause active skips the preparation.
    if (!snapshot || !snapshot->settings.technicalPauseActive) {
        camera_->warmBackgroundProcessorIfNeeded();
        (void)camera_->prepareHardware(); // runs on by itself
        co_return;
    }
    // Passes the current status on, so entering the pause changes the phase but not the message.
    setPhase(GuestBoothPhase::technicalPause, status_);
}

// Turns any exception into a report and an empty result, so callers need no try block of their
// own. Empty does not mean that nothing was applied: if the restore throws, adminSnapshot_ and
// snapshotLoaded_ are already set.
QCoro::Task<std::optional<storage::BoothAdminSnapshot>> GuestBoothScreenState::loadAdminSnapshot() {
    try {
        auto loading = loadAndApplySnapshot();
        std::optional<storage::BoothAdminSnapshot> snapshot = co_await loading;
        co_return snapshot;
    } catch (...) {
        reportGuestFailure(QStringLiteral("guest booth configuration refresh"),
                           QStringLiteral("admin_snapshot refresh_failed"));
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<storage::BoothAdminSnapshot>>
GuestBoothScreenState::loadAndApplySnapshot() {
    const support::TaskTicket alive = lifetime();
    storage::BoothAdminSnapshot snapshot = env_.events.loadAdminSnapshot();
    std::optional<storage::SessionCodeStatus> codes;
    // Codes belong to an event, so without a current one codes stays empty and sessionCodesActive_
    // becomes false below.
    if (snapshot.currentEvent) {
        codes = env_.sessionCodes.status(snapshot.currentEvent->id);
    }
    if (!alive) {
        co_return snapshot;
    }
    adminSnapshot_ = snapshot;
    // Both switches must be on: codes enabled for the booth but not for the event leave them
    // inactive.
    sessionCodesActive_ = codes && codes->globalEnabled && codes->eventEnabled;
    snapshotLoaded_ = true;
    // Announced before the restore, which may suspend, so that listeners see the loaded settings
    // without waiting for it.
    notifyChanged();

    auto restoring = restorePrepaid(snapshot);
    co_await restoring;
    // A disposed screen gets no outage report, print warning or language change, but the caller
    // still receives the snapshot and checks its own ticket.
    if (!alive) {
        co_return snapshot;
    }
    reportPaymentOutage();
    scheduleLowPrintWarning();
    applyEventLanguage(snapshot);
    co_return snapshot;
}

void GuestBoothScreenState::applyEventLanguage(const storage::BoothAdminSnapshot& snapshot) {
    l10n::BoothLocaleController* controller =
        l10n::BoothLocaleScope::controllerOf(env_.localeScope);
    // Without a controller there is no language to switch, and the texts stay as
    // dependenciesChanged() chose them.
    if (!controller) {
        return;
    }
    // The event's language wins, and the booth's own applies only when no event is selected.
    // strings_ is not touched here; it follows when the scope signals localeChanged.
    controller->applyEventLanguage(snapshot.currentEvent ? snapshot.currentEvent->language
                                                         : snapshot.settings.boothLanguage);
}

// Runs once, whether called directly or by the destructor; the check at the top makes a later call
// do nothing.
void GuestBoothScreenState::dispose() {
    if (disposed()) {
        return;
    }
    // Every step's ticket is stale from here on, taken before or after.
    lifetime_.close();
    // Cut before the steps are stopped, so that a payment or locale signal raised by the shutdown
    // does not call back into this state.
    QObject::disconnect(paymentConnection_);
    QObject::disconnect(localeConnection_);
    outageReport_->dispose();
    // The session guard closed here stays closed, because openSession() refuses to replace it on a
    // disposed screen.
    abandonSession();
    abandonPayment();
    printerWatch_->stopPolling();
    camera_->stopPreviewPump();
    countdown_->stopTimers();
    capture_->stop();
    resultIdle_->dispose();
    gallery_->cancelInactivity();
    if (offlineUploads_) {
        offlineUploads_->dispose();
    }
    ai_->dispose();
    camera_->stopPreviewInBackground();
}

// The payment steps, as the lifecycle reaches them.

QCoro::Task<> GuestBoothScreenState::restorePrepaid(const storage::BoothAdminSnapshot& snapshot) {
    // The snapshot comes by reference and has to outlive the wait. loadAndApplySnapshot() keeps it
    // as a local of its own coroutine and awaits this task, which satisfies that; a caller that
    // let the task run on by itself would not.
    auto restoring = prepaid_->restorePrepaid(snapshot);
    co_await restoring;
}

void GuestBoothScreenState::abandonSession() {
    // The closed guard is kept until openSession() replaces it, so sessionGuard_ is never null in
    // between.
    sessionGuard_->close();
}

void GuestBoothScreenState::openSession() {
    // A guard that is still open is left in place, so a repeated call does not cut off the running
    // session. A closed one is replaced by a new guard, not reopened, which keeps the old
    // session's work apart from the new one.
    if (sessionGuard_->isClosed() && !disposed()) {
        sessionGuard_ = std::make_unique<support::TaskGuard>(this);
    }
}

void GuestBoothScreenState::reportPaymentOutage() {
    outageReport_->evaluate();
}

} // namespace mivo::guest
