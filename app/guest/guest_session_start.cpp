// The session start: from the guest's touch on Start to the first countdown.
#include "app/guest/guest_session_start.h"

#include "app/devices/booth_log.h"
#include "app/devices/monitored_hardware_client.h"
#include "app/guest/gdpr_consent_dialog.h"
#include "app/guest/guest_booth_screen_state.h"
#include "app/guest/guest_camera.h"
#include "app/guest/guest_countdown.h"
#include "app/guest/guest_failure_texts.h"
#include "app/guest/guest_filter_choice.h"
#include "app/guest/guest_flow_reports.h"
#include "app/guest/guest_message_policy.h"
#include "app/guest/guest_payment_orchestration.h"
#include "app/guest/guest_printer_watch.h"
#include "app/guest/guest_qr_payment.h"
#include "app/guest/guest_stopwatch.h"
#include "app/l10n/app_localizations.h"
#include "app/payments/payment_controller.h"
#include "app/shell/navigator.h"
#include "app/storage/event_store.h"
#include "app/storage/prompt_library_store.h"
#include "app/storage/session_code_store.h"
#include "app/storage/session_photo_store.h"
#include "app/tutorial/tutorial_controller.h"

#include <algorithm>

namespace mivo::guest {

namespace {

using tutorial::TutorialSignal;

// The AI styles a session's layout offers, and the free-text prompt that stands in for them.
struct OfferedStyles {
    // In the order of the ids and not of the library, because the first entry becomes the
    // preselected style.
    QList<storage::PromptLibraryEntry> entries;
    QString prompt;
};

OfferedStyles offeredStyles(const design::NamedPrintLayout& layout,
                            const std::optional<storage::BoothEventConfig>& event,
                            const QList<storage::PromptLibraryEntry>& library) {
    // A layout with its own list speaks for itself; otherwise the event's choice holds.
    const bool own = layout.aiPromptIds().has_value();
    // An own list counts even when it is empty: such a layout offers no styles, whatever the event
    // has chosen. The prompt below follows the same switch, so ids and prompt come from the same
    // source.
    const QStringList ids =
        own ? *layout.aiPromptIds() : (event ? event->effectiveAiPromptIds() : QStringList());
    OfferedStyles offered;
    offered.prompt = own ? layout.aiPrompt() : (event ? event->aiPrompt : QString());
    // Ids [b, a] against a library [a, b, c] give b, then a. An id that the library does not hold
    // is dropped without a report, so the result can be shorter than the list, or empty.
    for (const QString& id : ids) {
        for (const storage::PromptLibraryEntry& entry : library) {
            if (entry.id == id) {
                offered.entries.push_back(entry);
            }
        }
    }
    return offered;
}

// Counts the photos the layout requires that are also marked for AI: required {1, 2, 3} with AI
// numbers {2, 5} gives 1, as photo 5 is not required. Only the log uses the number.
std::size_t aiPhotoCount(const design::PrintLayout& layout) {
    const std::vector<std::int64_t> required = layout.requiredPhotoNumbers();
    const std::vector<std::int64_t>& ai = layout.aiPhotoNumbers();
    return static_cast<std::size_t>(
        std::count_if(required.begin(), required.end(), [&](std::int64_t number) {
            return std::find(ai.begin(), ai.end(), number) != ai.end();
        }));
}

} // namespace

GuestSessionStart::GuestSessionStart(GuestBoothScreenState& state, Services services)
    : state_(state), services_(std::move(services)) {}

// A consent question can still be open when the screen goes. askConsent does not touch the dialog
// after that, so it is released here.
GuestSessionStart::~GuestSessionStart() {
    if (consentDialog_) {
        consentDialog_->deleteLater();
    }
}

GdprConsentDialog* GuestSessionStart::consentDialog() const {
    return qobject_cast<GdprConsentDialog*>(consentDialog_.data());
}

// The gate for the Start button and for the start itself, which asks again after its waits. Busy
// matters most for the order of things: a running start sets it, and so shuts out a second one.
bool GuestSessionStart::canStart() const {
    const GuestBoothScreenState& s = state_;
    if (!s.snapshotLoaded() || !s.camera().cameraReady() || !s.previewReady() || s.busy() ||
        s.abortedWorkRunning()) {
        return false;
    }
    // A prepaid session needs no terminal, so the terminal's condition is not even looked at.
    if (!s.charge().prepaidSession && terminalBlocksStart(s.chargeFacts())) {
        return false;
    }
    return !s.printerWatch().lowPrintWarningVisible() && !s.printerWatch().pendingLowPrintWarning();
}

void GuestSessionStart::releaseAbandonedStart() {
    GuestBoothScreenState& s = state_;
    // Only a start the operator's console (or a lost payment) abandoned while it waited, still
    // in the start view: its busy flag would keep Start disabled for good.
    if (!s.sessionAborted() || !s.busy() || s.phase() != GuestBoothPhase::start) {
        return;
    }
    devices::guestFlowLog(QStringLiteral("begin_session abandoned released_busy"));
    s.setBusy(false);
}

// Clears the busy flag together with the return to the start view, so that the guest can try again
// after a start that failed.
void GuestSessionStart::endAtStart(GuestStatusValue status) {
    state_.endBusy(GuestBoothPhase::start, std::move(status));
}

// Runs the gates in order: low-print warning, consent, then the start proper. With
// guestAlreadyAgreed both gates are skipped. The ticket is taken before the first wait and lives
// in the coroutine, so it can still be asked when the screen and this object are gone; after each
// wait it must be checked before a member is used.
QCoro::Task<> GuestSessionStart::beginSession(bool guestAlreadyAgreed) {
    const support::TaskTicket alive = state_.lifetime();
    state_.filterChoice().endFilterChoice();
    try {
        if (!guestAlreadyAgreed) {
            auto warning = state_.printerWatch().showLowPrintWarningIfNeeded(true);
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
        // This needs nothing from the screen, so the failure is handled even if the screen has
        // closed; the check for that comes after it.
        const shell::MessageKey failure = guestFailureKey(
            GuestFailingStep::sessionStart, QStringLiteral("guest booth session setup"),
            QStringLiteral("begin_session"));
        if (!alive) {
            co_return;
        }
        // The failure can come after the charge, for example while the capture plan is made, so
        // the payment is given up before the start view returns.
        state_.abandonPayment();
        endAtStart(guestStatus((state_.strings().*failure)(), GuestStatusTone::error));
    }
}

// Answers true whenever there is nothing to ask. A booth that cannot start is let through too,
// because beginSessionInternal checks again and stops there, and the guest is spared a question
// that leads nowhere. After a style choice the guest has already passed this point on the first
// run.
QCoro::Task<bool> GuestSessionStart::acceptGdprConsentIfRequired() {
    if (!canStart() || state_.session().promptChosen) {
        co_return true;
    }
    const storage::BoothAdminSnapshot snapshot = services_.events.loadAdminSnapshot();
    if (!snapshot.currentEvent || !snapshot.currentEvent->requiresGdprConsent()) {
        co_return true;
    }
    auto asking = askConsent(snapshot.currentEvent->gdprText);
    const bool accepted = co_await asking;
    devices::guestFlowLog(QStringLiteral("gdpr_consent accepted=%1").arg(logBool(accepted)));
    co_return accepted;
}

// The text is taken by value, so the coroutine holds its own copy while the dialog is open.
QCoro::Task<bool> GuestSessionStart::askConsent(QString text) {
    const support::TaskTicket alive = state_.lifetime();
    QWidget* view = state_.view();
    auto* dialog = new GdprConsentDialog(text, kConsentTimeout, *state_.timers(), state_.strings(),
                                         view ? view->window() : nullptr);
    consentDialog_ = dialog;
    // Kept by the window, shown by the view's navigator.
    auto showing = shell::showDialog(dialog, {.dismissOnOutsideTap = false, .over = view});
    const int answer = co_await showing;
    // The ticket is tested first: once the screen is gone, consentDialog_ is gone with it and must
    // not be read.
    if (alive && consentDialog_) {
        consentDialog_->deleteLater();
    }
    // Closing the screen counts as a refusal, as does any result other than Accepted.
    co_return alive&& answer == QDialog::Accepted;
}

// Takes the start from the button to the first countdown: wait for the preview, resolve the
// layout, charge and plan, then set up the session. A step that returns no value ends the start,
// and the steps themselves have dealt with the screen by then.
QCoro::Task<> GuestSessionStart::beginSessionInternal() {
    const support::TaskTicket alive = state_.lifetime();
    GuestBoothScreenState& s = state_;
    const GuestStopwatch watch(s.sharedClock());
    const l10n::AppLocalizations& texts = s.strings();
    devices::guestFlowLog(
        QStringLiteral("begin_session requested can_start=%1 camera_ready=%2 preview_ready=%3 "
                       "busy=%4")
            .arg(logBool(canStart()), logBool(s.camera().cameraReady()), logBool(s.previewReady()),
                 logBool(s.busy())));
    // Asked again because the warning and the consent may have taken a while. No wait lies between
    // this check and setBusy below, so two starts cannot both get through.
    if (!canStart()) {
        co_return;
    }

    s.openSession();
    // Taken after openSession, so that the ticket stands for this session and not for the one
    // before.
    const support::TaskTicket sessionAlive = s.sessionLifetime();
    s.cancelResultTimers();
    s.setBusy(true, guestStatus(texts.guestPreparingPreview(), GuestStatusTone::neutral));

    auto waiting = s.camera().ensurePreviewReady();
    const bool ready = co_await waiting;
    devices::guestFlowLog(QStringLiteral("begin_session ensure_preview_ready=%1 elapsed_ms=%2")
                              .arg(logBool(ready))
                              .arg(watch.ms()));
    if (!alive) {
        devices::guestFlowLog(QStringLiteral("begin_session aborted unmounted"));
        co_return;
    }
    // The preview is awaited before any code or payment is asked for, so a guest at a booth
    // without a working camera is not charged.
    if (!ready) {
        endAtStart(
            guestStatus(GuestMessagePolicy::cameraProblem(s.strings()), GuestStatusTone::warning));
        services_.tour.signal(TutorialSignal::guestCameraMissing);
        co_return;
    }

    services_.tour.signal(TutorialSignal::guestSessionStarted);
    // Read after the wait and then handed to all later steps, so that layout, charge and countdown
    // come from the same settings even if the operator changes them meanwhile.
    const storage::BoothAdminSnapshot snapshot = services_.events.loadAdminSnapshot();
    const std::optional<SessionLayout> layout = resolveLayout(snapshot, watch);
    if (!layout) {
        co_return;
    }
    // Two tickets, because a session can end while the screen lives on: then the busy flag and the
    // payment still have to be cleaned up, whereas a closed screen must not be touched.
    auto planning = chargeAndPlan(snapshot, *layout, alive, sessionAlive);
    std::optional<storage::LayoutCapturePlan> plan = co_await planning;
    if (!plan) {
        co_return;
    }
    setUpSession(snapshot, *layout, std::move(*plan), watch);
}

// Matches the guest's selection against the fresh snapshot and settles the style. It contains no
// wait, so the caller's check of the screen holds throughout. Each path that returns nothing
// clears the busy flag first, otherwise Start would stay disabled.
std::optional<GuestSessionStart::SessionLayout>
GuestSessionStart::resolveLayout(const storage::BoothAdminSnapshot& snapshot,
                                 const GuestStopwatch& watch) {
    GuestBoothScreenState& s = state_;
    const l10n::AppLocalizations& texts = s.strings();
    const QString wantedLayoutId = s.selectedNamedLayout().id();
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
    // The selected layout may have been removed or withdrawn from guests since it was shown. The
    // selection is cleared along with the new snapshot, in one batch, so that the view does not
    // show one without the other.
    if (found == offered.end()) {
        const GuestBoothScreenState::ChangeBatch change(s);
        s.setAdminSnapshot(snapshot);
        s.setSelectedLayoutId(std::nullopt);
        endAtStart(guestStatus(texts.guestChooseTemplateUnavailable(), GuestStatusTone::error));
        return std::nullopt;
    }
    SessionLayout chosen{.named = *found, .styles = {}, .chosenStyle = {}, .photoNumbers = {}};
    const design::PrintLayout& layout = chosen.named.layout();

    const OfferedStyles styles =
        offeredStyles(chosen.named, event, services_.promptLibrary.loadPromptLibrary());
    chosen.styles = styles.entries;
    const auto hasStyle = [&](const QString& id) {
        return std::any_of(
            styles.entries.begin(), styles.entries.end(),
            [&](const storage::PromptLibraryEntry& entry) { return entry.id == id; });
    };
    // An earlier choice holds only while it is still offered: with styles [a, b], a kept b stays,
    // while a kept c falls back to a. Without styles the choice stays empty.
    if (s.session().selectedPromptId && hasStyle(*s.session().selectedPromptId)) {
        chosen.chosenStyle = s.session().selectedPromptId;
    } else if (!styles.entries.isEmpty()) {
        chosen.chosenStyle = styles.entries.front().id;
    }
    chosen.photoNumbers = layout.requiredPhotoNumbers();
    const bool needsAi = GuestBoothScreenState::layoutNeedsAi(layout, s.cloudEnabled());
    devices::guestFlowLog(
        QStringLiteral("begin_session layout_resolved layout=%1 required_photos=%2 ai_photos=%3 "
                       "needs_ai=%4 cloud=%5 prompts=%6")
            .arg(chosen.named.id())
            .arg(chosen.photoNumbers.size())
            .arg(aiPhotoCount(layout))
            .arg(logBool(needsAi), logBool(s.cloudEnabled()))
            .arg(styles.entries.size()));

    // Only a real choice is put to the guest; a single style is taken as it is. promptChosen marks
    // the second run, after continueAfterPromptChoice; without that test the start would come back
    // here each time.
    if (needsAi && styles.entries.size() >= 2 && !s.session().promptChosen) {
        const GuestBoothScreenState::ChangeBatch change(s);
        s.setAdminSnapshot(snapshot);
        // The choice view works from the session, so layout, styles and preselection are stored
        // before the phase changes.
        s.updateSession([&](GuestSessionData& session) {
            session.layout = layout;
            session.namedLayout = chosen.named;
            session.prompts = chosen.styles;
            session.selectedPromptId = chosen.chosenStyle;
        });
        s.setSelectedLayoutId(chosen.named.id());
        s.endBusy(GuestBoothPhase::promptChoice,
                  guestStatus(texts.guestChooseAiStyle(), GuestStatusTone::neutral));
        devices::guestFlowLog(QStringLiteral("begin_session waiting_for_prompt_choice"));
        return std::nullopt;
    }
    // A free-text prompt is enough without any styles, but one made up of spaces counts as none.
    // The start stops here, before the guest is charged for a print that could not be made.
    if (needsAi && styles.entries.isEmpty() && styles.prompt.trimmed().isEmpty()) {
        stopWithBoothProblem(snapshot,
                             QStringLiteral("begin_session aborted layout_needs_ai_but_no_prompt"));
        return std::nullopt;
    }

    // Stored already for the steps before the set-up; setUpSession later replaces the whole
    // session and writes the same two values again.
    s.updateSession([&](GuestSessionData& session) {
        session.prompts = chosen.styles;
        session.selectedPromptId = chosen.chosenStyle;
    });
    devices::guestFlowLog(
        QStringLiteral("begin_session loaded_layout elapsed_ms=%1 required_photos=%2")
            .arg(watch.ms())
            .arg(chosen.photoNumbers.size()));
    // Without photo numbers the capture plan would be asked for no photos, so this too ends before
    // the charge.
    if (chosen.photoNumbers.empty()) {
        stopWithBoothProblem(snapshot,
                             QStringLiteral("begin_session aborted layout_has_no_photo_slots"));
        return std::nullopt;
    }
    return chosen;
}

// Unlike endAtStart this leaves the phase as it is and only clears the busy flag with an error.
// The inner block closes the batch before the line is logged.
void GuestSessionStart::stopWithBoothProblem(const storage::BoothAdminSnapshot& snapshot,
                                             const QString& line) {
    GuestBoothScreenState& s = state_;
    {
        const GuestBoothScreenState::ChangeBatch change(s);
        s.setAdminSnapshot(snapshot);
        s.setBusy(false, guestStatus(s.strings().guestBoothProblem(), GuestStatusTone::error));
    }
    devices::guestFlowLog(line);
}

// Runs in the order session code, charge, capture plan, focus. The snapshot and the layout are
// references into the caller's coroutine, so the caller has to await this task and keep both until
// it ends.
QCoro::Task<std::optional<storage::LayoutCapturePlan>>
GuestSessionStart::chargeAndPlan(const storage::BoothAdminSnapshot& snapshot,
                                 const SessionLayout& layout, support::TaskTicket alive,
                                 support::TaskTicket sessionAlive) {
    GuestBoothScreenState& s = state_;
    const std::optional<storage::BoothEventConfig>& event = snapshot.currentEvent;
    // Session codes.
    bool codesActive = false;
    if (event) {
        const std::optional<storage::SessionCodeStatus> codes =
            services_.sessionCodes.status(event->id);
        // Codes count only when both switches are on, the global one and the event's; without an
        // event they are off.
        codesActive = codes && codes->globalEnabled && codes->eventEnabled;
    }
    if (!sessionAlive) {
        co_return std::nullopt;
    }
    s.setSessionCodesActive(codesActive);
    auto passingCode = s.payments().passSessionCode(event);
    const bool codePassed = co_await passingCode;
    if (!codePassed || !sessionAlive) {
        // Nothing has been charged yet, so there is no payment to give up.
        abandonStart(alive, false);
        co_return std::nullopt;
    }
    auto charging = s.payments().chargeAtStart(snapshot, layout.named);
    const bool charged = co_await charging;
    // Only the screen's ticket is asked here. A session that ended during a successful charge goes
    // on to the check after the plan, where the payment is given up as well.
    if (!charged || !alive) {
        co_return std::nullopt;
    }

    // Made only once the charge has gone through, so a refused payment leaves no plan behind. If
    // this throws, beginSession's handler gives up the payment.
    storage::LayoutCapturePlan plan =
        services_.sessionPhotos.createLayoutCapturePlan(layout.photoNumbers);
    s.payments().capturePlanMade();
    if (!sessionAlive) {
        abandonStart(alive, true);
        co_return std::nullopt;
    }
    // When the guest picks the countdown, focusing waits until startAfterCountdownChoice, close to
    // the actual countdown. Otherwise the countdown follows directly and this is the moment for
    // it.
    if (!(event && event->guestCountdownEnabled)) {
        auto focusing = services_.hardware.autofocusPreview();
        co_await focusing;
        if (!sessionAlive) {
            abandonStart(alive, true);
            co_return std::nullopt;
        }
    }
    co_return plan;
}

// Cleans up after a session that ended during a wait. The ticket comes from the caller, because
// with the screen gone not even state_ may be read. Set charged from the moment a charge has
// succeeded.
void GuestSessionStart::abandonStart(const support::TaskTicket& alive, bool charged) {
    if (!alive) {
        return;
    }
    if (charged) {
        state_.abandonPayment();
    }
    releaseAbandonedStart();
}

void GuestSessionStart::setUpSession(const storage::BoothAdminSnapshot& snapshot,
                                     const SessionLayout& layout, storage::LayoutCapturePlan plan,
                                     const GuestStopwatch& watch) {
    GuestBoothScreenState& s = state_;
    const std::optional<storage::BoothEventConfig>& event = snapshot.currentEvent;
    const bool countdownChoice = event && event->guestCountdownEnabled;
    const int seconds = event ? event->countdownSeconds : GuestCountdown::kDefaultSeconds;
    // Counted now, because the plan is moved into the session below and the log line still needs
    // the number.
    const std::size_t plannedPhotos = plan.photos.size();
    // The session's set-up, in one rebuild.
    {
        const GuestBoothScreenState::ChangeBatch change(s);
        s.setAdminSnapshot(snapshot);
        s.countdown().reset(seconds);
        s.camera().resetPhotoRecoveryAttempts();
        // One assignment: the photos, counters and AI state of an earlier guest go with it.
        s.updateSession([&](GuestSessionData& session) {
            // promptChosen goes as well, so the next start asks for the style again where there is
            // a choice.
            session = GuestSessionData{};
            session.namedLayout = layout.named;
            session.layout = layout.named.layout();
            session.prompts = layout.styles;
            session.selectedPromptId = layout.chosenStyle;
            session.capturePlan = std::move(plan);
        });
        s.setSelectedLayoutId(layout.named.id());
        // The download message of the previous result goes with it.
        s.setDownloadMessage(std::nullopt);
        // Clears the busy flag and picks the next view: the countdown choice if the event offers
        // it, otherwise the countdown itself.
        s.endBusy(countdownChoice ? GuestBoothPhase::countdownChoice : GuestBoothPhase::countdown,
                  guestStatus(s.strings().guestCountdownHint(), GuestStatusTone::neutral));
    }

    devices::guestFlowLog(
        QStringLiteral("begin_session ready elapsed_ms=%1 countdown_seconds=%2 photos=%3")
            .arg(watch.ms())
            .arg(seconds)
            .arg(plannedPhotos));
    // Started after the batch has closed, on a session that is complete. In the other phase
    // startAfterCountdownChoice starts it, once the guest has chosen.
    if (s.phase() == GuestBoothPhase::countdown) {
        s.countdown().start();
    }
}

void GuestSessionStart::onSelectPrompt(const QString& id) {
    // Touching the selected style again changes nothing, so the session is not updated for it.
    if (state_.session().selectedPromptId == id) {
        return;
    }
    state_.updateSession([&](GuestSessionData& session) { session.selectedPromptId = id; });
}

// Runs the start a second time from the top instead of resuming the first run, which ended when
// the choice was shown. Without a chosen style it does nothing.
void GuestSessionStart::continueAfterPromptChoice() {
    const std::optional<QString>& chosen = state_.session().selectedPromptId;
    if (!chosen || chosen->isEmpty()) {
        return;
    }
    {
        const GuestBoothScreenState::ChangeBatch change(state_);
        // Set before the restart: it lets the second run pass both the consent question and the
        // style choice. The phase goes back to start with the status unchanged.
        state_.updateSession([](GuestSessionData& session) { session.promptChosen = true; });
        state_.setPhase(GuestBoothPhase::start, state_.status());
    }
    state_.beginSession();
}

// The second half of a start with a countdown choice: focus, wait for the preview again, check the
// payment, then count down with the guest's seconds.
QCoro::Task<> GuestSessionStart::startAfterCountdownChoice() {
    GuestBoothScreenState& s = state_;
    // The busy flag is set right after this check with no wait between, so a second touch ends
    // here.
    if (s.phase() != GuestBoothPhase::countdownChoice || s.busy() || !s.countdown().choice()) {
        co_return;
    }
    const support::TaskTicket alive = s.lifetime();
    const support::TaskTicket sessionAlive = s.sessionLifetime();
    try {
        s.setBusy(true);
        auto focusing = services_.hardware.autofocusPreview();
        co_await focusing;
        if (!alive) {
            co_return;
        }
        auto waiting = s.camera().ensurePreviewReady();
        const bool ready = co_await waiting;
        // The session's ticket is tested first, so the phase is not read for a session that has
        // ended. A changed phase means something else has moved the screen on.
        if (!sessionAlive || s.phase() != GuestBoothPhase::countdownChoice) {
            co_return;
        }
        if (!ready) {
            // A terminal payment is given up and the guest returns to the start. In the other
            // modes the choice stays on screen with the warning, and the guest can try again.
            if (s.charge().mode == ChargeMode::terminal) {
                s.abandonPayment();
                s.returnToStart();
            }
            s.setBusy(false, guestStatus(GuestMessagePolicy::cameraProblem(s.strings()),
                                         GuestStatusTone::warning));
            co_return;
        }
        // A terminal session whose approval went away was ended by the payment orchestration.
        if (s.charge().mode == ChargeMode::terminal &&
            services_.paymentController.state() != payments::PaymentState::approved) {
            co_return;
        }
        // Replaces the event's seconds that setUpSession had put in: with 5 from the event and 10
        // chosen, it counts from 10.
        s.countdown().setSeconds(*s.countdown().choice());
        s.setBusy(false);
        s.countdown().start();
    } catch (...) {
        const shell::MessageKey failure = guestFailureKey(
            GuestFailingStep::sessionStart, QStringLiteral("guest countdown selection"),
            QStringLiteral("countdown_choice"));
        if (!alive) {
            co_return;
        }
        s.abandonPayment();
        s.returnToStart();
        // Set last, after returnToStart, so that the error is the status left on the start view.
        s.setBusy(false, guestStatus((s.strings().*failure)(), GuestStatusTone::error));
    }
}

// A QCoro task begins at once and is not cancelled when its handle is dropped. Nobody awaits it
// here, which is why the coroutine has to catch its own failures.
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
