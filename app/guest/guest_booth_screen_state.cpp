/*
 * Turns what the session steps report into what the views draw. A step calls a writer, the writer
 * stores its value and announces it through notifyChanged, and the rebuilt view asks the getters,
 * which work their answers out at that moment from the admin snapshot, the session, the charge and
 * the hardware state. Until a snapshot is set, the design, the layouts and the charge facts fall
 * back to defaults, so the view can be drawn before the first load. Waits for a painted frame and
 * late session results are checked here against tickets before they may act.
 */
#include "app/guest/guest_booth_screen_state.h"

#include "app/cloud/offline_upload_sync_controller.h"
#include "app/guest/guest_ai_processing.h"
#include "app/guest/guest_camera.h"
#include "app/guest/guest_qr_payment.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/booth_locale_scope.h"
#include "app/payments/checkout_credentials.h"
#include "app/payments/payment_controller.h"
#include "app/shell/next_frame.h"

#include <QWidget>
#include <algorithm>

namespace mivo::guest {

using payments::PaymentState;

// Three things must hold: the ticket counts, the session is not abandoned, and the plan in the
// session is the one the work began with. The plan check catches a result of plan A that arrives
// when plan B is already running, which a ticket of the screen's lifetime alone would let through.
bool GuestBoothScreenState::isSessionResultCurrent(
    const support::TaskTicket& ticket, const std::optional<QString>& planSessionId) const {
    if (!ticket.isCurrent() || sessionAborted()) {
        return false;
    }
    // No plan counts as a value of its own: work begun before any plan existed passes an empty id
    // and stays current only while the session still has no plan.
    const std::optional<QString> current =
        session_.capturePlan ? std::optional<QString>(session_.capturePlan->sessionId)
                             : std::nullopt;
    return current == planSessionId;
}

QString GuestBoothScreenState::locale() const {
    return env_.localeScope ? env_.localeScope->locale() : QStringLiteral("cs");
}

void GuestBoothScreenState::setView(QWidget* view) {
    view_ = view;
}

QWidget* GuestBoothScreenState::view() const {
    return view_.data();
}

// The view is held by a QPointer, so a widget deleted earlier arrives here as null instead of as a
// dangling pointer.
QCoro::Task<bool> GuestBoothScreenState::afterNextFrame() {
    QWidget* view = view_.data();
    auto frame = shell::afterNextFrame(view);
    co_return co_await frame;
}

namespace {

// A free coroutine whose parameters are taken by value, so the task, the ticket and the callback
// live in its own frame after runAfterNextFrame has returned. References would dangle at the first
// suspension. It reads no member of the state; the ticket decides after the wait whether the
// callback may still touch it.
QCoro::Task<> afterFrameThen(QCoro::Task<bool> frame, support::TaskTicket alive,
                             std::function<void()> callback) {
    const bool drawn = co_await frame;
    if (drawn && alive) {
        callback();
    }
}

} // namespace

void GuestBoothScreenState::runAfterNextFrame(std::function<void()> callback) {
    (void)afterFrameThen(afterNextFrame(), lifetime(), std::move(callback)); // runs on by itself
}

// Inside a batch the change is only remembered, and the last ChangeBatch destructor emits it. A
// writer that sets a field without calling this leaves the view showing the old value.
void GuestBoothScreenState::notifyChanged() {
    if (changeBatches_ > 0) {
        changedInBatch_ = true;
        return;
    }
    emit changed();
}

void GuestBoothScreenState::stepValuesChanged() {
    notifyChanged();
}

// A counter rather than a flag, so batches can nest when one step calls another that opens its
// own.
GuestBoothScreenState::ChangeBatch::ChangeBatch(GuestBoothScreenState& state) : state_(state) {
    ++state_.changeBatches_;
}

// With two nested batches the count runs 1, 2, 1, 0, and three setter calls inside them give one
// changed() at 0. A batch in which nothing changed emits nothing. The flag is cleared before the
// signal, so a slot that opens a batch of its own starts with a clean record.
GuestBoothScreenState::ChangeBatch::~ChangeBatch() {
    if (--state_.changeBatches_ == 0 && state_.changedInBatch_) {
        state_.changedInBatch_ = false;
        emit state_.changed();
    }
}

void GuestBoothScreenState::setPhase(GuestBoothPhase phase, GuestStatusValue status) {
    phase_ = phase;
    status_ = std::move(status);
    notifyChanged();
}

void GuestBoothScreenState::setStatus(GuestStatusValue status) {
    status_ = std::move(status);
    notifyChanged();
}

void GuestBoothScreenState::setBusy(bool busy) {
    busy_ = busy;
    notifyChanged();
}

void GuestBoothScreenState::setBusy(bool busy, GuestStatusValue status) {
    busy_ = busy;
    status_ = std::move(status);
    notifyChanged();
}

// Clears the flag directly instead of through setBusy, whose own notification would show the view
// an idle screen still in the old phase.
void GuestBoothScreenState::endBusy(GuestBoothPhase phase, GuestStatusValue status) {
    busy_ = false;
    setPhase(phase, std::move(status));
}

// The change is applied to the live data, and the view hears of it only after the function
// returns. Calling another writer from inside it would, outside a batch, rebuild the view from
// half-changed data.
void GuestBoothScreenState::updateSession(const std::function<void(GuestSessionData&)>& change) {
    change(session_);
    notifyChanged();
}

void GuestBoothScreenState::updateCharge(const std::function<void(GuestChargeState&)>& change) {
    change(charge_);
    notifyChanged();
}

void GuestBoothScreenState::setAdminSnapshot(storage::BoothAdminSnapshot snapshot) {
    adminSnapshot_ = std::move(snapshot);
    notifyChanged();
}

void GuestBoothScreenState::setSessionCodesActive(bool active) {
    sessionCodesActive_ = active;
    notifyChanged();
}

void GuestBoothScreenState::setHardwareSnapshot(devices::HardwareSnapshot snapshot) {
    hardwareSnapshot_ = std::move(snapshot);
    notifyChanged();
}

void GuestBoothScreenState::setSelectedLayoutId(std::optional<QString> id) {
    selectedLayoutId_ = std::move(id);
    notifyChanged();
}

void GuestBoothScreenState::setDownloadMessage(std::optional<QString> message) {
    downloadMessage_ = std::move(message);
    notifyChanged();
}

void GuestBoothScreenState::setResultPhoto(std::optional<devices::CapturedPhoto> photo) {
    resultPhoto_ = std::move(photo);
    notifyChanged();
}

void GuestBoothScreenState::setPrinting(bool printing) {
    printing_ = printing;
    notifyChanged();
}

void GuestBoothScreenState::setAbortedWorkRunning(bool running) {
    abortedWorkRunning_ = running;
    notifyChanged();
}

// With the frame gone, the next one to arrive counts as a first frame again in storePreviewFrame
// and rebuilds the view.
void GuestBoothScreenState::clearPreviewFrame() {
    previewFrame_.reset();
    previewFrameAt_ = {};
    notifyChanged();
}

// Moving the time on is enough to keep previewReady true while the camera repeats the same
// picture.
void GuestBoothScreenState::notePreviewFrameAgain(support::Clock::TimePoint at) {
    previewFrameAt_ = at;
}

void GuestBoothScreenState::onStartBlocked() {
    camera_->onStartBlocked();
}

// Whether a frame was already shown has to be read before the new one is stored, since afterwards
// the answer would be yes every time.
void GuestBoothScreenState::storePreviewFrame(devices::CameraPreviewFrame frame) {
    const bool shown = previewFrame_.has_value();
    previewFrame_ = std::move(frame);
    previewFrameAt_ = clock_->now();
    if (shown) {
        emit previewFrameChanged();
    } else {
        notifyChanged();
    }
}

design::ScreenDesignConfig GuestBoothScreenState::screenDesign() const {
    return adminSnapshot_ ? adminSnapshot_->screenDesign : design::ScreenDesignConfig::defaults();
}

design::PrintLayoutSet GuestBoothScreenState::layoutSet() const {
    if (adminSnapshot_) {
        return adminSnapshot_->layoutSet;
    }
    return design::PrintLayoutSet::single(design::PrintLayout::defaultPage());
}

// Tries the guest's choice, then the set's own selection, then the first layout offered, and only
// with nothing offered the set's selection regardless. A choice that a newly loaded snapshot no
// longer offers thus falls through without having to be cleared. The result is a copy, as the
// lists searched are local.
design::NamedPrintLayout GuestBoothScreenState::selectedNamedLayout() const {
    const design::PrintLayoutSet set = layoutSet();
    const std::vector<design::NamedPrintLayout> offered = set.guestLayouts();
    const auto withId = [&](const QString& id) {
        return std::find_if(
            offered.begin(), offered.end(),
            [&](const design::NamedPrintLayout& layout) { return layout.id() == id; });
    };
    if (selectedLayoutId_) {
        if (const auto found = withId(*selectedLayoutId_); found != offered.end()) {
            return *found;
        }
    }
    if (const auto found = withId(set.selectedId()); found != offered.end()) {
        return *found;
    }
    return offered.empty() ? set.selected() : offered.front();
}

// A running session's own layout goes before the selected one, so a snapshot loaded meanwhile does
// not reshape the preview in mid-session.
std::optional<double> GuestBoothScreenState::capturePreviewAspectRatio() const {
    const design::PrintLayout layout =
        session_.layout ? *session_.layout : selectedNamedLayout().layout();
    std::optional<std::int64_t> photoNumber;
    if (session_.capturePlan && !session_.capturePlan->photos.empty()) {
        const auto& photos = session_.capturePlan->photos;
        // The plan is known not to be empty here, which the clamp needs: its upper bound would
        // otherwise be -1, below the lower one. With four photos last is 3, so an index of 4, past
        // the final shot, still reads the fourth photo.
        const int last = static_cast<int>(photos.size()) - 1;
        photoNumber =
            photos[static_cast<std::size_t>(std::clamp(session_.currentPhotoIndex, 0, last))]
                .photoNumber;
    } else {
        // Before a plan exists the preview takes the shape of the first photo the layout requires.
        const std::vector<std::int64_t> required = layout.requiredPhotoNumbers();
        if (!required.empty()) {
            photoNumber = required.front();
        }
    }
    if (!photoNumber) {
        return std::nullopt;
    }
    return layout.previewAspectRatioForPhoto(*photoNumber);
}

// A style whose name is blank counts as having none, as does an id missing from the session's
// prompts.
std::optional<QString> GuestBoothScreenState::selectedAiStyleName() const {
    if (!session_.selectedPromptId) {
        return std::nullopt;
    }
    for (const storage::PromptLibraryEntry& style : session_.prompts) {
        if (style.id == *session_.selectedPromptId && !style.name.trimmed().isEmpty()) {
            return style.name.trimmed();
        }
    }
    return std::nullopt;
}

// The comparison is strict: a frame 2.9 seconds old is ready, one of exactly 3 seconds is not. A
// frame ages without any signal, so the answer can change between two rebuilds.
bool GuestBoothScreenState::previewReady() const {
    return previewFrame_.has_value() && clock_->now() - previewFrameAt_ < kFreshFrame;
}

// Only a neutral tone is raised to a warning, when the camera is connected but its picture is
// missing or stale; any other tone a step has set stays as it is.
GuestStatusTone GuestBoothScreenState::displayedStatusTone() const {
    const GuestStatusTone tone = status_ ? status_->tone : GuestStatusTone::neutral;
    const bool cameraConnected = hardwareSnapshot_ && hardwareSnapshot_->camera().connected();
    if (tone == GuestStatusTone::neutral && cameraConnected && !previewReady()) {
        return GuestStatusTone::warning;
    }
    return tone;
}

bool GuestBoothScreenState::showStatusBar() const {
    const GuestStatusTone tone = displayedStatusTone();
    // The outcome of an AI step is the guest's to read, in whatever tone.
    return tone == GuestStatusTone::warning || tone == GuestStatusTone::error ||
           (ai_ && ai_->showsStatusLine());
}

QString GuestBoothScreenState::statusText() const {
    return status_ ? status_->text : strings_->guestPreparingHardware();
}

// Gathers the charge inputs in one value, so that rules asked one after another judge the same
// moment. Callers with several questions take it once and pass it on. Without a snapshot or an
// event, the matching fields keep their defaults.
GuestChargeFacts GuestBoothScreenState::chargeFacts() const {
    const payments::PaymentController& controller = env_.paymentController;
    GuestChargeFacts facts;
    if (adminSnapshot_) {
        facts.booth = adminSnapshot_->settings.boothQrPayment;
        if (adminSnapshot_->currentEvent) {
            facts.eventPayment = adminSnapshot_->currentEvent->qrPayment;
            facts.eventPrints = adminSnapshot_->currentEvent->printEnabled;
        }
    }
    facts.credentialsRejected = payments::checkoutCredentialsRejected();
    facts.sessionCodesActive = sessionCodesActive_;
    facts.signedIn = cloudEnabled();
    facts.qrMode = charge_.mode == ChargeMode::qr;
    facts.qrPaid = charge_.qr.paid;
    facts.openPayment = controller.pendingTransaction().has_value();
    facts.needsReview = controller.state() == PaymentState::needsReview;
    facts.canPay = controller.canPay();
    facts.simulation = controller.config().simulation;
    facts.priceMinor = controller.config().priceMinor;
    facts.digitalPriceMinor = controller.config().digitalPriceMinor;
    return facts;
}

GuestPhaseView GuestBoothScreenState::phaseView() const {
    return guestPhaseView(phase_, charge_.prepaidSession.has_value(), paymentPause(chargeFacts()));
}

GuestScreenLayers GuestBoothScreenState::layers() const {
    const GuestChargeFacts facts = chargeFacts();
    return guestScreenLayers({
        .phase = phase_,
        .prepaidHeld = charge_.prepaidSession.has_value(),
        .paidMode = paidMode(facts),
        .terminalBlocksStart = terminalBlocksStart(facts),
        .simulation = facts.simulation,
        .statusWorthShowing = showStatusBar(),
    });
}

// The second condition matters because selectedNamedLayout returns a layout even when none is
// offered to guests.
bool GuestBoothScreenState::startEnabled() const {
    return canStart() && !layoutSet().guestLayouts().empty();
}

std::optional<std::int64_t> GuestBoothScreenState::startPriceMinor() const {
    const GuestChargeFacts facts = chargeFacts();
    if (!paidMode(facts)) {
        return std::nullopt;
    }
    return startingPriceMinor(facts);
}

bool GuestBoothScreenState::showsLayoutPrices() const {
    return stripeMode(chargeFacts());
}

std::optional<std::int64_t>
GuestBoothScreenState::guestPriceFor(const design::NamedPrintLayout& layout) const {
    // The namespace is spelled out because this member hides the free function of the same name.
    return guest::guestPriceFor(chargeFacts(), &layout);
}

bool GuestBoothScreenState::offersGallery() const {
    const GuestChargeFacts facts = chargeFacts();
    return !paidMode(facts) && !sessionCodesActive_ && !stripeMode(facts);
}

// A repeated tap or an id not among the offered layouts changes nothing and causes no rebuild.
void GuestBoothScreenState::onSelectLayout(const QString& id) {
    if (selectedLayoutId_ == id) {
        return;
    }
    const std::vector<design::NamedPrintLayout> offered = layoutSet().guestLayouts();
    const bool isOffered =
        std::any_of(offered.begin(), offered.end(),
                    [&](const design::NamedPrintLayout& layout) { return layout.id() == id; });
    if (!isOffered) {
        return;
    }
    selectedLayoutId_ = id;
    notifyChanged();
}

// An AI slot counts only if the layout also requires that photo: with 1, 2 and 3 required, AI
// number 3 gives true and AI number 4 gives false.
bool GuestBoothScreenState::layoutNeedsAi(const design::PrintLayout& layout, bool cloudEnabled) {
    if (!cloudEnabled) {
        return false;
    }
    const std::vector<std::int64_t> required = layout.requiredPhotoNumbers();
    const std::vector<std::int64_t>& ai = layout.aiPhotoNumbers();
    return std::any_of(required.begin(), required.end(), [&](std::int64_t number) {
        return std::find(ai.begin(), ai.end(), number) != ai.end();
    });
}

bool GuestBoothScreenState::sessionNeedsAi() const {
    return session_.layout && layoutNeedsAi(*session_.layout, cloudEnabled());
}

bool GuestBoothScreenState::paymentDialogOpen() const {
    return qrPayment_->dialogOpen();
}

// True from the payment of an order until its delivery; an unpaid order does not count.
bool GuestBoothScreenState::qrOrderUndelivered() const {
    return charge_.qr.order.has_value() && charge_.qr.paid && !charge_.qr.delivered;
}

} // namespace mivo::guest
