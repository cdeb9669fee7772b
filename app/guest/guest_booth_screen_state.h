#pragma once

#include "app/design/named_print_layout.h"
#include "app/design/print_layout_set.h"
#include "app/design/screen_design_config.h"
#include "app/devices/hardware_records.h"
#include "app/guest/ai_processing_stage.h"
#include "app/guest/guest_booth_phase.h"
#include "app/guest/guest_booth_screen_environment.h"
#include "app/guest/guest_charge_state.h"
#include "app/guest/guest_charges.h"
#include "app/guest/guest_result_view.h"
#include "app/guest/guest_screen_composition.h"
#include "app/payments/payment_config.h"
#include "app/payments/prepaid_qr_session.h"
#include "app/storage/booth_admin_snapshot.h"
#include "app/storage/gallery_records.h"
#include "app/storage/layout_capture_plan.h"
#include "app/storage/prompt_library_entry.h"
#include "app/support/clock.h"
#include "app/support/task_guard.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <map>
#include <optional>

class QWidget;

namespace mivo::cloud {
class OfflineUploadSyncController;
}
namespace mivo::l10n {
class AppLocalizations;
}
namespace mivo::support {
class TimerFactory;
}
namespace mivo::tutorial {
class TutorialController;
}

namespace mivo::guest {

class GuestAiProcessing;
class GuestCamera;
class GuestOperatorMenu;
class GuestCaptureSequence;
class GuestPaymentOrchestration;
class GuestCountdown;
class GuestFilterChoice;
class GuestGallery;
class GuestOutageReport;
class GuestPrinterWatch;
class GuestPrinting;
class GuestPrepaidSession;
class GuestQrPayment;
class GuestRecentPhotos;
class GuestResultIdle;
class GuestSessionFinish;
class GuestSessionStart;
class GuestSessionUpload;

// A photo of the recent strip opened on the result: its gallery record (with its layout and
// download data) and the file's bytes.
struct SelectedRecentPhoto {
    storage::GalleryPhotoRecord record;
    devices::CapturedPhoto photo;
};

// What one guest session holds from its start until the screen returns to start. The steps of
// the session (start, capture, finish) add their fields here, so that the start's reset is one
// assignment and nothing of an earlier guest survives into the next.
struct GuestSessionData {
    std::optional<design::NamedPrintLayout> namedLayout;
    std::optional<design::PrintLayout> layout;
    QList<storage::PromptLibraryEntry> prompts;
    std::optional<QString> selectedPromptId;
    bool promptChosen = false;
    std::optional<storage::LayoutCapturePlan> capturePlan;
    int currentPhotoIndex = 0;
    // The photos taken so far, by photo number.
    std::map<std::int64_t, devices::CapturedPhoto> capturedPhotos;
    // Automatic retries of the slot being shot (the camera recovery counts its own).
    int missingDownloadRetries = 0;
    int refusedCaptureRetries = 0;
    // The AI step of the result: set at the last photo of a session that needs AI.
    bool aiProcessing = false;
    AiProcessingStage aiStage = AiProcessingStage::preparing;
    // The finish's: the stored record of the session, its download code and the code's page
    // (the address the result shows), the latest package, and the upload state.
    std::optional<storage::CapturedPhotoRecord> resultRecord;
    std::optional<QString> downloadCode;
    std::optional<QString> downloadUrl;
    std::optional<QString> packagePath;
    bool uploading = false;
    // The last print from the result failed.
    bool printFailed = false;
    // The recent photo the guest opened on the result, whose download the result offers then.
    std::optional<SelectedRecentPhoto> selectedRecentPhoto;
};

// The guest screen's state: every field and every decision of the screen that guests use while an
// event runs. It moves one guest session at a time through the phases; the views are rebuilt from
// it on every changed() and only call its intent methods.
//
// The state owns the steps of a session (camera readiness, the printer watch, the session start
// and countdown, the capture, the finish, printing, uploads, the result's idle return, payments
// and the operator menu), each a class of its own that gets in its constructor the state and the
// services it works with (its store areas, devices and clients, the tour; the state's constructor
// hands them out of the environment, and no step reads the environment) and changes the state
// only through the writers below (setPhase, setStatus, setBusy, updateSession,
// updateCharge and the few setters beside them), each of which rebuilds the view once; a
// ChangeBatch makes several of them one rebuild. The state's own code lies in
// guest_booth_screen_state.cpp (getters and writers), guest_screen_lifecycle.cpp (creation,
// language change, snapshot load, disposal) and one file for each part of the screen the steps
// reach through it (guest_return_to_start.cpp, guest_result_rules.cpp, guest_gallery_entry.cpp,
// guest_operator_entry.cpp, guest_printer_alerts.cpp).
//
// Late results: every asynchronous step takes a ticket of lifetime() when it starts and, after
// each co_await, returns unless the ticket still holds (isSessionResultCurrent for a session's
// results, sessionLifetime() for a step the abandoned session must stop), so a result that
// arrives after the screen closed, the operator left or the session was abandoned changes
// nothing. dispose() closes the guard: no ticket counts after it, taken before or after.
class GuestBoothScreenState : public QObject {
    Q_OBJECT

  public:
    static constexpr std::chrono::seconds kFreshFrame{3};

    explicit GuestBoothScreenState(GuestBoothScreenEnvironment environment,
                                   QObject* parent = nullptr);
    ~GuestBoothScreenState() override;

    const GuestBoothScreenEnvironment& environment() const { return env_; }
    bool cloudEnabled() const { return env_.cloudAuth != nullptr; }

    // Lifecycle. start: the first load and the first step, after the owner has connected to
    // changed(). dependenciesChanged: the locale changed (also run once by the constructor).
    // dispose: the screen closes; idempotent, also run by the destructor.
    void start();
    void dependenciesChanged();
    void dispose();
    bool disposed() const { return lifetime_.isClosed(); }

    // Loads and applies the admin snapshot; none when the load failed (the one in use stays).
    QCoro::Task<std::optional<storage::BoothAdminSnapshot>> loadAdminSnapshot();

    // The view paints through this widget; afterNextFrame completes once it has painted anew
    // (false when it cannot: no view, hidden, or gone meanwhile). runAfterNextFrame runs the
    // callback then, unless the frame cannot come or the screen has closed meanwhile.
    void setView(QWidget* view);
    QWidget* view() const;
    QCoro::Task<bool> afterNextFrame();
    void runAfterNextFrame(std::function<void()> callback);

    // The screen's texts, in the event's language once the screen shows.
    const l10n::AppLocalizations& strings() const { return *strings_; }
    // The locale prices are written in: the locale scope's, Czech without one.
    QString locale() const;
    const support::Clock& clock() const { return *clock_; }
    // The timer factory and the clock, for the steps that hold on to them across their waits.
    const std::shared_ptr<support::TimerFactory>& timers() const { return timers_; }
    const std::shared_ptr<const support::Clock>& sharedClock() const { return clock_; }

    // State.
    GuestBoothPhase phase() const { return phase_; }
    const GuestStatusValue& status() const { return status_; }
    const std::optional<storage::BoothAdminSnapshot>& adminSnapshot() const {
        return adminSnapshot_;
    }
    bool snapshotLoaded() const { return snapshotLoaded_; }
    bool sessionCodesActive() const { return sessionCodesActive_; }
    const std::optional<devices::HardwareSnapshot>& hardwareSnapshot() const {
        return hardwareSnapshot_;
    }
    const std::optional<devices::CameraPreviewFrame>& previewFrame() const { return previewFrame_; }
    support::Clock::TimePoint previewFrameAt() const { return previewFrameAt_; }
    bool busy() const { return busy_; }
    // A session abandoned while its capture, finish or print still ran: Start waits for it.
    bool abortedWorkRunning() const { return abortedWorkRunning_; }
    // The running session was abandoned (the operator's console, a lost payment, the screen's
    // disposal); the next start opens a new one.
    bool sessionAborted() const { return sessionGuard_->isClosed(); }
    const std::optional<QString>& selectedLayoutId() const { return selectedLayoutId_; }
    const GuestSessionData& session() const { return session_; }
    // For tests that set a session up directly; the steps write it through updateSession.
    GuestSessionData& sessionData() { return session_; }
    const GuestChargeState& charge() const { return charge_; }
    // For tests that set a charge up directly; the steps write it through updateCharge.
    GuestChargeState& chargeData() { return charge_; }
    // The running session's layout has AI photo slots among its required ones and the booth is
    // signed in.
    bool sessionNeedsAi() const;
    static bool layoutNeedsAi(const design::PrintLayout& layout, bool cloudEnabled);
    const std::optional<QString>& downloadMessage() const { return downloadMessage_; }
    support::TaskTicket lifetime() const { return lifetime_.current(); }
    // A ticket of the running session: stale once the session is abandoned or the screen closes,
    // and stale from the start when taken while the session stands abandoned.
    support::TaskTicket sessionLifetime() const { return sessionGuard_->current(); }
    bool isSessionResultCurrent(const support::TaskTicket& ticket,
                                const std::optional<QString>& planSessionId) const;

    // Getters the views are built from.
    design::ScreenDesignConfig screenDesign() const;
    design::PrintLayoutSet layoutSet() const;
    design::NamedPrintLayout selectedNamedLayout() const;
    std::optional<double> capturePreviewAspectRatio() const;
    std::optional<QString> selectedAiStyleName() const;
    // A frame arrived within the last three seconds.
    bool previewReady() const;
    GuestStatusTone displayedStatusTone() const;
    bool showStatusBar() const;
    // The status line's text, "Preparing booth..." without a status.
    QString statusText() const;

    // The charge of a session started now, and what the screen lays over its phase view.
    GuestChargeFacts chargeFacts() const;
    GuestPhaseView phaseView() const;
    GuestScreenLayers layers() const;
    bool startEnabled() const;
    // The price on the start button: the terminal price in card-terminal payment mode.
    std::optional<std::int64_t> startPriceMinor() const;
    // The price under each layout tile, in QR checkout mode.
    bool showsLayoutPrices() const;
    std::optional<std::int64_t> guestPriceFor(const design::NamedPrintLayout& layout) const;
    // The start view offers the gallery (not while a terminal charges, nor with session codes,
    // nor in a QR-charged event, whose gallery would print the unpaid photos free).
    bool offersGallery() const;

    // Intents of the start view.
    void onSelectLayout(const QString& id);
    // The start button (and, with guestAlreadyAgreed, the paid prepayment's start).
    void beginSession(bool guestAlreadyAgreed = false);
    // The tour hears of a start without a camera.
    void onStartBlocked();
    // The gallery button: the event's photos, with their preview and print.
    void openGuestGallery();
    GuestGallery& gallery() { return *gallery_; }
    const GuestGallery& gallery() const { return *gallery_; }
    // The result's strip of the event's recent photos, and the one opened from it.
    GuestRecentPhotos& recentPhotos() { return *recent_; }
    const GuestRecentPhotos& recentPhotos() const { return *recent_; }
    void selectRecentPhoto(const storage::GalleryPhotoRecord& record);
    // The settings button: the operator menu (behind the admin PIN when one is set).
    void openOperatorMenu();
    // The session start: the AI style choice, the countdown choice, the countdown.
    void onSelectPrompt(const QString& id);
    void continueAfterPromptChoice();
    void chooseCountdown(int seconds);
    void startAfterCountdownChoice();
    void cancelCountdown();
    // The capture-failure card's buttons.
    void retryFailedCapture();
    void cancelFailedCaptureSession();
    // Back to the start phase after a session (done, cancelled, idle).
    void returnToStart();

    // Whether a session can start now.
    bool canStart() const;
    GuestSessionStart& sessionStart() { return *sessionStart_; }
    const GuestSessionStart& sessionStart() const { return *sessionStart_; }
    GuestCountdown& countdown() { return *countdown_; }
    const GuestCountdown& countdown() const { return *countdown_; }
    GuestCaptureSequence& capture() { return *capture_; }
    const GuestCaptureSequence& capture() const { return *capture_; }
    // The printer watch: the status poll, the printer alert and the low-media warning.
    GuestPrinterWatch& printerWatch() const { return *printerWatch_; }
    // The printer alert's text, none while the printer is fine.
    std::optional<QString> printerAlert() const;
    // A low-media warning waits for a guest's acknowledgement.
    bool pendingLowPrintWarning() const;

    // The newest live-preview frame, arrived now (the preview pump of camera readiness delivers
    // each frame here). The first frame rebuilds the view; the next ones only repaint the
    // preview.
    void storePreviewFrame(devices::CameraPreviewFrame frame);

    // The steps change the phase, the status line and the busy flag only through these; each
    // call is one change and one rebuild. Every phase change goes through setPhase: the phase and
    // its status (or none) change together.
    void setPhase(GuestBoothPhase phase, GuestStatusValue status);
    void setStatus(GuestStatusValue status);
    // busy: a step runs, and Start and the result's actions wait for it.
    void setBusy(bool busy);
    void setBusy(bool busy, GuestStatusValue status);
    // The running step ends in this phase with its status.
    void endBusy(GuestBoothPhase phase, GuestStatusValue status);
    // The running session's data and its charge, changed in one step.
    void updateSession(const std::function<void(GuestSessionData&)>& change);
    void updateCharge(const std::function<void(GuestChargeState&)>& change);
    void setAdminSnapshot(storage::BoothAdminSnapshot snapshot);
    void setSessionCodesActive(bool active);
    void setHardwareSnapshot(devices::HardwareSnapshot snapshot);
    void setSelectedLayoutId(std::optional<QString> id);
    void setDownloadMessage(std::optional<QString> message);
    void setResultPhoto(std::optional<devices::CapturedPhoto> photo);
    void setPrinting(bool printing);
    void setAbortedWorkRunning(bool running);
    // The preview is gone (the camera stopped, the pause began).
    void clearPreviewFrame();
    // The frame shown arrived again: only its time changes, and nothing rebuilds for it.
    void notePreviewFrameAgain(support::Clock::TimePoint at);
    // Several of the changes above as one: the screen rebuilds once, when the last batch ends.
    class ChangeBatch {
      public:
        explicit ChangeBatch(GuestBoothScreenState& state);
        ~ChangeBatch();
        ChangeBatch(const ChangeBatch&) = delete;
        ChangeBatch& operator=(const ChangeBatch&) = delete;

      private:
        GuestBoothScreenState& state_;
    };

    // Camera readiness: the preview pump, the readiness wait and the camera recovery.
    GuestCamera& camera() { return *camera_; }
    const GuestCamera& camera() const { return *camera_; }

    // The operator menu, the technical pause and the way to the admin console.
    GuestOperatorMenu& operatorMenu() { return *operatorMenu_; }
    // The admin PIN pad and its check (the operator menu's, and the staff checks'); true when
    // access is granted.
    QCoro::Task<bool> requestAdminPin();
    // A short message at the bottom of the screen.
    void showSnackBar(const QString& text);

    // The finish: the capture's hand-over after the last photo of the plan (the session's
    // captured photos are in sessionData()). Its failures pass to the caller.
    QCoro::Task<> finishLayoutSession(storage::LayoutCapturePlan plan);
    GuestSessionFinish& sessionFinish() { return *finish_; }

    // The result: the photo it shows (the composed print once the session is finished) and
    // whether a print runs.
    const std::optional<devices::CapturedPhoto>& resultPhoto() const { return resultPhoto_; }
    // The photo the result shows now: the paid QR order's, else the recent photo opened, else
    // the session's.
    std::optional<devices::CapturedPhoto> shownResultPhoto() const;
    bool printing() const { return printing_; }
    // Printing: the result's print, the automatic print and a paid order's copies.
    GuestPrinting& guestPrinting() { return *printer_; }
    // Sets the status while the result shows; at any other time nothing happens.
    void setResultStatus(GuestStatusValue status);
    // The result view's values; its actions are the screen's to attach.
    ResultViewInputs resultViewInputs() const;
    // The download address of the result, and whether its link can be e-mailed.
    std::optional<QString> resultDownloadUrl() const;
    bool canSendResultEmail() const;
    // The QR payment's unit price for the session's layout (0 when none) and the largest QR order.
    std::int64_t stripePriceMinor() const;
    int orderMaximum() const;

    // Intents of the result view. resultDone: the done rule (the payment that still waits
    // keeps the guest on the result).
    void resultDone();
    void printFromResult();
    // The retake (a new session, charged again where the event charges) and any touch of the
    // guest that keeps the result from timing out.
    void retakeResult();
    void noteResultActivity();
    // The manual upload of the result (its retry button).
    void retryUpload();
    // The result's new AI attempt.
    void regenerateAi();
    // The AI step of an AI session's result and the new attempt.
    GuestAiProcessing& aiProcessing() { return *ai_; }

    // The session package and its upload, the manual retry and the e-mail.
    GuestSessionUpload& upload() { return *upload_; }
    const GuestSessionUpload& upload() const { return *upload_; }
    // The result's idle time, the still-here countdown and the way back to start.
    GuestResultIdle& resultIdle() { return *resultIdle_; }
    // The result's colour filters (their session exists while the result offers them).
    GuestFilterChoice& filterChoice() { return *filters_; }
    const GuestFilterChoice& filterChoice() const { return *filters_; }
    const GuestResultIdle& resultIdle() const { return *resultIdle_; }
    // Payments. A copies or payment dialog of the result is open; a paid QR order is not
    // delivered yet; an approved terminal vend awaits its delivery.
    bool paymentDialogOpen() const;
    bool qrOrderUndelivered() const;
    bool awaitingDelivery() const;
    // The QR order paid after the photo, and the outage report of the QR payments.
    GuestQrPayment& qrPayment() { return *qrPayment_; }
    const GuestOutageReport& outageReport() const { return *outageReport_; }
    // The payment orchestration: the charge at the start, the paid delivery and the controller's
    // changes. The payment phase's cancel asks the terminal to cancel the vend.
    GuestPaymentOrchestration& payments() { return *payments_; }
    void cancelTerminalPayment();
    // The QR order paid before the photo: the prepayment phase and the prepaid session.
    GuestPrepaidSession& prepaid() { return *prepaid_; }

    // What the steps ask of each other through the state. The result's idle timer: (re)armed,
    // and stopped with the still-here countdown.
    void scheduleResultInactivity();
    void cancelResultTimers();
    void autoPrintIfEnabled(const storage::BoothEventConfig& event);
    // The recent strip, reloaded after each finished session.
    void refreshRecentStrip();
    // The printer watch's.
    void startPrinterStatusPolling();
    void scheduleLowPrintWarning();
    // A vend under way is reversed or cancelled.
    void abandonPayment();
    // Every result of the running session that arrives from now on is dropped.
    void abandonSession();
    // A start after an abandoned session opens a new one.
    void openSession();
    // The offline upload queue, none on a booth without one.
    cloud::OfflineUploadSyncController* offlineUploads() const { return offlineUploads_.get(); }
    // A step's own values that the views show changed (the countdown's seconds, the gallery's
    // photos, the payment controller's state): the view rebuilds.
    void stepValuesChanged();

  signals:
    // Any field changed: the view rebuilds.
    void changed();
    // Only the live-preview frame changed (one was shown already): only the preview repaints,
    // so that frames many times a second do not rebuild the stage.
    void previewFrameChanged();

  private:
    QCoro::Task<> initializeGuestFlow();
    QCoro::Task<std::optional<storage::BoothAdminSnapshot>> loadAndApplySnapshot();
    void applyEventLanguage(const storage::BoothAdminSnapshot& snapshot);

    QCoro::Task<> restorePrepaid(const storage::BoothAdminSnapshot& snapshot);
    void reportPaymentOutage();
    void paymentChanged();
    void offlineUploadsChanged(int pendingCount);
    // Every change emits changed() once, or once at the end of the outermost batch.
    void notifyChanged();

    GuestBoothScreenEnvironment env_;
    std::shared_ptr<support::TimerFactory> timers_;
    std::shared_ptr<const support::Clock> clock_;
    const l10n::AppLocalizations* strings_ = nullptr;
    PrinterMediaWarnings* printerMediaWarnings_ = nullptr;
    QPointer<QWidget> view_;
    QMetaObject::Connection paymentConnection_;
    QMetaObject::Connection localeConnection_;
    bool started_ = false;
    int changeBatches_ = 0;
    bool changedInBatch_ = false;

    GuestBoothPhase phase_ = GuestBoothPhase::start;
    GuestStatusValue status_;
    GuestStatusValue initialStatus_;
    std::optional<storage::BoothAdminSnapshot> adminSnapshot_;
    bool snapshotLoaded_ = false;
    bool sessionCodesActive_ = false;
    std::optional<devices::HardwareSnapshot> hardwareSnapshot_;
    std::optional<devices::CameraPreviewFrame> previewFrame_;
    support::Clock::TimePoint previewFrameAt_{};
    bool busy_ = false;
    bool abortedWorkRunning_ = false;
    std::optional<QString> selectedLayoutId_;
    GuestSessionData session_;
    GuestChargeState charge_;
    std::optional<QString> downloadMessage_;
    std::optional<devices::CapturedPhoto> resultPhoto_;
    bool printing_ = false;
    std::unique_ptr<cloud::OfflineUploadSyncController> offlineUploads_;
    std::unique_ptr<GuestPrinterWatch> printerWatch_;

    std::unique_ptr<GuestCamera> camera_;
    std::unique_ptr<GuestOperatorMenu> operatorMenu_;
    std::unique_ptr<GuestSessionStart> sessionStart_;
    std::unique_ptr<GuestCountdown> countdown_;
    std::unique_ptr<GuestCaptureSequence> capture_;
    std::unique_ptr<GuestSessionFinish> finish_;
    std::unique_ptr<GuestPrinting> printer_;
    std::unique_ptr<GuestSessionUpload> upload_;
    std::unique_ptr<GuestResultIdle> resultIdle_;
    std::unique_ptr<GuestFilterChoice> filters_;
    std::unique_ptr<GuestQrPayment> qrPayment_;
    std::unique_ptr<GuestOutageReport> outageReport_;
    std::unique_ptr<GuestGallery> gallery_;
    std::unique_ptr<GuestRecentPhotos> recent_;
    std::unique_ptr<GuestPaymentOrchestration> payments_;
    std::unique_ptr<GuestPrepaidSession> prepaid_;
    std::unique_ptr<GuestAiProcessing> ai_;

    // Declared last: destroyed first, so no step resumes into a half-destroyed state. The
    // session's guard is closed when the session is abandoned and made anew by the next start.
    support::TaskGuard lifetime_;
    std::unique_ptr<support::TaskGuard> sessionGuard_;
};

} // namespace mivo::guest
