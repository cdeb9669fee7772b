// The guest screen's state among its real peers: the store, the fake native core, devcloud and
// the payment controller, with hand-fired timers.
#include "app/cloud/offline_upload_sync_controller.h"
#include "app/guest/guest_screen_fixture.h"
#include "app/l10n/localizations.h"
#include "app/payments/checkout_credentials.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace mivo::guest {
namespace {

using namespace testing;
using payments::BoothQrPayment;
using payments::EventCharge;
using payments::EventQrPayment;

// The second photo swaps the first one's sides, so namedLayout("wide", 1600, 900) holds one photo
// of ratio 1600/900 and one of 900/1600. A test can then tell from the ratio alone which photo was
// used. As the second starts as a copy of the first, it needs its own id and photo number. With
// equal sides both ratios are 1.
design::NamedPrintLayout namedLayout(const QString& id, double photoWidth, double photoHeight) {
    design::PrintLayoutElement photo = design::PrintLayout::defaultPhotoElement();
    design::PrintLayoutElement second = photo;
    photo = photo.copyWith({.width = photoWidth, .height = photoHeight});
    second = second.copyWith({.id = QStringLiteral("photo-2"),
                              .width = photoHeight,
                              .height = photoWidth,
                              .photoNumber = 2});
    return design::NamedPrintLayout({
        .id = id,
        .name = id,
        .layout = design::PrintLayout({.elements = {photo, second}}),
    });
}

class GuestStateTest : public GuestScreenTest {};

// Both rows share one fixture, so each round sets up the core's replies and the stored pause anew
// before it starts a state.
TEST_F(GuestStateTest, AStoredPauseKeepsTheCameraAloneAndDisposalStopsThePreviewLast) {
    struct Row {
        bool paused;
        GuestBoothPhase phase;
        std::vector<std::uint32_t> opsBeforeDisposal;
    };
    for (const Row& row :
         {Row{true, GuestBoothPhase::technicalPause, {}},
          Row{false, GuestBoothPhase::start, {kHardwareSnapshotOp, kStartPreviewOp}}}) {
        SCOPED_TRACE(row.paused);
        // The second row compares an exact op list, which holds only if the ops of the round
        // before, its stop included, are gone.
        core_.reset();
        // Disposal sends the stop op in both rows, so its reply is prepared before the state
        // exists.
        core_.ok(kStopPreviewOp);
        core_.ok(kHardwareSnapshotOp, hardwareSnapshotReply(true));
        // The pause must be in the store before the state starts, because the state takes it from
        // the snapshot it loads.
        repository_->settings().updateTechnicalPauseActive(row.paused);
        auto state = startedState();
        ASSERT_TRUE(waitFor([&] { return state->snapshotLoaded(); }));
        EXPECT_EQ(state->phase(), row.phase);
        // Preparing the camera runs on after the snapshot has loaded, so the op list is complete
        // only once the log reports the finish. In the paused row there is no such line to wait
        // for.
        if (!row.paused) {
            // The connected camera's preview is started (and fails: the core has no reply).
            ASSERT_TRUE(waitFor([&] {
                return guestFlowLog().find("prepare_hardware finish") != std::string::npos;
            }));
        }
        EXPECT_EQ(state->phaseView(),
                  row.paused ? GuestPhaseView::technicalPause : GuestPhaseView::start);
        EXPECT_EQ(coreOpsBesidesPrinterPolls(), row.opsBeforeDisposal);

        // Destroying the state is what disposes it. The stop arrives later, hence the wait, and it
        // is sent even when no preview was started: the paused row ends with 0 + 1 ops, the other
        // with 2 + 1.
        state.reset();
        ASSERT_TRUE(
            waitFor([&] { return !coreOps().empty() && coreOps().back() == kStopPreviewOp; }));
        EXPECT_EQ(coreOpsBesidesPrinterPolls().size(), row.opsBeforeDisposal.size() + 1);
    }
}

TEST_F(GuestStateTest, ASnapshotThatFailsIsLoggedKeepsStartDisabledAndEndsNothing) {
    core_.ok(kHardwareSnapshotOp, hardwareSnapshotReply(false));
    // Dropping the table makes the load fail with a real database error. It has to happen before
    // the state starts, or the first refresh would still succeed.
    store_.inspect().exec("DROP TABLE events");
    auto state = startedState();
    ASSERT_TRUE(waitFor([&] {
        return guestFlowLog().find("admin_snapshot refresh_failed error=\"") != std::string::npos;
    })) << guestFlowLog();
    // The log line marks the moment the failure has been handled, so these checks see the settled
    // result and not a load that is still running.
    EXPECT_FALSE(state->snapshotLoaded());
    EXPECT_FALSE(state->adminSnapshot().has_value());
    EXPECT_FALSE(state->startEnabled());
    EXPECT_EQ(state->phase(), GuestBoothPhase::start);
    EXPECT_EQ(state->phaseView(), GuestPhaseView::start);
    // No snapshot means no stored pause: the camera is still prepared.
    ASSERT_TRUE(waitFor([&] { return state->hardwareSnapshot().has_value(); }));
    EXPECT_NE(logs_.text(devices::kHandledErrorLog).find("guest booth configuration refresh"),
              std::string::npos);
    // The default design and the single default layout stand in.
    EXPECT_EQ(state->layoutSet().layouts().size(), 1u);
    EXPECT_EQ(state->selectedNamedLayout().layout().width(), 1800);
    // A missing ratio becomes 0 and fails the comparison with a readable value.
    EXPECT_DOUBLE_EQ(state->capturePreviewAspectRatio().value_or(0), 1.5);
}

// A neutral or absent tone turns into a warning when the camera is connected but has sent no fresh
// frame. Success, warning and error are shown as they are. The status bar needs a warning or an
// error, and the gallery and the technical pause hide it even then.
TEST_F(GuestStateTest, TheDisplayedToneAndTheStatusLineFollowTheCamera) {
    struct Row {
        std::optional<GuestStatusTone> tone;
        bool cameraConnected;
        GuestBoothPhase phase;
        GuestStatusTone displayed;
        bool statusBar;
    };
    using T = GuestStatusTone;
    using P = GuestBoothPhase;
    // The first two rows differ only in the camera: without one, neutral stays neutral and the bar
    // stays hidden; with one, it becomes a warning and the bar appears. The last three rows keep
    // the same error and change the phase.
    const std::vector<Row> rows{
        {T::neutral, false, P::start, T::neutral, false},
        {T::neutral, true, P::start, T::warning, true},
        {std::nullopt, true, P::start, T::warning, true},
        {T::success, true, P::start, T::success, false},
        {T::warning, false, P::start, T::warning, true},
        {T::error, true, P::countdown, T::error, true},
        {T::error, true, P::gallery, T::error, false},
        {T::error, false, P::technicalPause, T::error, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::PrintToString(static_cast<int>(row.displayed)) +
                     guestBoothPhaseText(row.phase).toStdString());
        core_.reset();
        core_.ok(kStopPreviewOp);
        core_.ok(kHardwareSnapshotOp, hardwareSnapshotReply(row.cameraConnected));
        auto state = startedState();
        // The displayed tone depends on whether the camera is connected, so the hardware reply
        // must be in before the tone is read.
        ASSERT_TRUE(waitFor([&] { return state->hardwareSnapshot().has_value(); }));
        // A row without a tone passes an empty status value. That is another input than a neutral
        // status, yet both must give the same display.
        state->setPhase(row.phase, row.tone ? guestStatus(QStringLiteral("status"), *row.tone)
                                            : GuestStatusValue());
        EXPECT_EQ(state->displayedStatusTone(), row.displayed);
        EXPECT_EQ(state->layers().statusBar, row.statusBar);
    }
}

// The limit itself no longer counts as fresh: at 2999 ms the tone is still neutral, at 3000 ms the
// warning is back.
TEST_F(GuestStateTest, AFrameCountsAsFreshForThreeSeconds) {
    core_.ok(kHardwareSnapshotOp, hardwareSnapshotReply(true));
    auto state = startedState();
    ASSERT_TRUE(waitFor([&] { return state->hardwareSnapshot().has_value(); }));
    EXPECT_EQ(state->displayedStatusTone(), GuestStatusTone::warning);
    // The bytes are no real picture. Freshness depends on a frame having arrived, not on whether
    // it can be decoded.
    state->storePreviewFrame(devices::CameraPreviewFrame(QByteArray("jpeg")));
    EXPECT_EQ(state->displayedStatusTone(), GuestStatusTone::neutral);
    EXPECT_FALSE(state->layers().statusBar);
    // Only the clock moves between the readings, so the tone has to be worked out from the frame's
    // age each time it is asked for.
    clock_->advance(std::chrono::milliseconds(2999));
    EXPECT_EQ(state->displayedStatusTone(), GuestStatusTone::neutral);
    clock_->advance(std::chrono::milliseconds(1));
    EXPECT_EQ(state->displayedStatusTone(), GuestStatusTone::warning);
    EXPECT_TRUE(state->layers().statusBar);
}

// The layers and the view come from plain functions of the phase and a few facts, so the table
// calls them directly and starts no state.
TEST_F(GuestStateTest, EachPhaseHasItsOwnLayersAndView) {
    using P = GuestBoothPhase;
    struct Row {
        P phase;
        bool operatorButton;
        bool printerAlert;
        bool countdownCancel;
        GuestPhaseView view;
    };
    const std::vector<Row> rows{
        {P::start, true, true, false, GuestPhaseView::start},
        {P::technicalPause, true, false, false, GuestPhaseView::technicalPause},
        {P::promptChoice, true, true, false, GuestPhaseView::promptChoice},
        {P::payment, true, true, false, GuestPhaseView::payment},
        {P::prepayment, false, true, false, GuestPhaseView::prepayment},
        {P::countdownChoice, true, true, false, GuestPhaseView::countdownChoice},
        {P::gallery, false, true, false, GuestPhaseView::gallery},
        {P::countdown, true, true, true, GuestPhaseView::countdown},
        {P::capturing, true, true, false, GuestPhaseView::capturing},
        {P::captureError, true, true, false, GuestPhaseView::captureError},
        {P::processing, true, true, false, GuestPhaseView::processing},
        {P::result, true, true, false, GuestPhaseView::result},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(guestBoothPhaseText(row.phase).toStdString());
        const GuestScreenLayers layers =
            guestScreenLayers({.phase = row.phase, .statusWorthShowing = true});
        EXPECT_EQ(layers.operatorButton, row.operatorButton);
        EXPECT_EQ(layers.printerAlertAllowed, row.printerAlert);
        EXPECT_EQ(layers.countdownCancel, row.countdownCancel);
        // The two flags stand for a held prepaid session and for paused payments. With both false
        // the view follows the phase alone.
        EXPECT_EQ(guestPhaseView(row.phase, false, false), row.view);
    }
    // A held prepaid session shows the prepayment screen at start, even while payments pause.
    EXPECT_EQ(guestPhaseView(P::start, true, true), GuestPhaseView::prepayment);
    // Paused payments change the view but not the phase: the phase passed in is still start.
    EXPECT_EQ(guestPhaseView(P::start, false, true), GuestPhaseView::technicalPause);
}

// Each row sets up the event, the booth, the sign-in and the payment controller, then checks what
// follows from the charge. Rejected credentials turn a QR event into unavailable, which pauses the
// screen, or into free when the booth's outage behaviour says so. Session codes override that
// pause and also switch off paid mode.
TEST_F(GuestStateTest, TheChargeOfASessionDecidesBadgeBandAndPause) {
    // The outage behaviour is left at its default here, and the row "outage pauses" relies on that
    // default leading to a pause.
    const BoothQrPayment boothOn(BoothQrPayment::Fields{.enabled = true, .priceMinor = 8000});
    const BoothQrPayment boothFreeOutage(
        BoothQrPayment::Fields{.enabled = true,
                               .priceMinor = 8000,
                               .outageBehavior = payments::PaymentOutageBehavior::free});
    const EventQrPayment qr(EventQrPayment::Fields{.mode = payments::EventPaymentMode::paid});
    const EventQrPayment terminal(
        EventQrPayment::Fields{.mode = payments::EventPaymentMode::paid,
                               .method = payments::EventPaymentMethod::terminal});
    enum class Payments { disabled, ready, simulation };
    // The fields from event to sessionCodes are the inputs of a row; those from charge on are the
    // expected results.
    struct Row {
        const char* name;
        std::optional<EventQrPayment> event;
        BoothQrPayment booth;
        bool signedIn;
        Payments controller;
        bool credentialsRejected;
        bool sessionCodes;
        EventCharge charge;
        bool stripe;
        bool paid;
        GuestPriceBadge badge;
        bool band;
        GuestPhaseView view;
    };
    using B = GuestPriceBadge;
    using V = GuestPhaseView;
    // Neighbouring rows differ in few inputs, so that a failure points at one rule. Signing out of
    // a QR event leaves the charge at qr and only ends stripe mode. A terminal event stays paid
    // when the terminal can't take payments: just its badge changes from price to unavailable.
    const std::vector<Row> rows{
        {"no event", std::nullopt, boothOn, true, Payments::disabled, false, false,
         EventCharge::free, false, false, B::none, false, V::start},
        {"free event", EventQrPayment(), BoothQrPayment(), true, Payments::disabled, false, false,
         EventCharge::free, false, false, B::none, false, V::start},
        {"qr signed in", qr, boothOn, true, Payments::disabled, false, false, EventCharge::qr, true,
         false, B::none, false, V::start},
        {"qr signed out", qr, boothOn, false, Payments::disabled, false, false, EventCharge::qr,
         false, false, B::none, false, V::start},
        {"terminal ready", terminal, boothOn, false, Payments::ready, false, false,
         EventCharge::terminal, false, true, B::price, false, V::start},
        {"terminal not payable", terminal, boothOn, false, Payments::disabled, false, false,
         EventCharge::terminal, false, true, B::unavailable, false, V::start},
        {"terminal simulated", terminal, boothOn, false, Payments::simulation, false, false,
         EventCharge::terminal, false, true, B::unavailable, true, V::start},
        {"outage pauses", qr, boothOn, true, Payments::disabled, true, false,
         EventCharge::unavailable, false, false, B::none, false, V::technicalPause},
        {"outage free", qr, boothFreeOutage, true, Payments::disabled, true, false,
         EventCharge::free, false, false, B::none, false, V::start},
        {"session codes", terminal, boothOn, false, Payments::disabled, false, true,
         EventCharge::terminal, false, false, B::none, false, V::start},
        {"session codes in outage", qr, boothOn, true, Payments::disabled, true, true,
         EventCharge::unavailable, false, false, B::none, false, V::start},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row gets a store of its own, so no event or setting of an earlier row can reach it.
        // The store lives until the end of the round, and what uses it has to be gone by then.
        storage::testing::StoreFixture fresh;
        repository_ = fresh.open();
        if (row.event) {
            createEvent(
                [&](storage::EventSettingsUpdate& update) { update.qrPayment = *row.event; });
            // Session codes are switched on per event as well as globally, so the id of the event
            // just created is read back from the store.
            const QString eventId = repository_->events().loadAdminSnapshot().currentEvent->id;
            sessionCodes_.setGlobalEnabled(row.sessionCodes);
            sessionCodes_.setEventEnabled(eventId, row.sessionCodes);
        }
        setBoothQrPayment(row.booth);
        // This is a free function and not part of the row's new store, so it is called for every
        // row, with false too, to replace the value of the row before.
        payments::setCheckoutCredentialsRejected(row.credentialsRejected);
        if (row.controller == Payments::ready) {
            openReadyTerminal();
        } else if (row.controller == Payments::simulation) {
            // The defaults are changed in two places: simulation alone isn't the case tested here,
            // payments are enabled as well.
            payments::PaymentConfig config = payments::PaymentConfig::defaults();
            config.enabled = true;
            config.simulation = true;
            openPayments(config);
        } else {
            openPayments();
        }
        auto state = startedState(row.signedIn);
        ASSERT_TRUE(waitFor([&] { return state->snapshotLoaded(); }));
        // The facts are taken once and handed to all three functions, so charge, stripe and paid
        // mode are judged on the same input.
        const GuestChargeFacts facts = state->chargeFacts();
        EXPECT_EQ(eventCharge(facts), row.charge);
        EXPECT_EQ(stripeMode(facts), row.stripe);
        EXPECT_EQ(paidMode(facts), row.paid);
        EXPECT_EQ(state->layers().priceBadge, row.badge);
        EXPECT_EQ(state->layers().simulationNotice, row.band);
        EXPECT_EQ(state->phaseView(), row.view);
        // The gallery is offered when none of the three applies. The signed-out QR row shows that
        // the charge alone doesn't decide it: its charge is qr, but all three are false, so the
        // gallery is there.
        EXPECT_EQ(state->offersGallery(), !row.paid && !row.sessionCodes && !row.stripe);
        // The start price follows paid mode and not the badge: the row "terminal not payable" has
        // a price although its badge says unavailable.
        EXPECT_EQ(state->startPriceMinor().has_value(), row.paid);
        EXPECT_EQ(state->showsLayoutPrices(), row.stripe);
        // The notice belongs to the start screen, so moving the same state on to payment must hide
        // it.
        if (row.band) {
            state->setPhase(GuestBoothPhase::payment, {});
            EXPECT_FALSE(state->layers().simulationNotice);
        }
        // The order matters: the state uses the repository, and the repository uses the store that
        // ends with this round.
        state.reset();
        repository_.reset();
    }
}

TEST_F(GuestStateTest, OnlyAnOfferedOtherLayoutIsChosenAndTheAspectRatioFollowsThePlan) {
    createEvent();
    // The layout "hidden" is in the set but not among the guest ids. It stands for a layout that
    // exists and isn't offered, unlike "missing", which doesn't exist at all.
    const design::PrintLayoutSet set(
        {namedLayout(QStringLiteral("wide"), 1600, 900),
         namedLayout(QStringLiteral("square"), 800, 800),
         namedLayout(QStringLiteral("hidden"), 300, 900)},
        QStringLiteral("wide"),
        {.guestSelectionEnabled = true,
         .guestLayoutIds = {QStringLiteral("wide"), QStringLiteral("square")}});
    repository_->events().updateCurrentLayoutSet(set);
    auto state = startedState();
    ASSERT_TRUE(waitFor([&] { return state->snapshotLoaded(); }));
    EXPECT_EQ(state->selectedNamedLayout().id(), QStringLiteral("wide"));
    EXPECT_DOUBLE_EQ(state->capturePreviewAspectRatio().value_or(0), 1600.0 / 900);

    // The spy is attached after the snapshot has loaded, so the changes from loading aren't
    // counted.
    QSignalSpy changes(state.get(), &GuestBoothScreenState::changed);
    state->onSelectLayout(QStringLiteral("hidden"));
    state->onSelectLayout(QStringLiteral("missing"));
    EXPECT_EQ(changes.count(), 0);
    state->onSelectLayout(QStringLiteral("square"));
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(state->selectedNamedLayout().id(), QStringLiteral("square"));
    // Choosing the current layout again is no change: the count stays at 1.
    state->onSelectLayout(QStringLiteral("square"));
    EXPECT_EQ(changes.count(), 1);
    // Without a capture plan the ratio comes from the first photo of the chosen layout, here 800 /
    // 800.
    EXPECT_DOUBLE_EQ(state->capturePreviewAspectRatio().value_or(0), 1.0);

    // With a plan, the plan's photo at the index, the index held to the last photo.
    const design::NamedPrintLayout wide = namedLayout(QStringLiteral("wide"), 1600, 900);
    // The session gets "wide" while the guest's choice is still "square". A ratio other than 1
    // therefore proves that the session's layout and plan are used.
    state->sessionData().layout = wide.layout();
    state->sessionData().capturePlan = repository_->sessionPhotos().createLayoutCapturePlan({1, 2});
    // The plan has two photos, so the valid indexes are 0 and 1. Index 5 is held to the second
    // photo, 900 / 1600 = 0.5625, and -1 to the first, 1600 / 900.
    for (const auto& [index, ratio] : std::vector<std::pair<int, double>>{
             {0, 1600.0 / 900}, {1, 900.0 / 1600}, {5, 900.0 / 1600}, {-1, 1600.0 / 900}}) {
        SCOPED_TRACE(index);
        state->sessionData().currentPhotoIndex = index;
        EXPECT_DOUBLE_EQ(state->capturePreviewAspectRatio().value_or(0), ratio);
    }
}

TEST_F(GuestStateTest, OnlyWithoutASignOutTheScreenRetriesTheQueuedUploads) {
    createEvent();
    // The timers are fired by hand, so a running timer with the upload interval is the sign of
    // retrying; no upload has to take place.
    const auto retrying = [&] {
        const auto running = timers_->runningIntervals();
        return std::find(running.begin(), running.end(), cloud::kOfflineUploadInterval) !=
               running.end();
    };
    for (const bool withSignOut : {false, true}) {
        SCOPED_TRACE(withSignOut);
        GuestBoothScreenEnvironment services = environment();
        if (withSignOut) {
            // An empty function is enough: it counts that a sign-out is set, not what it does.
            services.onSignOut = [] {};
        }
        // The state is built here from the changed environment, so the test must call start()
        // itself. The environment is moved into the state, which is why each round asks for a new
        // one.
        auto state = std::make_unique<GuestBoothScreenState>(std::move(services));
        state->start();
        ASSERT_TRUE(waitFor([&] { return state->snapshotLoaded(); }));
        EXPECT_EQ(retrying(), !withSignOut);
        // Destroying the state must stop the timer. One left over from the first round would also
        // make the second round look as if it were retrying.
        state.reset();
        EXPECT_FALSE(retrying());
    }
}

} // namespace
} // namespace mivo::guest
