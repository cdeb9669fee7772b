// The QR order paid after the photo on the shown screen, among the screen's real peers: devcloud's
// guest payment function (a test moves its checkout to paid), the fake native core printing, the
// payment controller at a terminal simulator, and hand-fired timers. The print is read as a
// phone's reader would: no code while the payment is due, the download page once it is paid.
#include "app/admin/admin_console_dialogs.h"
#include "app/admin/print_copies_dialog.h"
#include "app/devices/boundary_bytes_for_test.h"
#include "app/devices/boundary_reader.h"
#include "app/guest/guest_filter_choice.h"
#include "app/guest/guest_print_calls_for_test.h"
#include "app/guest/guest_qr_payment.h"
#include "app/guest/guest_result_fixture_for_test.h"
#include "app/guest/guest_result_idle.h"
#include "app/guest/guest_session_upload.h"
#include "app/l10n/app_localizations.h"
#include "app/payments/screens/stripe_payment_dialog.h"
#include "app/payments/screens/stripe_payment_panel.h"
#include "app/payments/screens/terminal_payment_dialog.h"
#include "app/shell/pin_pad_dialog.h"
#include "testing/qr_reader.h"
#include "testing/screenshots.h"

#include <QAbstractButton>
#include <QLabel>
#include <algorithm>
#include <gtest/gtest.h>

namespace mivo::guest {
namespace {

using namespace testing;
using namespace std::chrono_literals;
using devices::testing::Bytes;
using mivo::testing::grabScreenshot;
using mivo::testing::readQrCodes;
using payments::EventQrPayment;

// The fake core is scripted by operation number. The fixture's constructor registers the reply to
// this one, so every filter rendering in these tests gets the same canned picture, whatever matrix
// was asked for.
constexpr std::uint32_t kColorMatrixOp = 5;

// The default Czech design whose payment screen also carries the sharing screen's print, done and
// download buttons, so that the rules which hide them while the payment is due are seen at work.
QString designWithEveryResultButton(bool filters) {
    // Works on the JSON form of the default design. The loop reads the sharing buttons while it
    // appends to the payment buttons, two separate arrays, so appending cannot invalidate the
    // iteration.
    design::Json document = design::ScreenDesignConfig::defaults(u"cs").json();
    for (const design::Json& button : document["sharing"]["buttons"]) {
        const std::string action = button["action"];
        if (action == "print" || action == "done" || action == "show_qr") {
            document["payment"]["buttons"].push_back(button);
        }
    }
    // With the strip hidden the result has no filter session, and the paid print then has to come
    // from the finish's own composer. The tests use both settings to reach both ways of composing.
    document["sharing"]["filter_strip"]["hidden"] = !filters;
    return QString::fromStdString(document.dump());
}

// The tests share one path: chargedEvent stores the event, unpaidResult shows its finished
// session, a tap on pay opens the checkout that checkoutDialog waits for, and payCheckout settles
// it. The event has to be stored first, because the screen loads its settings when it is built.
class QrPaymentTest : public GuestResultScreenTest {
  protected:
    explicit QrPaymentTest(devcloud::TestCloud::Options cloud = {})
        : GuestResultScreenTest(std::move(cloud)) {
        // Printing succeeds unless a test registers another reply for the same operation, which
        // then replaces this one. The failed print test does so twice, first to refuse and later
        // to accept.
        core_.ok(kPrintPhotoOp, printJobReply(true));
        const QByteArray filtered = jpegOf(QColor(20, 160, 60));
        // The reply is the picture's byte count as a 32-bit number followed by that many JPEG
        // bytes.
        core_.ok(kColorMatrixOp,
                 Bytes().u32(std::uint32_t(filtered.size())).append(filtered).data());
    }
    // The screen goes first, while the fixture's timers and peers still exist. The rounds then let
    // waiting work run out; there are several because a fired timer or a handled event can start
    // another one.
    ~QrPaymentTest() override {
        navigator_.reset();
        for (int round = 0; round < 3; ++round) {
            timers_->fireAll();
            QCoreApplication::processEvents();
        }
    }

    // The current event charges 150 Kč a print by QR after the photo.
    void chargedEvent(const std::function<void(storage::EventSettingsUpdate&)>& edit = {},
                      bool filters = false) {
        createEvent([&](storage::EventSettingsUpdate& update) {
            // 15000 minor units are 150.00 Kč: the pay button shows 150 Kč, one sheet makes a
            // checkout of 15000 and two sheets one of 30000.
            update.qrPayment = EventQrPayment(EventQrPayment::Fields{
                .mode = payments::EventPaymentMode::paid, .priceMinor = 15000});
            // The edit runs after the charge is set and so can replace it, as the terminal test
            // does with a charge of its own.
            if (edit) {
                edit(update);
            }
        });
        // The design is stored by a second update that needs the event's id, so the event must
        // already exist and be the current one.
        storage::EventAssetStateUpdate design;
        design.screenDesignJson = designWithEveryResultButton(filters);
        repository_->events().updateEventAssetState(
            repository_->events().loadAdminSnapshot().currentEvent->id, design);
    }
    // The result of a session started as the session start starts a QR-charged one.
    GuestBoothScreen& unpaidResult(const design::NamedPrintLayout& layout = qrLayout()) {
        GuestBoothScreenEnvironment env = environment();
        // No upload queue of the screen's own: its 45 s pass would pass for the idle period.
        env.onSignOut = [] {};
        // The returned reference stays usable until navigator_ is reset or this helper is called
        // again, since either takes the screen down.
        auto* screen = new GuestBoothScreen(std::move(env));
        navigator_ = std::make_unique<shell::Navigator>(screen);
        navigator_->resize(kScreen);
        navigator_->show();
        GuestBoothScreenState& state = screen->state();
        // The charge mode below is worked out from the charge facts, so the event's snapshot and
        // the hardware's must have arrived before they are read.
        EXPECT_TRUE(waitFor([&] { return state.snapshotLoaded() && state.hardwareSnapshot(); }));
        // The session start itself is not run here, so its decision is made by hand: a signed-in
        // booth charges by QR, one without a sign-in gives the result free.
        state.chargeData().mode =
            (state.chargeFacts().signedIn) ? ChargeMode::qr : ChargeMode::free;
        runTask(state.finishLayoutSession(captured(state, layout)));
        // The end of the finish does not yet mean a visible picture, and screenshots taken too
        // early would show an empty preview, so the helper also waits for the image.
        EXPECT_TRUE(waitFor([&] {
            auto* preview = resultPreview(*screen);
            return preview && !preview->shownImage().isNull();
        }));
        return *screen;
    }

    // The codes a phone finds on the print the result shows, and on the final print on disk.
    static std::vector<std::string> codesOnShownPrint(const GuestBoothScreenState& state) {
        // Reads the bytes held in memory, which can differ from the file on disk; the tests check
        // both, because the payment has to replace both. A result must be showing, as the photo is
        // dereferenced unchecked.
        return readQrCodes(QImage::fromData(state.shownResultPhoto()->bytes()));
    }
    // Loads the file anew at each call, so the same helper sees the print before and after it is
    // overwritten. It needs a session that still has its capture plan.
    static std::vector<std::string> codesOnFinalPrint(const GuestBoothScreenState& state) {
        return readQrCodes(QImage(state.session().capturePlan->layoutPath));
    }

    // Finds the button by object name at any depth in the dialog. A missing dialog gives null, as
    // a missing button does.
    QAbstractButton* dialogButton(QDialog* dialog, const char* name) const {
        return dialog ? dialog->findChild<QAbstractButton*>(QLatin1String(name)) : nullptr;
    }
    // The QR checkout dialog once its checkout is created.
    payments::StripePaymentDialog* checkoutDialog() {
        payments::StripePaymentDialog* dialog = nullptr;
        // An open dialog is not enough: payCheckout and the tests take the session id, address and
        // amount from the checkout, which arrives from the payment function after the dialog has
        // opened.
        EXPECT_TRUE(waitFor([&] {
            dialog = openDialog<payments::StripePaymentDialog>();
            return dialog && dialog->panel()->state().checkout().has_value();
        }));
        return dialog;
    }
    void payCheckout(payments::StripePaymentDialog* dialog) {
        // The cloud's record moves first and the poll timer fires second, so that the status query
        // finds the checkout paid. In the other order the poll would see an open checkout and the
        // dialog would go on waiting. The call returns before the outcome is handled, so callers
        // wait for the delivery or the print.
        cloud_.moveCheckout(dialog->panel()->state().checkout()->sessionId.toStdString(), "paid");
        timers_->fire(GuestQrPayment::kStatusPoll);
    }

    std::vector<PrintCall> printCalls() const { return printCallsOf(core_); }
    bool idleArmed() const {
        // The idle timer is recognised by its interval alone, so another running timer with the
        // same interval would be mistaken for it.
        const auto running = timers_->runningIntervals();
        return std::find(running.begin(), running.end(), GuestResultIdle::kDefaultIdle) !=
               running.end();
    }
    // Counts the requests of the whole test so far, so a test that has already paid must compare
    // with an earlier count instead of zero.
    std::size_t paymentCalls() { return requestsTo("guestPayment").size(); }
    // The text of the sharing screen's print button, which the paid result's prints show.
    static QString sharingPrintText(const GuestBoothScreenState& state) {
        // The design is kept in a local because the loop refers to buttons inside it. Without a
        // print button the result is an empty string.
        const design::ScreenDesignConfig design = state.screenDesign();
        for (const design::ScreenButtonDesign& button : design.sharing().buttons) {
            if (button.action == QStringLiteral("print")) {
                return button.text;
            }
        }
        return {};
    }
};

// devcloud edits every photo at once (handing the originals back), and the fake core normalises
// each downloaded photo into one blue picture: the AI print is told from the first by its colour.
class QrPaymentAiTest : public QrPaymentTest {
  protected:
    // Static because it is called for the base class's constructor argument, before this object's
    // own members exist.
    static devcloud::TestCloud::Options simulatedAi() {
        devcloud::TestCloud::Options options;
        options.simulateAi = true;
        return options;
    }
    QrPaymentAiTest() : QrPaymentTest(simulatedAi()) {
        // Runs after the base constructor, so the core already knows its print and filter replies
        // and gains this one, in the same form of byte count and JPEG bytes.
        const QByteArray edited = jpegOf(kEdited);
        core_.ok(kNormalizeOp, Bytes().u32(std::uint32_t(edited.size())).append(edited).data());
    }
    static constexpr std::uint32_t kNormalizeOp = 11;
    static inline const QColor kEdited{40, 70, 220};
    // The middle of the photo on the QR page.
    static QColor photoColour(const devices::CapturedPhoto& print) {
        return QImage::fromData(print.bytes()).pixelColor(550, 600);
    }
};

// Follows one order from due to delivered. The page's address is compared in each place the print
// reaches: the photo in memory, the file on disk, the path given to the printer, the preview and
// the QR dialog.
TEST_F(QrPaymentTest, TheUnpaidResultWithholdsTheCodeAndThePaidOrderPrintsItsCopiesWithIt) {
    chargedEvent();
    GuestBoothScreen& screen = unpaidResult();
    GuestBoothScreenState& state = screen.state();
    // The address exists before the payment and is merely withheld, so it is copied here and must
    // be the very one that the paid print carries later.
    const QString page = *state.session().downloadUrl;
    EXPECT_TRUE(page.startsWith(publicSite() + QStringLiteral("/f/"))) << page.toStdString();

    // Due: the payment screen with its priced pay button, nothing to print or finish with, and
    // no code a phone could read.
    DesignedButton* pay = resultButton(screen, QStringLiteral("pay"));
    ASSERT_NE(pay, nullptr);
    // The label may hold no-break spaces (U+00A0) between number and currency, which would differ
    // from the plain spaces of the expected text.
    EXPECT_EQ(QString(pay->label()).replace(QChar(0xA0), QLatin1Char(' ')),
              QStringLiteral("Zaplatit · 150 Kč/ks"));
    EXPECT_EQ(resultButton(screen, QStringLiteral("print")), nullptr);
    EXPECT_EQ(resultButton(screen, QStringLiteral("done")), nullptr);
    EXPECT_TRUE(codesOnShownPrint(state).empty());
    EXPECT_TRUE(codesOnFinalPrint(state).empty());
    const QImage due = grabScreenshot(*navigator_, kScreen, QStringLiteral("guest"),
                                      QStringLiteral("result-qr-due"));
    // Reads the whole screen, so a code drawn anywhere outside the print would be found as well.
    EXPECT_TRUE(readQrCodes(due).empty());

    // The QR button stays usable while the payment is due, but its panel must have no address to
    // show.
    tap(screen, QStringLiteral("qr"));
    ASSERT_TRUE(waitFor([&] { return qrDialog() != nullptr; }));
    EXPECT_TRUE(
        qrDialog()->findChild<QrCodePanel*>(QStringLiteral("guestQrCode"))->url().isEmpty());
    QTest::mouseClick(dialogButton(qrDialog(), "guestQrClose"), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return qrDialog() == nullptr; }));

    // Two sheets in the copies dialog, then the checkout of their total.
    tap(screen, QStringLiteral("pay"));
    ASSERT_TRUE(waitFor([&] { return openDialog<admin::PrintCopiesDialog>() != nullptr; }));
    EXPECT_TRUE(state.paymentDialogOpen());
    // The idle time must not run while a payment dialog is open, or the guest could be sent back
    // to the start in the middle of paying. It is expected to run again after the delivery.
    EXPECT_FALSE(idleArmed());
    auto* copies = openDialog<admin::PrintCopiesDialog>();
    EXPECT_EQ(copies->choice().maximum(), 5);
    // The dialog starts at one sheet, so a single plus makes two: 2 × 15000 gives the 30000
    // expected of the checkout record.
    QTest::mouseClick(dialogButton(copies, "printCopiesPlus"), Qt::LeftButton);
    QTest::mouseClick(dialogButton(copies, "printCopiesConfirm"), Qt::LeftButton);
    payments::StripePaymentDialog* checkout = checkoutDialog();
    ASSERT_NE(checkout, nullptr);
    // Copied instead of referenced, because the dialog that holds it closes once the payment
    // arrives.
    const payments::StripeCheckout created = *checkout->panel()->state().checkout();
    const devcloud::Json record = cloud_.checkout(created.sessionId.toStdString());
    EXPECT_EQ(record["amountMinor"], 30000);
    EXPECT_EQ(record["provider"], "stripe");
    const QImage paying = grabScreenshot(*navigator_, kScreen, QStringLiteral("guest"),
                                         QStringLiteral("qr-pay-dialog"));
    // Exactly one code may be readable while paying, the checkout's. A second one on the print
    // behind the dialog would give away the download or confuse the guest's phone.
    EXPECT_EQ(readQrCodes(paying), std::vector<std::string>{created.url.toStdString()});
    EXPECT_TRUE(printCalls().empty());

    payCheckout(checkout);
    // Delivery is the last step of the order, after the payment, the new composition and the
    // print, so the checks that follow need no waits of their own. The flow log is shown if it
    // never comes.
    ASSERT_TRUE(waitFor([&] { return state.charge().qr.delivered; })) << guestFlowLog();
    EXPECT_EQ(openDialog<payments::StripePaymentDialog>(), nullptr);
    EXPECT_FALSE(state.paymentDialogOpen());
    EXPECT_TRUE(state.charge().qr.paid);
    EXPECT_EQ(state.charge().qr.order->quantity, 2);
    // The print shown, written and printed now carries the code's page.
    EXPECT_EQ(codesOnShownPrint(state), std::vector<std::string>{page.toStdString()});
    EXPECT_EQ(codesOnFinalPrint(state), std::vector<std::string>{page.toStdString()});
    const std::vector<PrintCall> calls = printCalls();
    ASSERT_EQ(calls.size(), 1u);
    // The quantity travels as the sheet count of one print call; two sheets do not make two calls.
    EXPECT_EQ(calls[0].sheets, 2u);
    EXPECT_FALSE(calls[0].cut);
    EXPECT_EQ(readQrCodes(QImage(calls[0].path)), std::vector<std::string>{page.toStdString()});
    EXPECT_EQ(state.resultViewInputs().downloadUrl, page);
    EXPECT_TRUE(idleArmed());

    // The preview takes up the new photo later than the state does, so its image is awaited before
    // the screenshot is read.
    ASSERT_TRUE(waitFor([&] {
        auto* preview = resultPreview(screen);
        return preview && !readQrCodes(preview->shownImage()).empty();
    }));
    EXPECT_EQ(resultButton(screen, QStringLiteral("pay")), nullptr);
    EXPECT_NE(resultButton(screen, QStringLiteral("done")), nullptr);
    const QImage paid = grabScreenshot(*navigator_, kScreen, QStringLiteral("guest"),
                                       QStringLiteral("result-qr-paid"));
    EXPECT_EQ(readQrCodes(paid), std::vector<std::string>{page.toStdString()});
    tap(screen, QStringLiteral("qr"));
    ASSERT_TRUE(waitFor([&] { return qrDialog() != nullptr; }));
    EXPECT_EQ(qrDialog()->findChild<QrCodePanel*>(QStringLiteral("guestQrCode"))->url(), page);
}

TEST_F(QrPaymentTest, ACancelledPaymentWaitsAgainAndWithoutAnOrderPossiblePayDoesNothing) {
    // One print at most: no copies dialog, the checkout at once.
    chargedEvent([](storage::EventSettingsUpdate& update) { update.manualPrintMaxCopies = 1; });
    GuestBoothScreen& screen = unpaidResult();
    GuestBoothScreenState& state = screen.state();
    tap(screen, QStringLiteral("pay"));
    payments::StripePaymentDialog* checkout = checkoutDialog();
    ASSERT_NE(checkout, nullptr);
    EXPECT_EQ(openDialog<admin::PrintCopiesDialog>(), nullptr);
    EXPECT_EQ(cloud_.checkout(
                  checkout->panel()->state().checkout()->sessionId.toStdString())["amountMinor"],
              15000);
    EXPECT_FALSE(idleArmed());
    // Cancelling must leave the result as it was: unpaid, without a code, nothing printed, and
    // with the idle time running again.
    dialogButton(checkout, "stripe-cancel")->click();
    ASSERT_TRUE(waitFor([&] { return !state.paymentDialogOpen(); }));
    EXPECT_FALSE(state.charge().qr.paid);
    EXPECT_TRUE(idleArmed());
    EXPECT_TRUE(printCalls().empty());
    EXPECT_TRUE(codesOnShownPrint(state).empty());

    // The first screen is taken down before the setting changes, so that the second one loads the
    // event with a maximum of zero from the start.
    navigator_.reset();
    storage::EventSettingsUpdate update;
    update.manualPrintMaxCopies = 0;
    repository_->events().updateCurrentEvent(update);
    GuestBoothScreen& none = unpaidResult();
    ASSERT_EQ(none.state().orderMaximum(), 0);
    EXPECT_FALSE(resultButton(none, QStringLiteral("pay"))->isButtonEnabled());
    const std::size_t calls = paymentCalls();
    // The button is disabled, so the action is called directly to show that it refuses by itself:
    // no dialog and no request to the payment function.
    runTask(none.state().qrPayment().payWithStripe());
    // Something that must not happen cannot be awaited, so a late dialog or request is given a
    // moment to appear before the checks.
    QTest::qWait(100);
    EXPECT_FALSE(none.state().paymentDialogOpen());
    EXPECT_TRUE(navigator_->dialogs().empty());
    EXPECT_EQ(paymentCalls(), calls);
}

TEST_F(QrPaymentTest, APaidOrderWhosePrintFailedOffersThePrintAgainAndNeverLeavesByItself) {
    chargedEvent([](storage::EventSettingsUpdate& update) { update.manualPrintMaxCopies = 1; });
    core_.ok(kPrintPhotoOp, printJobReply(false));
    GuestBoothScreen& screen = unpaidResult();
    GuestBoothScreenState& state = screen.state();
    tap(screen, QStringLiteral("pay"));
    payCheckout(checkoutDialog());
    // The core records the call before it is answered, so the count alone would be reached while
    // the print is still running; the refusal is known once printing() has ended.
    ASSERT_TRUE(waitFor([&] { return printCalls().size() == 1 && !state.printing(); }));
    EXPECT_TRUE(state.qrOrderUndelivered());
    // A paid result normally hides the print button. It comes back here as the guest's way to try
    // the same order again, while done and the download stay withheld until the delivery.
    ASSERT_TRUE(waitFor([&] { return resultButton(screen, QStringLiteral("print")) != nullptr; }));
    EXPECT_EQ(resultButton(screen, QStringLiteral("done")), nullptr);
    EXPECT_EQ(resultButton(screen, QStringLiteral("qr")), nullptr);
    EXPECT_EQ(state.resultViewInputs().downloadUrl, std::nullopt);
    // Neither the idle time nor done take the guest away from an undelivered paid order.
    EXPECT_FALSE(idleArmed());
    timers_->fireAll();
    // Called directly because the done button is absent: the state itself must refuse to leave,
    // not just the screen.
    state.resultDone();
    EXPECT_EQ(state.phase(), GuestBoothPhase::result);

    core_.ok(kPrintPhotoOp, printJobReply(true));
    tap(screen, QStringLiteral("print"));
    ASSERT_TRUE(waitFor([&] { return state.charge().qr.delivered; }));
    // One refused call and one repeated call. The retry goes through the print button and asks for
    // no second payment.
    EXPECT_EQ(printCalls().size(), 2u);
    EXPECT_TRUE(idleArmed());
    ASSERT_TRUE(waitFor([&] { return resultButton(screen, QStringLiteral("done")) != nullptr; }));
    tap(screen, QStringLiteral("done"));
    EXPECT_TRUE(waitFor([&] { return state.phase() == GuestBoothPhase::start; }));
}

TEST_F(QrPaymentTest, FilterPrintsCarryTheCodeOnlyOnceItIsPaidAndTheChoiceNeverPrintsByItself) {
    chargedEvent(
        [](storage::EventSettingsUpdate& update) {
            update.manualPrintMaxCopies = 1;
            // Automatic printing is switched on so that a print started by the end of the filter
            // choice would show as a second call.
            update.autoPrintEnabled = true;
        },
        true);
    GuestBoothScreen& screen = unpaidResult();
    GuestBoothScreenState& state = screen.state();
    const QString page = *state.session().downloadUrl;
    ASSERT_NE(state.filterChoice().session(), nullptr);
    const design::PhotoFilter vivid = *design::PhotoFilter::byId(QStringLiteral("vivid"));
    state.filterChoice().onSelectResultFilter(vivid);
    // The filter's id and the end of its render task are both awaited, so that the payment starts
    // from a settled filtered print and not from one still being made.
    ASSERT_TRUE(waitFor([&] {
        const auto& filters = state.filterChoice().session();
        return filters && filters->renderedFilter.id == vivid.id && !filters->renderTask;
    }));
    EXPECT_TRUE(codesOnShownPrint(state).empty());

    tap(screen, QStringLiteral("pay"));
    payCheckout(checkoutDialog());
    ASSERT_TRUE(waitFor([&] { return state.charge().qr.delivered; })) << guestFlowLog();
    EXPECT_EQ(codesOnShownPrint(state), std::vector<std::string>{page.toStdString()});
    EXPECT_EQ(codesOnFinalPrint(state), std::vector<std::string>{page.toStdString()});
    // The chosen filter is the print paid for; the plain one, chosen again, carries the code too.
    EXPECT_EQ(state.filterChoice().session()->renderedFilter.id, vivid.id);
    // The filter session keeps the plain print next to the filtered one. Had the payment renewed
    // just the shown print, going back to no filter would bring back the placeholder.
    EXPECT_EQ(
        readQrCodes(QImage::fromData(state.filterChoice().session()->unfilteredPhoto.bytes())),
        std::vector<std::string>{page.toStdString()});
    ASSERT_EQ(printCalls().size(), 1u);

    // The end of the choice prints nothing more, although the event prints automatically.
    state.resultDone();
    EXPECT_EQ(state.phase(), GuestBoothPhase::start);
    QTest::qWait(150);
    EXPECT_EQ(printCalls().size(), 1u);
}

TEST_F(QrPaymentTest, TheFinishPrintWithoutFiltersIsComposedAgainWithTheCode) {
    chargedEvent([](storage::EventSettingsUpdate& update) { update.manualPrintMaxCopies = 1; });
    GuestBoothScreen& screen = unpaidResult();
    GuestBoothScreenState& state = screen.state();
    ASSERT_EQ(state.filterChoice().session(), nullptr);
    // Kept from before the payment, to show that the photo's bytes really change and not only its
    // state.
    const QByteArray unpaid = state.shownResultPhoto()->bytes();
    tap(screen, QStringLiteral("pay"));
    payCheckout(checkoutDialog());
    ASSERT_TRUE(waitFor([&] { return state.charge().qr.delivered; })) << guestFlowLog();
    EXPECT_NE(state.shownResultPhoto()->bytes(), unpaid);
    // The order prints the session's final print file itself, so that file must already carry the
    // code when the printer gets its path.
    EXPECT_EQ(state.charge().qr.orderPhoto->path(), state.session().capturePlan->layoutPath);
    EXPECT_EQ(codesOnFinalPrint(state),
              std::vector<std::string>{state.session().downloadUrl->toStdString()});
}

TEST_F(QrPaymentTest, AnEventThatDoesNotPrintDeliversThePaidOrderAtOnce) {
    chargedEvent([](storage::EventSettingsUpdate& update) {
        // With printing off there is no printer to wait for: the payment alone completes the
        // delivery and opens the download, yet the file on disk is still composed again with the
        // code.
        update.printEnabled = false;
        update.manualPrintMaxCopies = 1;
    });
    GuestBoothScreen& screen = unpaidResult();
    GuestBoothScreenState& state = screen.state();
    tap(screen, QStringLiteral("pay"));
    payCheckout(checkoutDialog());
    ASSERT_TRUE(waitFor([&] { return state.charge().qr.delivered; })) << guestFlowLog();
    EXPECT_TRUE(printCalls().empty());
    EXPECT_EQ(state.resultViewInputs().downloadUrl, state.session().downloadUrl);
    EXPECT_EQ(codesOnFinalPrint(state),
              std::vector<std::string>{state.session().downloadUrl->toStdString()});
}

TEST_F(QrPaymentTest, RetakeOfAnUnpaidResultAsksFirstAndRetakeGoesToTheStart) {
    chargedEvent();
    GuestBoothScreen& screen = unpaidResult();
    GuestBoothScreenState& state = screen.state();
    const l10n::AppLocalizations& strings = state.strings();
    // The order of the answers matters: cancel keeps the result on screen so that the second round
    // can tap retake again, while the retake ends at the start.
    for (const char* answer : {"guestRetakeCancel", "guestRetakeAction"}) {
        SCOPED_TRACE(answer);
        // In the second round this also proves that cancelling the question set the idle time
        // running again.
        ASSERT_TRUE(idleArmed());
        tap(screen, QStringLiteral("retake"));
        ASSERT_TRUE(waitFor([&] { return openDialog<admin::AdminQuestionDialog>() != nullptr; }));
        auto* question = openDialog<admin::AdminQuestionDialog>();
        EXPECT_EQ(question->findChild<QLabel*>(QStringLiteral("guestRetakeConfirmTitle"))->text(),
                  strings.guestRetakeConfirmTitle());
        EXPECT_EQ(question->findChild<QLabel*>(QStringLiteral("guestRetakeConfirmBody"))->text(),
                  strings.guestRetakeConfirmBody());
        EXPECT_EQ(dialogButton(question, "guestRetakeCancel")->text(), strings.guestDialogCancel());
        EXPECT_EQ(dialogButton(question, "guestRetakeAction")->text(), strings.guestRetakeAction());
        EXPECT_FALSE(idleArmed());
        grabScreenshot(*navigator_, kScreen, QStringLiteral("guest"),
                       QStringLiteral("result-qr-retake-confirm"));
        QTest::mouseClick(dialogButton(question, answer), Qt::LeftButton);
        // Each answer ends differently, with the idle time armed after cancel or the start phase
        // after retake, so either one counts as settled.
        ASSERT_TRUE(waitFor([&] {
            return openDialog<admin::AdminQuestionDialog>() == nullptr &&
                   (idleArmed() || state.phase() == GuestBoothPhase::start);
        }));
    }
    // Back at the start, with no new session begun.
    EXPECT_EQ(state.phase(), GuestBoothPhase::start);
    EXPECT_FALSE(state.busy());
    EXPECT_NE(state.charge().mode, ChargeMode::qr);
    // The fixture goes straight to the finish and never begins a session itself, so any such entry
    // in the log would come from the retake.
    EXPECT_EQ(guestFlowLog().find("begin_session"), std::string::npos);
    EXPECT_TRUE(printCalls().empty());
}

TEST_F(QrPaymentTest, AQrEventOnABoothWithoutSignInGivesItsResultFree) {
    chargedEvent();
    // The event still charges, but the charge facts of this state do not allow the QR payment. The
    // result then shows no price, and print and done are open without an order.
    auto state = finishedState(false, qrLayout());
    const ResultViewInputs inputs = state->resultViewInputs();
    EXPECT_FALSE(stripeMode(state->chargeFacts()));
    EXPECT_FALSE(inputs.qrUnitPriceMinor.has_value());
    EXPECT_TRUE(inputs.printAllowed);
    EXPECT_TRUE(inputs.doneAllowed);
}

TEST_F(QrPaymentTest, AnEventChargingAtTheTerminalPaysTheQrOrderThereConfirmedAtTheApproval) {
    // The terminal has to be ready before the guest taps pay, because the event's method sends the
    // payment to it instead of to the online checkout.
    openReadyTerminal();
    chargedEvent([](storage::EventSettingsUpdate& update) {
        update.manualPrintMaxCopies = 1;
        update.qrPayment = EventQrPayment(
            EventQrPayment::Fields{.mode = payments::EventPaymentMode::paid,
                                   .priceMinor = 15000,
                                   .method = payments::EventPaymentMethod::terminal});
    });
    // The print's answer is held back, so everything checked until the release happens while the
    // paid copy is still printing.
    core_.hold(kPrintPhotoOp, true);
    GuestBoothScreen& screen = unpaidResult();
    GuestBoothScreenState& state = screen.state();
    ASSERT_TRUE(stripeLocked(state.chargeFacts()));
    tap(screen, QStringLiteral("pay"));
    ASSERT_TRUE(waitFor([&] { return openDialog<payments::TerminalPaymentDialog>() != nullptr; }));
    // The vend is confirmed at the approval, before its print has even been answered.
    ASSERT_TRUE(waitFor([&] { return printCalls().size() == 1; })) << guestFlowLog();
    std::vector<std::string> commands;
    // The simulator records all the traffic it receives, so the request and the end of the vend
    // are picked out and the rest ignored. The price of 15000 minor units is sent as 150.00.
    for (const std::string& command : terminals_.front().received()) {
        if (command.starts_with("D,REQ") || command.starts_with("D,END")) {
            commands.push_back(command);
        }
    }
    EXPECT_EQ(commands, (std::vector<std::string>{"D,REQ,150.00,1", "D,END"}));
    EXPECT_TRUE(state.charge().qr.paid);
    // A payment at the terminal must not touch the online payment function at all, not even to
    // create a checkout.
    EXPECT_EQ(paymentCalls(), 0u);
    // While the paid copy prints the result says so: the print button, which a paid result
    // otherwise hides, stands busy with its text and takes no tap.
    ASSERT_TRUE(waitFor([&] { return resultButton(screen, QStringLiteral("print")) != nullptr; }));
    DesignedButton* printing = resultButton(screen, QStringLiteral("print"));
    EXPECT_TRUE(printing->isBusy());
    EXPECT_FALSE(printing->isButtonEnabled());
    EXPECT_EQ(printing->label(), sharingPrintText(state));
    grabScreenshot(*navigator_, kScreen, QStringLiteral("guest"),
                   QStringLiteral("result-paid-printing"));
    // The busy button is still on screen and can be tapped, but a tap must not start a second
    // print of the order.
    tap(screen, QStringLiteral("print"));
    QTest::qWait(50);
    EXPECT_EQ(printCalls().size(), 1u);
    // Releasing the answer lets the order complete, and the print button disappears with it.
    core_.hold(kPrintPhotoOp, false);
    ASSERT_TRUE(waitFor([&] { return state.charge().qr.delivered; }));
    ASSERT_TRUE(waitFor([&] { return resultButton(screen, QStringLiteral("print")) == nullptr; }));
    EXPECT_EQ(codesOnFinalPrint(state),
              std::vector<std::string>{state.session().downloadUrl->toStdString()});
}

TEST_F(QrPaymentTest, TheStaffCheckGrantsAtOnceWithoutAPin) {
    chargedEvent();
    GuestBoothScreen& screen = unpaidResult();
    EXPECT_TRUE(runTask(screen.state().qrPayment().staffCheck()));
    EXPECT_TRUE(navigator_->dialogs().empty());
}

TEST_F(QrPaymentTest, StaffReleaseTheCheckoutBehindTheAdminPinAndTheOrderIsDelivered) {
    chargedEvent([](storage::EventSettingsUpdate& update) { update.manualPrintMaxCopies = 1; });
    // Set before the screen is built, so that the release asks for the PIN pad; without a PIN the
    // staff check would grant at once.
    repository_->settings().updateAdminPin(true, QStringLiteral("2468"));
    GuestBoothScreen& screen = unpaidResult();
    GuestBoothScreenState& state = screen.state();
    tap(screen, QStringLiteral("pay"));
    payments::StripePaymentDialog* checkout = checkoutDialog();
    ASSERT_NE(checkout, nullptr);
    // Copied now, because the checkout's state is looked up in the cloud after the dialog has
    // closed.
    const std::string sessionId = checkout->panel()->state().checkout()->sessionId.toStdString();
    // The release button shows after the waiting time for staff has passed. Firing that timer by
    // hand spares the test its 120 seconds.
    timers_->fire(GuestQrPayment::kCallStaffAfter);
    // Types one PIN into a fresh pad and waits until it closes. A failed assertion inside leaves
    // just this lambda and not the test.
    const auto release = [&](const QString& pin) {
        ASSERT_TRUE(waitFor([&] { return dialogButton(checkout, "stripe-release")->isVisible(); }));
        dialogButton(checkout, "stripe-release")->click();
        ASSERT_TRUE(waitFor([&] { return openDialog<shell::PinPadDialog>() != nullptr; }));
        auto* pad = openDialog<shell::PinPadDialog>();
        for (const QChar digit : pin) {
            QTest::mouseClick(dialogButton(pad, qPrintable(QStringLiteral("pinPadKey") + digit)),
                              Qt::LeftButton);
        }
        QTest::mouseClick(dialogButton(pad, "pinPadOk"), Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return openDialog<shell::PinPadDialog>() == nullptr; }));
    };
    // A wrong PIN releases nothing: the checkout stays open.
    release(QStringLiteral("1111"));
    QTest::qWait(50);
    EXPECT_EQ(openDialog<payments::StripePaymentDialog>(), checkout);
    EXPECT_EQ(pinLockout_.wrongInARow(), 1);
    EXPECT_FALSE(state.charge().qr.paid);

    release(QStringLiteral("2468"));
    ASSERT_TRUE(waitFor([&] { return state.charge().qr.delivered; })) << guestFlowLog();
    // Staff release ends the online checkout as expired instead of paid, and the order is still
    // delivered with the code.
    EXPECT_EQ(cloud_.checkout(sessionId)["state"], "expired");
    EXPECT_EQ(printCalls().size(), 1u);
    EXPECT_EQ(codesOnFinalPrint(state),
              std::vector<std::string>{state.session().downloadUrl->toStdString()});
}

TEST_F(QrPaymentAiTest, TheAiPrintWithholdsTheCodeTooAndThePaymentComposesItFromTheAiPhotos) {
    chargedEvent([](storage::EventSettingsUpdate& update) { update.manualPrintMaxCopies = 1; });
    GuestBoothScreen& screen = unpaidResult(qrLayout(true));
    GuestBoothScreenState& state = screen.state();
    // All upload steps and the AI processing must be over and the blue picture shown, since a
    // payment made earlier would be composed from the first photos.
    ASSERT_TRUE(waitFor([&] {
        return GuestSessionUpload::runningSteps() == 0 && !state.session().aiProcessing &&
               mivo::testing::sameColour(photoColour(*state.shownResultPhoto()), kEdited);
    })) << guestFlowLog();
    EXPECT_TRUE(codesOnShownPrint(state).empty());
    EXPECT_TRUE(codesOnFinalPrint(state).empty());

    tap(screen, QStringLiteral("pay"));
    payCheckout(checkoutDialog());
    ASSERT_TRUE(waitFor([&] { return state.charge().qr.delivered; })) << guestFlowLog();
    const std::string page = state.session().downloadUrl->toStdString();
    EXPECT_EQ(codesOnShownPrint(state), std::vector<std::string>{page});
    EXPECT_EQ(codesOnFinalPrint(state), std::vector<std::string>{page});
    // The colour tells which photos the new composition used: it must be the AI step's composer,
    // which has replaced the finish's, or the paid print would fall back to the unedited picture.
    EXPECT_TRUE(mivo::testing::sameColour(photoColour(*state.shownResultPhoto()), kEdited));
    ASSERT_EQ(printCalls().size(), 1u);
    EXPECT_EQ(readQrCodes(QImage(printCalls()[0].path)), std::vector<std::string>{page});
}

} // namespace
} // namespace mivo::guest
