// The session start against the fake native core with scripted replies, the manual clock and
// hand-fired timers: the start's refusals, the AI style choice, consent, the countdown choice and
// the countdown itself, with the screenshots of the consent dialog, the style choice, the
// countdown choice and the countdown.
#include "app/guest/gdpr_consent_dialog.h"
#include "app/guest/guest_countdown.h"
#include "app/guest/guest_countdown_choice_view.h"
#include "app/guest/guest_message_policy.h"
#include "app/guest/guest_session_fixture.h"
#include "app/guest/guest_session_start.h"
#include "app/guest/stage/designed_screen_stage.h"
#include "app/l10n/app_localizations.h"
#include "app/shell/live_preview.h"
#include "app/shell/navigator.h"
#include "app/shell/theme.h"
#include "testing/screenshots.h"

#include <QAbstractButton>
#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QGraphicsProxyWidget>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace mivo::guest {
namespace {

using namespace testing;
using namespace std::chrono_literals;
using mivo::testing::grabScreenshot;
using mivo::testing::sameColour;
using payments::BoothQrPayment;
using payments::EventQrPayment;

// The navigator is resized to this and the screenshots are taken at it. The consent test's
// expected text area follows from it: 0.6 of 1280 is 768 and half of 720 is 360, so a new size
// here changes those numbers too.
constexpr QSize kScreen(1280, 720);

// Tests run the start in one of two ways: through the fixture's openReady() and state(), or, where
// dialogs, clicks or pictures matter, through showReady() and shownState(), which host a real
// screen in a navigator. The two states are not mixed within a test.
class SessionStartTest : public GuestSessionTest {
  protected:
    // Without an argument an empty std::function is handed on, so the event keeps the settings
    // createEvent gives it.
    void createEventWith(const std::function<void(storage::EventSettingsUpdate&)>& edit = {}) {
        createEvent(edit);
    }
    // Switches consent on behind the settings API, with an UPDATE that has no WHERE and so changes
    // each event in the store. It writes through store_, so it does not reach a StoreFixture that
    // a test opened for itself. Call it after the event is created and before the screen is shown.
    void requireConsent(const QString& text) {
        const std::string sql =
            QStringLiteral("UPDATE events SET gdpr_enabled = 1, gdpr_text = '%1'")
                .arg(text)
                .toStdString();
        store_.inspect().exec(sql.c_str());
    }
    // The screen as the home of a navigator, shown, with the camera ready.
    void showReady(const std::optional<QByteArray>& frame = testFrame()) {
        // The camera is set up before the screen exists, so the screen finds a frame source when
        // it opens. Tests that take pictures can pass a real scene in place of the default frame.
        goodCamera(frame);
        auto* screen = new GuestBoothScreen(environment());
        navigator_ = std::make_unique<shell::Navigator>(screen);
        navigator_->resize(kScreen);
        navigator_->show();
        screenInNavigator_ = screen;
        // shown_ and screenInNavigator_ are plain pointers into the screen just built. They are
        // set together here and cleared together in closeNavigator().
        shown_ = &screen->state();
        settle();
        advance(150ms);
        // A failed ASSERT leaves this helper but not the test that called it, so the log is
        // printed here to explain the later failures.
        ASSERT_TRUE(screen->state().canStart()) << guestFlowLog();
    }
    GuestBoothScreenState& shownState() { return screenInNavigator_->state(); }
    // Searches the navigator's open dialogs at the time of the call, so null means that no consent
    // dialog is showing. Tests use that both to wait for the dialog and to see that it has gone.
    GdprConsentDialog* consentDialog() {
        for (QDialog* dialog : navigator_->dialogs()) {
            if (auto* consent = qobject_cast<GdprConsentDialog*>(dialog)) {
                return consent;
            }
        }
        return nullptr;
    }
    // Presses Start on the shown screen and waits for the consent dialog.
    GdprConsentDialog* startAndAwaitConsent() {
        // beginSession() is called on the state directly, not through the Start button. ASSERT
        // cannot be used in a function that returns a value, so a dialog that does not come yields
        // null, and callers must check it before they use it.
        shownState().beginSession();
        settle();
        EXPECT_TRUE(waitFor([&] { return consentDialog() != nullptr; }));
        return consentDialog();
    }
    // Settles on both sides of the clock step: first so that a start just requested gets as far as
    // its wait, then so that what the 150 ms released has run before the caller checks the phase.
    void waitThroughPreview() {
        settle();
        advance(150ms);
        settle();
    }
    void closeNavigator() {
        // The plain pointers are cleared before the navigator goes, so nothing reads a destroyed
        // screen through them.
        shown_ = nullptr;
        screenInNavigator_ = nullptr;
        navigator_.reset();
        // Firing a timer can queue work that starts another timer, so firing and settling are
        // repeated for three rounds. Calling this with no navigator is fine: reset() on an empty
        // pointer does nothing.
        for (int round = 0; round < 3; ++round) {
            timers_->fireAll();
            settle();
        }
    }
    // Runs before the base fixture is destroyed, so timers_ and the services the screen was built
    // on still exist while it is torn down. A test that already closed the navigator passes
    // through here a second time.
    ~SessionStartTest() override { closeNavigator(); }

    QImage grabShown(const QString& name) {
        return grabScreenshot(*navigator_, kScreen, QStringLiteral("guest"), name);
    }
    QGraphicsObject* element(const QString& name) {
        return screenInNavigator_->stage().element(name);
    }
    // Gives false while the element is missing or is not a widget proxy, so waitFor can poll it
    // from before the preview appears.
    bool stagePreviewDecoded() {
        auto* proxy = qobject_cast<QGraphicsProxyWidget*>(element(QStringLiteral("live-preview")));
        return proxy && previewDecoded(proxy->widget());
    }

    // Holds the screen shown by showReady(); screenInNavigator_ does not own it and may be used
    // only between showReady() and closeNavigator().
    std::unique_ptr<shell::Navigator> navigator_;
    GuestBoothScreen* screenInNavigator_ = nullptr;
};

// The camera focuses once in a session, and the choice moves that moment. Without a choice the
// focus falls within the start; with one it waits until the guest has picked a length and started,
// so that it comes just before the countdown.
TEST_F(SessionStartTest, TheCountdownChoiceDecidesWhenTheCameraFocusesAndHowLongTheCountdownIs) {
    struct Row {
        bool choice;
        // Autofocus calls counted right after Start was pressed, before a length is picked.
        std::size_t focusesDuringStart;
        GuestBoothPhase phase;
    };
    for (const Row& row : {Row{false, 1, GuestBoothPhase::countdown},
                           Row{true, 0, GuestBoothPhase::countdownChoice}}) {
        SCOPED_TRACE(row.choice);
        // Lives for one round. repository_ refers to it, which is why close() has to come before
        // the end of the loop body.
        storage::testing::StoreFixture fresh;
        repository_ = fresh.open();
        createEventWith([&](storage::EventSettingsUpdate& update) {
            // Both rows store 5 seconds. The row with a choice later picks 6, so the number shown
            // tells whether the guest's pick or the event's setting was used.
            update.guestCountdownEnabled = row.choice;
            update.countdownSeconds = 5;
        });
        // The second round expects no autofocus after the first one saw a call, so the core starts
        // each round afresh.
        core_.reset();
        openReady();
        pressStart();
        EXPECT_EQ(state().phase(), row.phase) << guestFlowLog();
        EXPECT_EQ(callsOf(kAutofocusOp), row.focusesDuringStart);
        // The line gives the event's 5 seconds in both rows, as it is logged before the guest has
        // chosen.
        EXPECT_TRUE(logged("begin_session ready elapsed_ms=150 countdown_seconds=5 photos=1"))
            << guestFlowLog();
        EXPECT_FALSE(state().busy());
        if (row.choice) {
            EXPECT_EQ(state().statusText(), texts().guestCountdownHint());
            // Start stays unavailable until a length is chosen.
            state().startAfterCountdownChoice();
            // Gives a start that should have been refused the chance to run, so that the count of
            // zero below means something.
            settle();
            EXPECT_EQ(callsOf(kAutofocusOp), 0U);
            state().chooseCountdown(6);
            EXPECT_EQ(state().countdown().choice(), 6);
            state().startAfterCountdownChoice();
            // Checked before anything settles: busy must be set within the call itself, which
            // keeps a second press out while the first one waits.
            EXPECT_TRUE(state().busy());
            // Counts the log lines that mark the beginning of a preview check. The search resumes
            // one character after each hit, and the log is read anew at each call.
            const auto previewChecks = [&] {
                const std::string log = guestFlowLog();
                std::size_t count = 0;
                for (auto at = log.find("ensure_preview_ready start timeout_ms");
                     at != std::string::npos;
                     at = log.find("ensure_preview_ready start timeout_ms", at + 1)) {
                    ++count;
                }
                return count;
            };
            // Read after startAfterCountdownChoice() was called, so a line that the call has
            // already logged is part of this count. Exactly one more must follow during the wait.
            const std::size_t before = previewChecks();
            waitThroughPreview();
            EXPECT_EQ(callsOf(kAutofocusOp), 1U);
            EXPECT_EQ(previewChecks(), before + 1);
            EXPECT_EQ(state().phase(), GuestBoothPhase::countdown);
            EXPECT_EQ(state().countdown().remaining(), 6);
        } else {
            EXPECT_EQ(state().countdown().remaining(), 5);
        }
        EXPECT_TRUE(logged("countdown start seconds=" + std::string(row.choice ? "6" : "5") +
                           " current_photo_index=0"));
        close();
    }
}

// Two timers run side by side, one for the number and one for the shutter, and the shutter ends
// both. The fixture fires them by hand, so the order of the calls below stands for the order in
// time.
TEST_F(SessionStartTest, TheNumberRunsDownOnceASecondAndTheShutterLeadsTheLastSecond) {
    for (const int seconds : {3, 0}) {
        SCOPED_TRACE(seconds);
        storage::testing::StoreFixture fresh;
        repository_ = fresh.open();
        createEventWith();
        // Written straight to this round's store, before openReady() lets the screen read the
        // event.
        const std::string sql = "UPDATE events SET countdown_seconds = " + std::to_string(seconds);
        fresh.inspect().exec(sql.c_str());
        core_.reset();
        openReady();
        pressStart();
        ASSERT_EQ(state().phase(), GuestBoothPhase::countdown);
        // The shutter fires 500 ms before the count ends: 3 seconds give 3000 - 500 = 2500 ms. For
        // 0 seconds the result would be -500, which is raised to 0.
        const std::chrono::milliseconds shutter(std::max(0, seconds * 1000 - 500));
        // Timers are told apart by their interval alone, so the shutter's must differ from kTick
        // for these checks to hold.
        const auto running = [&](std::chrono::milliseconds interval) {
            const auto intervals = timers_->runningIntervals();
            return std::find(intervals.begin(), intervals.end(), interval) != intervals.end();
        };
        EXPECT_TRUE(running(shutter));
        EXPECT_EQ(state().countdown().remaining(), seconds);
        // Later searches start at this offset, so a "countdown complete" from before this point,
        // such as one from the earlier round, is not taken for this round's.
        const std::size_t mark = guestFlowLog().size();
        const auto loggedNow = [&](const std::string& line) {
            return guestFlowLog().find(line, mark) != std::string::npos;
        };
        // Ticks at 1 s and 2 s; the shutter at 2.5 s comes before a third.
        std::vector<int> shown{state().countdown().remaining()};
        // For 3 seconds the bound is 3, so two ticks fire and add 2 and 1 to the starting 3. For 0
        // seconds the bound is raised to 2, so one tick still fires and can be seen to stop its
        // timer.
        for (int tick = 1; tick < std::max(seconds, 2); ++tick) {
            timers_->fire(GuestCountdown::kTick);
            // A tick that stopped its own timer adds nothing, which is why the round with 0
            // seconds keeps just its starting value.
            if (running(GuestCountdown::kTick)) {
                shown.push_back(state().countdown().remaining());
            }
        }
        if (seconds == 0) {
            // Nothing to count: the first tick stops itself.
            EXPECT_FALSE(running(GuestCountdown::kTick));
            EXPECT_EQ(shown, std::vector<int>{0});
        } else {
            EXPECT_EQ(shown, (std::vector<int>{3, 2, 1}));
        }
        EXPECT_FALSE(loggedNow("countdown complete"));
        timers_->fire(shutter);
        EXPECT_TRUE(loggedNow("countdown complete current_photo_index=0 lead_ms=500"));
        // Completing the countdown must stop the number's timer as well, or it would go on
        // counting during the shot.
        EXPECT_FALSE(running(GuestCountdown::kTick));
        EXPECT_FALSE(running(shutter));
        close();
    }
}

TEST_F(SessionStartTest, AiStylesAreChosenOnlyWhenTheSessionNeedsAiAndOffersTwo) {
    struct Row {
        const char* name;
        int styles;
        bool signedIn;
        // The layout's own prompt, which can stand in for a style when the layout offers none.
        QString prompt;
        GuestBoothPhase phase;
        bool boothProblem;
    };
    // The choice appears only with two styles and a signed-in booth. Signed out, the same layout
    // goes straight to the countdown. With no style the layout's own prompt decides: two spaces
    // count as no prompt and end the start, while "watercolour" lets it run.
    const std::vector<Row> rows{
        {"one style", 1, true, {}, GuestBoothPhase::countdown, false},
        {"two styles", 2, true, {}, GuestBoothPhase::promptChoice, false},
        {"two styles signed out", 2, false, {}, GuestBoothPhase::countdown, false},
        {"no style, blank prompt", 0, true, QStringLiteral("  "), GuestBoothPhase::start, true},
        {"no style, a prompt", 0, true, QStringLiteral("watercolour"), GuestBoothPhase::countdown,
         false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        storage::testing::StoreFixture fresh;
        repository_ = fresh.open();
        createEventWith();
        QStringList ids;
        for (int index = 0; index < row.styles; ++index) {
            ids << repository_->promptLibrary()
                       .createPrompt(QStringLiteral("Style %1").arg(index + 1),
                                     QStringLiteral("prompt %1").arg(index + 1), true)
                       .id;
        }
        // A layout with photo slots 1 and 2, of which slot 2 is made with AI. The log line below
        // reports it as required_photos=2 ai_photos=1.
        useLayouts({photoLayout(QStringLiteral("ai"), {1, 2}, {2}, ids, row.prompt)});
        core_.reset();
        openReady(row.signedIn);
        pressStart();
        EXPECT_EQ(state().phase(), row.phase) << guestFlowLog();
        EXPECT_FALSE(state().busy());
        // Compares two truth values, so rows without a booth problem are also checked for not
        // showing that status.
        EXPECT_EQ(state().statusText() == texts().guestBoothProblem(), row.boothProblem);
        // While the guest is still choosing a style there is no capture plan yet; it is made on
        // the way to the countdown.
        EXPECT_EQ(state().session().capturePlan.has_value(),
                  row.phase == GuestBoothPhase::countdown);
        if (row.boothProblem) {
            EXPECT_TRUE(logged("begin_session aborted layout_needs_ai_but_no_prompt"));
        }
        // The first style is selected beforehand, even where the guest is not asked, so continuing
        // without a tap has a style to use.
        if (row.styles > 0) {
            EXPECT_EQ(state().session().selectedPromptId, ids.front());
        }
        if (row.phase == GuestBoothPhase::promptChoice) {
            EXPECT_EQ(state().statusText(), texts().guestChooseAiStyle());
            EXPECT_EQ(state().session().prompts.size(), 2);
            EXPECT_TRUE(logged("begin_session layout_resolved layout=ai required_photos=2 "
                               "ai_photos=1 needs_ai=true cloud=true prompts=2"));
            // Picks the last style, not the preselected first, so the check after the countdown
            // begins can tell the guest's pick from the default.
            state().onSelectPrompt(ids.back());
            state().continueAfterPromptChoice();
            waitThroughPreview();
            EXPECT_EQ(state().phase(), GuestBoothPhase::countdown) << guestFlowLog();
            EXPECT_EQ(state().session().selectedPromptId, ids.back());
            // The mark that a style was chosen is used up by the start that follows it, while the
            // selected style itself stays. Otherwise a later session could skip the choice.
            EXPECT_FALSE(state().session().promptChosen);
        }
        close();
    }
}

TEST_F(SessionStartTest, AStartThatCannotRunEndsAtStartWithItsReason) {
    struct Row {
        const char* name;
        // Before the screen opens, and once the booth is ready.
        std::function<void()> setUp;
        // Runs after the booth reported ready and before Start is pressed, for trouble that would
        // otherwise have kept the start from being offered.
        std::function<void()> onceReady;
        std::function<QString(const l10n::AppLocalizations&)> status;
        // How far the clock must move before the start gives up. Refusals decided from the layout
        // need no time; the missing preview is given 8 seconds.
        std::chrono::milliseconds wait;
        bool tourHears;
    };
    const auto nothing = [] {};
    const auto boothProblem = [](const l10n::AppLocalizations& t) { return t.guestBoothProblem(); };
    // In the first row the selected layout "single" is replaced by "other" once the booth is
    // ready. In the second the layout has no slots from the beginning. In the third the frames
    // stop after the booth was ready, and only that row leads to a detour in the tour.
    const std::vector<Row> rows{
        {"the layout went away", nothing,
         [&] { useLayouts({photoLayout(QStringLiteral("other"), {1})}); },
         [](const l10n::AppLocalizations& t) { return t.guestChooseTemplateUnavailable(); }, 0ms,
         false},
        {"no photo slots", [&] { useLayouts({photoLayout(QStringLiteral("empty"), {})}); }, nothing,
         boothProblem, 0ms, false},
        {"no fresh preview", nothing, [&] { frames(std::nullopt); },
         [](const l10n::AppLocalizations& t) { return GuestMessagePolicy::cameraProblem(t); },
         8000ms, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        storage::testing::StoreFixture fresh;
        repository_ = fresh.open();
        sessionCodes_.setGlobalEnabled(false);
        createEventWith();
        useLayouts({photoLayout(QStringLiteral("single"), {1})});
        // Comes after the usual layout is set, so a row can replace it before the screen opens.
        row.setUp();
        core_.reset();
        tourAtStartButton();
        openReady();
        row.onceReady();
        pressStart();
        advance(row.wait);
        // The tour shows its detour after a moment.
        timers_->fire(700ms);
        EXPECT_EQ(state().phase(), GuestBoothPhase::start) << guestFlowLog();
        EXPECT_EQ(state().statusText(), row.status(texts()));
        EXPECT_FALSE(state().busy());
        EXPECT_FALSE(state().session().capturePlan.has_value());
        // None of these starts may reach the autofocus, not even the one that waited for the
        // preview.
        EXPECT_EQ(callsOf(kAutofocusOp), 0U);
        EXPECT_EQ(tour_.detour() != nullptr, row.tourHears);
        // The tour outlives the round, so it is stopped here to keep a detour from showing up in
        // the next row's check.
        tour_.stop();
        close();
    }
}

// Payment after the photo must not hold up the start: both rounds reach the countdown with a
// capture plan and nothing paid. Signing in changes only how the session is charged.
TEST_F(SessionStartTest, AQrEventPaidAfterThePhotoStartsUnpaidAndWithoutSignInRunsFree) {
    for (const bool signedIn : {true, false}) {
        SCOPED_TRACE(signedIn ? "signed in" : "not signed in");
        storage::testing::StoreFixture fresh;
        repository_ = fresh.open();
        // QR payment is set in two places, and both are needed here: the booth offers it with a
        // price, and the event below asks for paid sessions.
        setBoothQrPayment(
            BoothQrPayment(BoothQrPayment::Fields{.enabled = true, .priceMinor = 8000}));
        createEventWith([](storage::EventSettingsUpdate& update) {
            update.qrPayment =
                EventQrPayment(EventQrPayment::Fields{.mode = payments::EventPaymentMode::paid});
        });
        useLayouts({photoLayout(QStringLiteral("single"), {1})});
        core_.reset();
        openReady(signedIn);
        pressStart();
        EXPECT_EQ(state().phase(), GuestBoothPhase::countdown) << guestFlowLog();
        EXPECT_TRUE(state().session().capturePlan.has_value());
        // Charged as a QR order only where the booth can take the payment online.
        EXPECT_EQ(state().charge().mode == ChargeMode::qr, signedIn);
        // Holds for both rounds: the signed-in one still owes its payment at the countdown, and
        // the other has no QR charge at all.
        EXPECT_FALSE(state().charge().qr.paid);
        EXPECT_NE(state().charge().mode, ChargeMode::terminal);
        close();
    }
}

TEST_F(SessionStartTest, AStartedSessionHasItsFoldersAndTheGuestCanCancelItsCountdown) {
    createEventWith();
    useLayouts({photoLayout(QStringLiteral("pair"), {1, 2})});
    openReady();
    pressStart();
    ASSERT_EQ(state().phase(), GuestBoothPhase::countdown);
    // A copy, so the paths do not depend on the session's plan, which the cancel further down
    // removes.
    const storage::LayoutCapturePlan plan = *state().session().capturePlan;
    // Must stop the test on failure, because both photos are indexed below.
    ASSERT_EQ(plan.photos.size(), 2U);
    const QString root = QString::fromStdString(repository_->eventsRoot().string());
    // The files do not exist yet at this point; what the start owes the later steps is that the
    // folder of each path is there, below the events root.
    for (const QString& path : {plan.photos[0].originalPath, plan.photos[0].finalPath,
                                plan.photos[1].originalPath, plan.layoutPath, plan.packagePath}) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_TRUE(path.startsWith(root));
        EXPECT_TRUE(QFileInfo(path).dir().exists());
    }
    EXPECT_EQ(state().selectedLayoutId(), QStringLiteral("pair"));
    EXPECT_TRUE(logged("begin_session layout_resolved layout=pair required_photos=2 ai_photos=0 "
                       "needs_ai=false cloud=true prompts=0"));

    // One tick first, so the cancel meets a countdown that is already under way.
    timers_->fire(GuestCountdown::kTick);
    state().cancelCountdown();
    EXPECT_EQ(state().phase(), GuestBoothPhase::start);
    EXPECT_EQ(state().statusText(), texts().guestReady());
    EXPECT_FALSE(state().session().capturePlan.has_value());
    EXPECT_FALSE(state().countdown().running());
    EXPECT_TRUE(logged("countdown guest_cancelled current_photo_index=0 completed_photos=0"));
    // A cancel outside the countdown does nothing.
    const std::string log = guestFlowLog();
    // The whole log is compared, so even a line that reported an ignored cancel would fail the
    // test.
    state().cancelCountdown();
    EXPECT_EQ(guestFlowLog(), log);
}

// Leaving the dialog alone counts as declining: both log accepted=false, leave the phase and
// status as they were, and do not get as far as requesting a session.
TEST_F(SessionStartTest, ConsentDeclinedOrLeftAloneChangesNothingAndAnAnswerInTimeCounts) {
    enum class Answer { decline, timeout, accept };
    // Accept comes last, so the check that no session was requested cannot meet a line left by an
    // accepted round.
    for (const Answer answer : {Answer::decline, Answer::timeout, Answer::accept}) {
        SCOPED_TRACE(static_cast<int>(answer));
        createEventWith();
        // The blank lines and spaces around the text must be gone in the dialog, and the sentence
        // repeated twelve times makes the text long.
        requireConsent(
            QStringLiteral("\n\n  We keep your photos for 30 days. ") +
            QString(QStringLiteral("The organiser may show them at the event. ")).repeated(12) +
            QStringLiteral("\n\n"));
        core_.reset();
        showReady();
        const GuestStatusValue before = shownState().status();
        GdprConsentDialog* dialog = startAndAwaitConsent();
        ASSERT_NE(dialog, nullptr);
        const auto intervals = timers_->runningIntervals();
        // The limit is written out as 90000 ms here, while the timeout below is fired through
        // kConsentTimeout, so changing the constant fails this check.
        EXPECT_NE(std::find(intervals.begin(), intervals.end(), 90000ms), intervals.end());
        auto* text = dialog->findChild<QLabel*>(QStringLiteral("consent-text"));
        ASSERT_NE(text, nullptr);
        EXPECT_TRUE(text->text().startsWith(QStringLiteral("We keep")));
        EXPECT_FALSE(text->text().endsWith(QLatin1Char('\n')));
        // Escape does not close it.
        QTest::keyClick(dialog, Qt::Key_Escape);
        EXPECT_NE(consentDialog(), nullptr);

        if (answer == Answer::decline) {
            // Real time, not the manual clock: it lets the dialog finish drawing before the
            // picture is taken. The picture has to come before the click that closes the dialog.
            QTest::qWait(200);
            const QImage image = grabShown(QStringLiteral("consent-dialog"));
            // The text area: 0.6 of the window wide (768), half its height (360).
            EXPECT_EQ(dialog->textArea()->size(), QSize(768, 360));
            auto* decline = dialog->findChild<QPushButton*>(QStringLiteral("gdpr-decline"));
            auto* accept = dialog->findChild<QPushButton*>(QStringLiteral("gdpr-accept"));
            EXPECT_GE(decline->width(), 180);
            EXPECT_GE(decline->height(), 64);
            EXPECT_GE(accept->width(), 220);
            EXPECT_GE(accept->height(), 64);
            // The corner lies outside the dialog and must be close to black, so the screen behind
            // it is darkened.
            EXPECT_TRUE(sameColour(image.pixelColor(4, 4), QColor(0, 0, 0), 40));
            QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("gdpr-decline")),
                              Qt::LeftButton);
        } else if (answer == Answer::timeout) {
            timers_->fire(GuestSessionStart::kConsentTimeout);
        } else {
            QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("gdpr-accept")),
                              Qt::LeftButton);
        }
        // Run for declined answers too, so a session that started in spite of the answer would
        // have had time to show itself.
        waitThroughPreview();
        EXPECT_EQ(consentDialog(), nullptr);
        EXPECT_TRUE(logged(answer == Answer::accept ? "gdpr_consent accepted=true"
                                                    : "gdpr_consent accepted=false"));
        if (answer == Answer::accept) {
            EXPECT_EQ(shownState().phase(), GuestBoothPhase::countdown);
        } else {
            EXPECT_EQ(shownState().phase(), GuestBoothPhase::start);
            EXPECT_EQ(shownState().status(), before);
            EXPECT_FALSE(logged("begin_session requested"));
        }
        closeNavigator();
    }
}

// The style choice interrupts the start, and continuing goes through the start again. The consent
// given before the choice must carry over, or the guest would be asked twice in one session.
TEST_F(SessionStartTest, TheStyleChoiceAsksOnceAndConsentIsNotAskedAgainAfterIt) {
    createEventWith();
    requireConsent(QStringLiteral("We keep your photos for 30 days."));
    QStringList ids;
    for (const char* name : {"Watercolour", "Comic", "Oil painting"}) {
        ids << repository_->promptLibrary()
                   .createPrompt(QString::fromLatin1(name), QStringLiteral("p"), true)
                   .id;
    }
    useLayouts({photoLayout(QStringLiteral("ai"), {1}, {1}, ids)});
    showReady();
    GdprConsentDialog* dialog = startAndAwaitConsent();
    ASSERT_NE(dialog, nullptr);
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("gdpr-accept")),
                      Qt::LeftButton);
    waitThroughPreview();
    ASSERT_EQ(shownState().phase(), GuestBoothPhase::promptChoice) << guestFlowLog();

    QGraphicsObject* picker = element(QStringLiteral("prompt-picker"));
    QGraphicsObject* next = element(QStringLiteral("prompt-continue-button"));
    ASSERT_NE(picker, nullptr);
    ASSERT_NE(next, nullptr);
    // Continue is available before the guest taps a style, because the first one is already
    // selected.
    EXPECT_TRUE(next->property("enabled").toBool());
    shownState().onSelectPrompt(ids[1]);
    QTest::qWait(100);
    const QImage image = grabShown(QStringLiteral("style-choice"));
    // The middle of the picture must not be black, a simple sign that the choice was really drawn.
    EXPECT_FALSE(sameColour(image.pixelColor(kScreen.width() / 2, kScreen.height() / 2),
                            QColor(0, 0, 0), 4));

    // Looked up again, because the selection may have rebuilt the stage and left the earlier
    // pointer out of date.
    next = element(QStringLiteral("prompt-continue-button"));
    // The button is a graphics item, not a widget, so the click goes to the view's viewport at the
    // point where the item's centre appears.
    QTest::mouseClick(screenInNavigator_->stage().viewport(), Qt::LeftButton, {},
                      screenInNavigator_->stage().viewCentre(next));
    QCoreApplication::processEvents();
    waitThroughPreview();
    EXPECT_EQ(consentDialog(), nullptr);
    EXPECT_EQ(shownState().phase(), GuestBoothPhase::countdown) << guestFlowLog();
    EXPECT_EQ(shownState().session().selectedPromptId, ids[1]);
    const std::string log = guestFlowLog();
    // The first and the last place of the line are the same, so it was not logged twice.
    EXPECT_EQ(log.find("gdpr_consent accepted=true"), log.rfind("gdpr_consent accepted=true"));
}

TEST_F(SessionStartTest, TheCountdownChoiceShowsTheGuestsPickAndTheCountdownShowsTheNumber) {
    createEventWith([](storage::EventSettingsUpdate& update) {
        update.guestCountdownEnabled = true;
        update.countdownSeconds = 3;
    });
    showReady(sceneJpeg());
    shownState().beginSession();
    waitThroughPreview();
    ASSERT_EQ(shownState().phase(), GuestBoothPhase::countdownChoice) << guestFlowLog();
    GuestCountdownChoiceView& choice = screenInNavigator_->countdownChoice();
    ASSERT_TRUE(choice.isVisible());
    auto* start = choice.findChild<QPushButton*>(QStringLiteral("countdown-start"));
    auto* six = choice.findChild<QAbstractButton*>(QStringLiteral("countdown-option-6"));
    ASSERT_NE(start, nullptr);
    ASSERT_NE(six, nullptr);
    EXPECT_FALSE(start->isEnabled());
    QTest::mouseClick(six, Qt::LeftButton);
    EXPECT_EQ(shownState().countdown().choice(), 6);
    EXPECT_TRUE(six->isChecked());
    EXPECT_FALSE(
        choice.findChild<QAbstractButton*>(QStringLiteral("countdown-option-3"))->isChecked());
    EXPECT_TRUE(start->isEnabled());
    // Waits for a decoded frame so that the picture shows the camera image and not an empty
    // preview.
    ASSERT_TRUE(waitFor([&] { return previewDecoded(choice.preview()); }));
    QTest::qWait(100);
    const QImage picked = grabShown(QStringLiteral("countdown-choice"));
    // The chosen option is filled with the primary colour.
    const QPoint optionCentre = six->mapTo(navigator_.get(), QPoint(14, six->height() / 2));
    // Sampled 14 pixels in from the option's left edge at half its height, where the fill is seen
    // and not the label.
    EXPECT_TRUE(sameColour(picked.pixelColor(optionCentre), shell::themeColors().primary, 24));

    QTest::mouseClick(start, Qt::LeftButton);
    // Every control waits while the camera focuses.
    EXPECT_FALSE(six->isEnabled());
    EXPECT_FALSE(start->isEnabled());
    waitThroughPreview();
    ASSERT_EQ(shownState().phase(), GuestBoothPhase::countdown);
    EXPECT_FALSE(choice.isVisible());
    // One tick takes the guest's 6 to 5, the number checked below. The event's own 3 seconds would
    // have given 2.
    timers_->fire(GuestCountdown::kTick);
    ASSERT_TRUE(waitFor([&] { return stagePreviewDecoded(); }));
    QTest::qWait(100);
    const QImage countdown = grabShown(QStringLiteral("countdown"));
    auto* cancel =
        screenInNavigator_->findChild<QToolButton*>(QStringLiteral("guest-countdown-cancel"));
    ASSERT_NE(cancel, nullptr);
    EXPECT_TRUE(cancel->isVisible());
    EXPECT_EQ(cancel->size(), QSize(80, 80));
    EXPECT_EQ(cancel->toolTip(), shownState().strings().guestCancelCountdownTooltip());
    EXPECT_GT(cancel->geometry().left(), kScreen.width() / 2);
    EXPECT_LT(cancel->geometry().top(), 40);
    // The button is 80 pixels high, so 28 below its centre is still 12 inside its lower edge, on
    // the fill and clear of the symbol in the middle.
    EXPECT_TRUE(sameColour(countdown.pixelColor(cancel->geometry().center() + QPoint(0, 28)),
                           shell::themeColors().primary, 24));
    EXPECT_EQ(shownState().countdown().remaining(), 5);
    QTest::mouseClick(cancel, Qt::LeftButton);
    EXPECT_EQ(shownState().phase(), GuestBoothPhase::start);
}

} // namespace
} // namespace mivo::guest
