// Starting an event and the 24/7 resume over a real store: what is refused, what is recorded
// while the guest page is open and cleared after it closes, the full-screen request, the pumps,
// the reload, a guest screen that cannot open, and the resume on the first load only.
#include "app/admin/admin_security_fixture.h"
#include "app/l10n/app_localizations.h"

namespace mivo::admin {
namespace {

using testsupport::SecurityConsoleTest;

// recorded() reads the settings store by key, so the tests compare what a restarted booth would
// find, and an empty string stands for no record.
class EventStartTest : public SecurityConsoleTest {
  public:
    void switch24x7On() {
        // The admin PIN is enabled before the mode. ACancelledGuardDoesNothingElse relies on that
        // stored PIN to make its draft differ.
        repo_->settings().updateAdminPin(true, QStringLiteral("1234"));
        repo_->settings().updateUnattendedMode(true);
    }
    // Needs an event in the store, since currentEvent is dereferenced unchecked; call addEvent
    // first, which also makes the new event the current one.
    QString currentId() const { return repo_->events().loadAdminSnapshot().currentEvent->id; }
    QString recorded() const { return setting("active_unattended_event_id"); }
    bool reported(const std::string& operation) const {
        for (const std::string& line : handledErrors()) {
            // A substring match, so an operation whose name merely begins with the given one
            // counts too.
            if (line.find("operation=" + operation) != std::string::npos) {
                return true;
            }
        }
        return false;
    }
    // The start button of the event's top bar.
    void startFromDetail() {
        goTo(AdminArea::eventDetail);
        tap(QStringLiteral("startEventButton"));
    }
};

TEST_F(EventStartTest, WithoutACurrentEventNothingStarts) {
    open();
    // The start goes through the console's parts, because the button sits in the top bar of an
    // event and there is none here.
    state().parts().startEvent();
    settle();
    EXPECT_EQ(state().status(), en().adminStatusCreateEventFirst());
    EXPECT_EQ(fullscreenRequests(), 0);
    EXPECT_EQ(guestPagesBuilt_, 0);
    EXPECT_EQ(navigator_->pageCount(), 1);
}

TEST_F(EventStartTest, WithoutAGuestScreenBuilderNothingStarts) {
    addEvent(QStringLiteral("Wedding"));
    // Passing false leaves the guest-screen builder out. startEvent tests for it before it looks
    // at the event, so the event added above does not change the outcome.
    open(false);
    startFromDetail();
    EXPECT_EQ(state().status(), en().adminStatusGuestScreenUnavailable());
    EXPECT_EQ(fullscreenRequests(), 0);
    EXPECT_EQ(navigator_->pageCount(), 1);
}

TEST_F(EventStartTest, ACancelledGuardDoesNothingElse) {
    switch24x7On();
    addEvent(QStringLiteral("Wedding"));
    open();
    goTo(AdminArea::eventDetail);
    // The stored PIN is enabled, so this draft leaves unsaved changes and startEvent has to ask
    // before it goes on.
    state().setPinEnabledDraft(false);
    settle();
    tap(QStringLiteral("startEventButton"));
    ASSERT_TRUE(shows(QStringLiteral("adminUnsavedChangesDialog")));
    tap(QStringLiteral("adminUnsavedCancel"));
    // The guard's answer comes before the record, the full-screen request and the builder, so a
    // cancel must leave all three untouched.
    EXPECT_EQ(fullscreenRequests(), 0);
    EXPECT_EQ(guestPagesBuilt_, 0);
    EXPECT_EQ(recorded(), QString());
    EXPECT_FALSE(state().pinEnabledDraft()) << "the draft stays as it was";
}

TEST_F(EventStartTest, RecordsTheEventOnlyIn24x7ModeAndReloadsTheSameAreaAfterwards) {
    // The pass with the mode off has to come first: switch24x7On changes the store, and nothing in
    // the loop switches it back.
    for (const bool unattended : {false, true}) {
        SCOPED_TRACE(unattended ? "24/7 on" : "24/7 off");
        if (unattended) {
            switch24x7On();
        }
        addEvent(QStringLiteral("Wedding"));
        open();
        startFromDetail();
        ASSERT_TRUE(waitFor([&] { return guestPageOpen(); }));
        EXPECT_EQ(fullscreenRequests(), 1);
        EXPECT_EQ(recorded(), unattended ? currentId() : QString());
        // Opening the console already left the "loaded" status. Overwriting it makes sure that the
        // one awaited below comes from the reload.
        state().setStatus(QStringLiteral("before the guests came"));
        closeGuestPage();
        ASSERT_TRUE(waitFor([&] { return state().status() == en().adminStatusAdminLoaded(); }))
            << "the console reloads";
        EXPECT_EQ(recorded(), QString());
        EXPECT_EQ(state().area(), AdminArea::eventDetail);
        EXPECT_EQ(navigator_->currentPage(), console_);
        for (const auto& [method, argument] : channel_.calls) {
            EXPECT_FALSE(method == QStringLiteral("setFullscreen") && !argument.toBool())
                << "the console stays in full screen";
        }
        // The second pass opens a console of its own, and the emptied call list lets it expect
        // exactly one full-screen request again.
        navigator_.reset();
        channel_.calls.clear();
    }
}

TEST_F(EventStartTest, ThePumpsStopForTheGuestsAndRunAgainOnTheHardwareArea) {
    addEvent(QStringLiteral("Wedding"));
    open();
    goTo(AdminArea::hardware);
    // Drops the calls made by entering the hardware area, so that the lists hold only what the
    // start and the return cause.
    previewPump_.clear();
    printerPump_.clear();
    state().parts().startEvent();
    ASSERT_TRUE(waitFor([&] { return guestPageOpen(); }));
    EXPECT_EQ(previewPump_, std::vector<bool>{false});
    EXPECT_EQ(printerPump_, std::vector<bool>{false});
    closeGuestPage();
    // restorePumps passes on whether the area is hardware, hence true here; on another area the
    // second entry would be false.
    EXPECT_EQ(previewPump_, (std::vector<bool>{false, true}));
    EXPECT_EQ(printerPump_, (std::vector<bool>{false, true}));
    EXPECT_EQ(state().area(), AdminArea::hardware);
}

TEST_F(EventStartTest, AGuestScreenThatCannotOpenRestoresThePumpsAndKeepsTheRecord) {
    switch24x7On();
    addEvent(QStringLiteral("Wedding"));
    open();
    goTo(AdminArea::hardware);
    printerPump_.clear();
    // The builder fails after the event is recorded and the pumps are off, so startEvent has both
    // to deal with when it passes the exception on.
    guestBuilderFails_ = true;
    state().setStatus(QStringLiteral("before the start"));
    state().parts().startEvent();
    ASSERT_TRUE(waitFor([&] { return reported("admin.start_event"); }));
    EXPECT_EQ(printerPump_, (std::vector<bool>{false, true}));
    // The record is cleared only after a guest page has closed, a point this start never reaches.
    EXPECT_EQ(recorded(), currentId());
    EXPECT_EQ(state().status(), QStringLiteral("before the start")) << "no reload";
    EXPECT_EQ(navigator_->pageCount(), 1);
}

TEST_F(EventStartTest, AResumeOfAnotherEventForgetsItAndStartsNothing) {
    switch24x7On();
    addEvent(QStringLiteral("A"));
    repo_->settings().setActiveUnattendedEvent(currentId());
    addEvent(QStringLiteral("B"));
    // Checks the setup: the record still names A while B is now the current event.
    ASSERT_NE(recorded(), currentId());
    open();
    // Nothing is expected to happen, so there is no condition to wait for; the fixed pause gives
    // an unwanted resume time to show itself.
    QTest::qWait(100);
    settle();
    EXPECT_EQ(recorded(), QString());
    EXPECT_EQ(guestPagesBuilt_, 0);
    EXPECT_EQ(fullscreenRequests(), 0);
}

TEST_F(EventStartTest, TheRecordedEventResumesByItselfOnTheFirstLoadOnly) {
    switch24x7On();
    addEvent(QStringLiteral("Wedding"));
    repo_->settings().setActiveUnattendedEvent(currentId());
    open();
    ASSERT_TRUE(waitFor([&] { return guestPageOpen(); })) << "no operator input";
    EXPECT_EQ(fullscreenRequests(), 1);
    EXPECT_EQ(recorded(), currentId()) << "kept while the guests use the booth";
    closeGuestPage();
    ASSERT_TRUE(waitFor([&] { return !state().loading(); }));
    EXPECT_EQ(recorded(), QString());
    // Closing the guest page cleared the record. Without putting it back, the reload would have
    // nothing to resume and the count below would prove nothing.
    repo_->settings().setActiveUnattendedEvent(currentId());
    mivo::testing::runTask(state().loadAdminData());
    QTest::qWait(100);
    settle();
    EXPECT_EQ(guestPagesBuilt_, 1) << "a later reload starts nothing";
    EXPECT_EQ(navigator_->currentPage(), console_);
}

} // namespace
} // namespace mivo::admin
