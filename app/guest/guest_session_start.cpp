// The session start: from the guest's touch on Start to the first countdown.
#include "app/guest/guest_session_start.h"

#include "app/devices/booth_log.h"
#include "app/devices/monitored_hardware_client.h"
#include "app/guest/gdpr_consent_dialog.h"
#include "app/guest/guest_booth_screen_state.h"
#include "app/guest/guest_camera.h"
#include "app/guest/guest_countdown.h"
#include "app/guest/guest_filter_choice.h"
#include "app/guest/guest_flow_reports.h"
#include "app/guest/guest_message_policy.h"
#include "app/guest/guest_payment_orchestration.h"
#include "app/guest/guest_printer_watch.h"
#include "app/guest/guest_qr_payment.h"
#include "app/guest/guest_stopwatch.h"
#include "app/guest/guest_tour.h"
#include "app/l10n/app_localizations.h"
#include "app/payments/payment_controller.h"
#include "app/shell/navigator.h"
#include "app/shell/update_dialogs.h"
#include "app/storage/event_store.h"
#include "app/storage/prompt_library_store.h"
#include "app/storage/session_code_store.h"
#include "app/storage/session_photo_store.h"

#include <algorithm>

namespace mivo::guest {

namespace {

using tutorial::TutorialSignal;

// The AI styles a session's layout offers, and the free-text prompt that stands in for them.
struct OfferedStyles {
    QList<storage::PromptLibraryEntry> entries;
    QString prompt;
};

OfferedStyles offeredStyles(const design::NamedPrintLayout& layout,
                            const std::optional<storage::BoothEventConfig>& event,
                            const QList<storage::PromptLibraryEntry>& library) {
    // A layout with its own list speaks for itself; otherwise the event's choice holds.
    const bool own = layout.aiPromptIds().has_value();
    const QStringList ids =
        own ? *layout.aiPromptIds() : (event ? event->effectiveAiPromptIds() : QStringList());
    OfferedStyles offered;
    offered.prompt = own ? layout.aiPrompt() : (event ? event->aiPrompt : QString());
    for (const QString& id : ids) {
        for (const storage::PromptLibraryEntry& entry : library) {
            if (entry.id == id) {
                offered.entries.push_back(entry);
            }
        }
    }
    return offered;
}

std::size_t aiPhotoCount(const design::PrintLayout& layout) {
    const std::vector<std::int64_t> required = layout.requiredPhotoNumbers();
    const std::vector<std::int64_t>& ai = layout.aiPhotoNumbers();
    return static_cast<std::size_t>(
        std::count_if(required.begin(), required.end(), [&](std::int64_t number) {
            return std::find(ai.begin(), ai.end(), number) != ai.end();
        }));
}

} // namespace

GuestSessionStart::GuestSessionStart(GuestBoothScreenState& state) : state_(state) {}

GuestSessionStart::~GuestSessionStart() {
    if (consentDialog_) {
        consentDialog_->deleteLater();
    }
}

GdprConsentDialog* GuestSessionStart::consentDialog() const {
    return qobject_cast<GdprConsentDialog*>(consentDialog_.data());
}

bool GuestSessionStart::canStart() const {
    const GuestBoothScreenState& s = state_;
    if (!s.snapshotLoaded_ || !s.camera_->cameraReady() || !s.previewReady() || s.busy_ ||
        s.abortedWorkRunning_) {
        return false;
    }
    if (!s.charge_.prepaidSession && terminalBlocksStart(s.chargeFacts())) {
        return false;
    }
    return !s.printerWatch_->lowPrintWarningVisible() && !s.printerWatch_->pendingLowPrintWarning();
}

void GuestSessionStart::releaseAbandonedStart() {
    GuestBoothScreenState& s = state_;
    // Only a start the operator's console (or a lost payment) abandoned while it waited, still
    // in the start view: its busy flag would keep Start disabled for good.
    if (!s.sessionAborted_ || !s.busy_ || s.phase_ != GuestBoothPhase::start) {
        return;
    }
    devices::guestFlowLog(QStringLiteral("begin_session abandoned released_busy"));
    s.busy_ = false;
    emit s.changed();
}

void GuestSessionStart::endAtStart(GuestStatusValue status) {
    state_.busy_ = false;
    state_.setPhase(GuestBoothPhase::start, std::move(status));
}

QCoro::Task<> GuestSessionStart::beginSession(bool guestAlreadyAgreed) {
    const support::TaskTicket alive = state_.lifetime();
    state_.filters_->endFilterChoice();
    try {
        if (!guestAlreadyAgreed) {
            auto warning = state_.printerWatch_->showLowPrintWarningIfNeeded(true);
            const bool goOn = co_await warning;
            if (!goOn || !alive) {
                co_return;
            }
            auto consent = acceptGdprConsentIfRequired();
            const bool agreed = co_await consent;
            if (!agreed || !alive) {
                co_return;
            }
        }
        auto starting = beginSessionInternal();
        co_await starting;
    } catch (...) {
        reportGuestFailure(QStringLiteral("guest booth session setup"),
                           QStringLiteral("begin_session"));
        if (!alive) {
            co_return;
        }
        state_.abandonPayment();
        endAtStart(guestStatus(state_.strings().guestBoothProblem(), GuestStatusTone::error));
    }
}

QCoro::Task<bool> GuestSessionStart::acceptGdprConsentIfRequired() {
    if (!canStart() || state_.session_.promptChosen) {
        co_return true;
    }
    const storage::BoothAdminSnapshot snapshot = state_.env_.events.loadAdminSnapshot();
    if (!snapshot.currentEvent || !snapshot.currentEvent->requiresGdprConsent()) {
        co_return true;
    }
    auto asking = askConsent(snapshot.currentEvent->gdprText);
    const bool accepted = co_await asking;
    devices::guestFlowLog(QStringLiteral("gdpr_consent accepted=%1").arg(logBool(accepted)));
    co_return accepted;
}

QCoro::Task<bool> GuestSessionStart::askConsent(QString text) {
    const support::TaskTicket alive = state_.lifetime();
    QWidget* view = state_.view();
    auto* dialog = new GdprConsentDialog(text, kConsentTimeout, *state_.timers_, state_.strings(),
                                         view ? view->window() : nullptr);
    consentDialog_ = dialog;
    shell::Navigator* navigator = view ? shell::Navigator::of(view) : nullptr;
    auto showing = navigator ? navigator->showDialog(dialog, {.dismissOnOutsideTap = false})
                             : shell::showDialog(dialog);
    const int answer = co_await showing;
    if (alive && consentDialog_) {
        consentDialog_->deleteLater();
    }
    co_return alive&& answer == QDialog::Accepted;
}

QCoro::Task<> GuestSessionStart::beginSessionInternal() {
    const support::TaskTicket alive = state_.lifetime();
    GuestBoothScreenState& s = state_;
    const GuestStopwatch watch(s.clock_);
    const l10n::AppLocalizations& texts = s.strings();
    devices::guestFlowLog(
        QStringLiteral("begin_session requested can_start=%1 camera_ready=%2 preview_ready=%3 "
                       "busy=%4")
            .arg(logBool(canStart()), logBool(s.camera_->cameraReady()), logBool(s.previewReady()),
                 logBool(s.busy_)));
    if (!canStart()) {
        co_return;
    }

    s.sessionAborted_ = false;
    s.cancelResultTimers();
    s.busy_ = true;
    s.status_ = guestStatus(texts.guestPreparingPreview(), GuestStatusTone::neutral);
    emit s.changed();

    auto waiting = s.camera_->ensurePreviewReady();
    const bool ready = co_await waiting;
    devices::guestFlowLog(QStringLiteral("begin_session ensure_preview_ready=%1 elapsed_ms=%2")
                              .arg(logBool(ready))
                              .arg(watch.ms()));
    if (!alive) {
        devices::guestFlowLog(QStringLiteral("begin_session aborted unmounted"));
        co_return;
    }
    if (!ready) {
        endAtStart(
            guestStatus(GuestMessagePolicy::cameraProblem(s.strings()), GuestStatusTone::warning));
        signalGuestTour(s.env_, TutorialSignal::guestCameraMissing);
        co_return;
    }

    signalGuestTour(s.env_, TutorialSignal::guestSessionStarted);
    const QString wantedLayoutId = s.selectedNamedLayout().id();
    const storage::BoothAdminSnapshot snapshot = s.env_.events.loadAdminSnapshot();
    const std::optional<storage::BoothEventConfig>& event = snapshot.currentEvent;
    devices::guestFlowLog(
        QStringLiteral("begin_session admin_snapshot_loaded elapsed_ms=%1 event=%2 layouts=%3 "
                       "selected_layout=%4")
            .arg(watch.ms())
            .arg(event ? event->id : QString())
            .arg(snapshot.layoutSet.layouts().size())
            .arg(wantedLayoutId));

    const std::vector<design::NamedPrintLayout> offered = snapshot.layoutSet.guestLayouts();
    const auto found =
        std::find_if(offered.begin(), offered.end(), [&](const design::NamedPrintLayout& layout) {
            return layout.id() == wantedLayoutId;
        });
    if (found == offered.end()) {
        s.adminSnapshot_ = snapshot;
        s.selectedLayoutId_.reset();
        endAtStart(guestStatus(texts.guestChooseTemplateUnavailable(), GuestStatusTone::error));
        co_return;
    }
    const design::NamedPrintLayout named = *found;
    const design::PrintLayout& layout = named.layout();

    const OfferedStyles styles =
        offeredStyles(named, event, s.env_.promptLibrary.loadPromptLibrary());
    std::optional<QString> chosenStyle;
    const auto hasStyle = [&](const QString& id) {
        return std::any_of(
            styles.entries.begin(), styles.entries.end(),
            [&](const storage::PromptLibraryEntry& entry) { return entry.id == id; });
    };
    if (s.session_.selectedPromptId && hasStyle(*s.session_.selectedPromptId)) {
        chosenStyle = s.session_.selectedPromptId;
    } else if (!styles.entries.isEmpty()) {
        chosenStyle = styles.entries.front().id;
    }
    const std::vector<std::int64_t> photoNumbers = layout.requiredPhotoNumbers();
    const bool needsAi = GuestBoothScreenState::layoutNeedsAi(layout, s.cloudEnabled());
    devices::guestFlowLog(
        QStringLiteral("begin_session layout_resolved layout=%1 required_photos=%2 ai_photos=%3 "
                       "needs_ai=%4 cloud=%5 prompts=%6")
            .arg(named.id())
            .arg(photoNumbers.size())
            .arg(aiPhotoCount(layout))
            .arg(logBool(needsAi), logBool(s.cloudEnabled()))
            .arg(styles.entries.size()));

    if (needsAi && styles.entries.size() >= 2 && !s.session_.promptChosen) {
        s.adminSnapshot_ = snapshot;
        s.session_.layout = layout;
        s.session_.namedLayout = named;
        s.selectedLayoutId_ = named.id();
        s.session_.prompts = styles.entries;
        s.session_.selectedPromptId = chosenStyle;
        s.busy_ = false;
        s.setPhase(GuestBoothPhase::promptChoice,
                   guestStatus(texts.guestChooseAiStyle(), GuestStatusTone::neutral));
        devices::guestFlowLog(QStringLiteral("begin_session waiting_for_prompt_choice"));
        co_return;
    }
    if (needsAi && styles.entries.isEmpty() && styles.prompt.trimmed().isEmpty()) {
        s.adminSnapshot_ = snapshot;
        s.busy_ = false;
        s.status_ = guestStatus(texts.guestBoothProblem(), GuestStatusTone::error);
        emit s.changed();
        devices::guestFlowLog(
            QStringLiteral("begin_session aborted layout_needs_ai_but_no_prompt"));
        co_return;
    }

    s.session_.prompts = styles.entries;
    s.session_.selectedPromptId = chosenStyle;
    devices::guestFlowLog(
        QStringLiteral("begin_session loaded_layout elapsed_ms=%1 required_photos=%2")
            .arg(watch.ms())
            .arg(photoNumbers.size()));
    if (photoNumbers.empty()) {
        s.adminSnapshot_ = snapshot;
        s.busy_ = false;
        s.status_ = guestStatus(texts.guestBoothProblem(), GuestStatusTone::error);
        emit s.changed();
        devices::guestFlowLog(QStringLiteral("begin_session aborted layout_has_no_photo_slots"));
        co_return;
    }

    // Session codes.
    bool codesActive = false;
    if (event) {
        const std::optional<storage::SessionCodeStatus> codes =
            s.env_.sessionCodes.status(event->id);
        codesActive = codes && codes->globalEnabled && codes->eventEnabled;
    }
    if (!alive || s.sessionAborted_) {
        co_return;
    }
    s.sessionCodesActive_ = codesActive;
    auto passingCode = s.payments_->passSessionCode(event);
    const bool codePassed = co_await passingCode;
    if (!codePassed || !alive || s.sessionAborted_) {
        if (alive) {
            releaseAbandonedStart();
        }
        co_return;
    }
    auto charging = s.payments_->chargeAtStart(snapshot, named);
    const bool charged = co_await charging;
    if (!charged || !alive) {
        co_return;
    }

    storage::LayoutCapturePlan plan = s.env_.sessionPhotos.createLayoutCapturePlan(photoNumbers);
    s.payments_->capturePlanMade();
    const bool countdownChoice = event && event->guestCountdownEnabled;
    if (!alive || s.sessionAborted_) {
        if (alive) {
            s.abandonPayment();
            releaseAbandonedStart();
        }
        co_return;
    }
    if (!countdownChoice) {
        auto focusing = s.env_.hardware.autofocusPreview();
        co_await focusing;
        if (!alive || s.sessionAborted_) {
            if (alive) {
                s.abandonPayment();
                releaseAbandonedStart();
            }
            co_return;
        }
    }

    // The session's set-up, in one rebuild.
    const int seconds = event ? event->countdownSeconds : GuestCountdown::kDefaultSeconds;
    const std::size_t plannedPhotos = plan.photos.size();
    s.adminSnapshot_ = snapshot;
    s.countdown_->reset(seconds);
    s.phase_ = countdownChoice ? GuestBoothPhase::countdownChoice : GuestBoothPhase::countdown;
    s.camera_->resetPhotoRecoveryAttempts();
    // One assignment: the photos, counters and AI state of an earlier guest go with it.
    s.session_ = GuestSessionData{};
    s.session_.namedLayout = named;
    s.session_.layout = layout;
    s.session_.prompts = styles.entries;
    s.session_.selectedPromptId = chosenStyle;
    s.session_.capturePlan = std::move(plan);
    s.selectedLayoutId_ = named.id();
    // step: the finish's and the idle return's fields of the previous result are cleared here.
    s.downloadMessage_.reset();
    s.busy_ = false;
    s.status_ = guestStatus(texts.guestCountdownHint(), GuestStatusTone::neutral);
    emit s.changed();

    devices::guestFlowLog(
        QStringLiteral("begin_session ready elapsed_ms=%1 countdown_seconds=%2 photos=%3")
            .arg(watch.ms())
            .arg(seconds)
            .arg(plannedPhotos));
    if (s.phase_ == GuestBoothPhase::countdown) {
        s.countdown_->start();
    }
}

void GuestSessionStart::onSelectPrompt(const QString& id) {
    if (state_.session_.selectedPromptId == id) {
        return;
    }
    state_.session_.selectedPromptId = id;
    emit state_.changed();
}

void GuestSessionStart::continueAfterPromptChoice() {
    const std::optional<QString>& chosen = state_.session_.selectedPromptId;
    if (!chosen || chosen->isEmpty()) {
        return;
    }
    state_.session_.promptChosen = true;
    state_.setPhase(GuestBoothPhase::start, state_.status_);
    state_.beginSession();
}

QCoro::Task<> GuestSessionStart::startAfterCountdownChoice() {
    GuestBoothScreenState& s = state_;
    if (s.phase_ != GuestBoothPhase::countdownChoice || s.busy_ || !s.countdown_->choice()) {
        co_return;
    }
    const support::TaskTicket alive = s.lifetime();
    try {
        s.busy_ = true;
        emit s.changed();
        auto focusing = s.env_.hardware.autofocusPreview();
        co_await focusing;
        if (!alive) {
            co_return;
        }
        auto waiting = s.camera_->ensurePreviewReady();
        const bool ready = co_await waiting;
        if (!alive || s.sessionAborted_ || s.phase_ != GuestBoothPhase::countdownChoice) {
            co_return;
        }
        if (!ready) {
            if (s.charge_.terminalSession) {
                s.abandonPayment();
                s.returnToStart();
            }
            s.busy_ = false;
            s.status_ = guestStatus(GuestMessagePolicy::cameraProblem(s.strings()),
                                    GuestStatusTone::warning);
            emit s.changed();
            co_return;
        }
        // A terminal session whose approval went away was ended by the payment orchestration.
        if (s.charge_.terminalSession &&
            s.env_.paymentController.state() != payments::PaymentState::approved) {
            co_return;
        }
        s.countdown_->setSeconds(*s.countdown_->choice());
        s.busy_ = false;
        s.countdown_->start();
    } catch (...) {
        reportGuestFailure(QStringLiteral("guest countdown selection"),
                           QStringLiteral("countdown_choice"));
        if (!alive) {
            co_return;
        }
        s.abandonPayment();
        s.returnToStart();
        s.busy_ = false;
        s.status_ = guestStatus(s.strings().guestBoothProblem(), GuestStatusTone::error);
        emit s.changed();
    }
}

void GuestBoothScreenState::beginSession(bool guestAlreadyAgreed) {
    (void)sessionStart_->beginSession(guestAlreadyAgreed); // runs on by itself
}

bool GuestBoothScreenState::canStart() const {
    return sessionStart_->canStart();
}

void GuestBoothScreenState::onSelectPrompt(const QString& id) {
    sessionStart_->onSelectPrompt(id);
}

void GuestBoothScreenState::continueAfterPromptChoice() {
    sessionStart_->continueAfterPromptChoice();
}

void GuestBoothScreenState::startAfterCountdownChoice() {
    (void)sessionStart_->startAfterCountdownChoice(); // runs on by itself
}

} // namespace mivo::guest
