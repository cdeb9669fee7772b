// The console's view driven like an operator: the sidebar and both tab bars reach every area with
// its title, event mode swaps the bars, back and sign-out go through the navigator's dialogs, the
// banners show the upload queue against devcloud. Four screenshots, each with a few facts of its
// layout checked.
#include "app/admin/admin_areas.h"
#include "app/admin/admin_console_fixture.h"
#include "app/admin/admin_highlight_button.h"
#include "app/admin/admin_service_screen.h"
#include "app/shell/motion_setting.h"
#include "app/shell/navigator.h"
#include "app/shell/theme.h"
#include "app/storage/local_booth_repository.h"
#include "app/storage/sql.h"
#include "app/support/http_client.h"
#include "app/tutorial/tutorial_first_run_dialog.h"
#include "testing/file_text.h"
#include "testing/screenshots.h"
#include "testing/settle_events.h"
#include "testing/shown_widget.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <algorithm>

namespace mivo::admin {
namespace {

using mivo::testing::runTask;
using mivo::testing::startTask;
using testsupport::AdminConsoleFixture;

// The screenshot tests read colours at fixed points such as (140, 450) and (290, 880), and the
// layout checks compare widths against caps, so another size would move what they sample.
constexpr QSize kWindow(1600, 900);

// Puts a console inside a real navigator and drives it by widget name. The view reads its
// highlight time from frames_, which stands still until a test advances it, so animations are
// exact and not a matter of waiting. A test opens the console with open(), acts through tap() or
// the state, and looks again through find(); state calls made directly need a settle() after them
// before the widgets are read.
class AdminServiceScreenTest : public AdminConsoleFixture {
  protected:
    // The theme is applied before any widget exists, and the screenshot tests later compare pixels
    // with the same theme's colours.
    void SetUp() override { shell::applyTheme(*qApp); }

    // The console made the way its builders make it, inside a navigator of its own (as the home
    // page, or pushed above a page).
    AdminServiceScreen* open(AdminConsoleInputs in, bool pushed = false,
                             AdminServiceScreenEnvironment extra = {}) {
        // Without a page beneath, the console is the navigator's first page and back has nothing
        // to pop; with one, the page count is 2 and a pop shows as 1.
        auto* home = pushed ? new QWidget : nullptr;
        auto* console =
            new AdminServiceScreen(std::move(in), viewEnvironment(frames_, std::move(extra)));
        // Replaces the navigator of an earlier open(), so a test can open one console after
        // another and find() looks only into the newest.
        navigator_ = std::make_unique<shell::Navigator>(pushed ? home : console);
        EXPECT_TRUE(mivo::testing::showExposed(*navigator_, kWindow));
        if (pushed) {
            // The push stays pending for as long as the console lies on top, so it is started and
            // kept here; waiting for its end at this point would block the test.
            pushedTask_.emplace(startTask(navigator_->push(console)));
        }
        // The first load starts when the console is shown, so its events have to run before the
        // caller looks at any widget.
        settle();
        return console;
    }
    // Lets the highlights of the bars reach their ends.
    void finishTransitions() {
        // Moves the manual clock to the end of the highlights; the settle() after it lets the
        // widgets take up the final state.
        finishHighlights(*frames_);
        settle();
    }
    static void settle() { mivo::testing::settleEvents(1); }
    // A control of the page or of a dialog over it, by name; only what is shown counts.
    template <typename T = QWidget>
    T* find(const QString& name) const {
        // The search starts at the navigator and not at the console, because dialogs lie over the
        // page. Null is an ordinary answer: the tests compare with it to show that something is
        // not on screen.
        return mivo::testing::shownChild<T>(*navigator_, name);
    }
    void tap(const QString& name) {
        auto* button = find<QAbstractButton>(name);
        // A failed ASSERT leaves only this helper, not the test that called it, so the name in the
        // message tells which tap went missing when later checks fail too.
        ASSERT_NE(button, nullptr) << name.toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
        settle();
    }
    QString text(const QString& name) const {
        auto* label = find<QLabel>(name);
        // A label that is missing gives a text no real label has, so the comparison fails with a
        // readable value instead of using a null pointer.
        return label ? label->text() : QStringLiteral("<none>");
    }
    // The labels of a tab bar's tabs, left to right.
    std::vector<QString> tabLabels(const QString& barName) const {
        // The bar must be on screen when this is called.
        QWidget* bar = find(barName);
        std::vector<QAbstractButton*> tabs;
        for (QAbstractButton* tab : bar->findChildren<QAbstractButton*>()) {
            tabs.push_back(tab);
        }
        // findChildren follows the widget tree, which need not be the order on screen, so the tabs
        // are sorted by x. That position is relative to the parent, so the tabs have to share one
        // for the order to hold.
        std::sort(tabs.begin(), tabs.end(),
                  [](QAbstractButton* a, QAbstractButton* b) { return a->x() < b->x(); });
        std::vector<QString> labels;
        for (QAbstractButton* tab : tabs) {
            labels.push_back(tab->text());
        }
        return labels;
    }
    // A queued print of the current event whose upload devcloud will refuse once.
    void queuePhoto() {
        SQLite::Database db = store_.inspect();
        // Needs a current event, so callers add one first; its id ties the session and the photo
        // below to that event.
        const QString eventId = repo_->events().loadAdminSnapshot().currentEvent->id;
        // The photo inserted next names this session as s1, so the session goes in first.
        storage::sql::run(db, "insert into sessions values ('s1', ?, 'guest', 'completed', 'x')",
                          eventId);
        storage::sql::run(db,
                          "insert into photos (id, event_id, session_id, kind, path, mime_type, "
                          "created_at) values ('p1', ?, 's1', 'print_layout', '/photos/p1', "
                          "'image/jpeg', '2026-12-19T10:00:00.000Z')",
                          eventId);
        // The queue entry names a path on disk, so a real file is written there before the photo
        // is queued.
        const auto file = paymentFolder_.path() / "p1.jpg";
        mivo::testing::writeFileText(file, "jpeg of p1");
        repo_->sessionPhotos().queuePhotoUpload(QStringLiteral("p1"), QStringLiteral("code-p1"),
                                                QString::fromStdString(file.string()),
                                                QStringLiteral("original"));
        // Only the next upload is refused, with a 503. That one failure keeps the photo in the
        // queue, which is what gives the upload banner something to count.
        cloud_.failNext("POST", "uploadBoothPhoto", 503);
    }

    // Shared with the view's environment, so advancing it here is what the running highlights see.
    std::shared_ptr<support::ManualClock> frames_ = std::make_shared<support::ManualClock>();
    std::unique_ptr<shell::Navigator> navigator_;
    // Empty unless the console was pushed. Being declared last it is destroyed first, before the
    // navigator whose page it waits for.
    std::optional<mivo::testing::StartedTask<std::optional<QVariant>>> pushedTask_;
};

// Walks the console in one go: the settings tabs, the event list, the tabs of an open event, and
// back to the list. Each step starts from the area the step before it left, so the order of the
// blocks matters.
TEST_F(AdminServiceScreenTest, EveryAreaIsReachableWithItsTitleAndItsBars) {
    addEvent(QStringLiteral("Ples"));
    AdminServiceScreen* console = open(inputs());
    AdminConsoleState& state = console->state();
    const l10n::AppLocalizations& texts = en();

    // The settings group through the sidebar and its tab bar.
    struct SettingsRow {
        const char* tab;
        AdminArea area;
        QString title;
        QString subtitle;
    };
    tap(QStringLiteral("sidebarSettings"));
    EXPECT_EQ(state.area(), AdminArea::hardware) << "settings open on their first tab";
    EXPECT_EQ(tabLabels(QStringLiteral("settingsTabBar")),
              (std::vector<QString>{texts.hwTabHardware(), texts.hwTabSecurity(),
                                    texts.hwTabAiStyles(), texts.adminAreaOtherTitle()}));
    // Hardware comes last because the settings already opened on it; tapped first, it would prove
    // nothing, while from Other the tap has to change the area.
    for (const SettingsRow& row : {
             SettingsRow{"settingsTab_security", AdminArea::security, "Security",
                         texts.adminAreaSecuritySubtitle()},
             SettingsRow{"settingsTab_prompts", AdminArea::prompts, "AI styles",
                         texts.adminAreaPromptsSubtitle()},
             SettingsRow{"settingsTab_other", AdminArea::other, "Other",
                         texts.adminAreaOtherSubtitle()},
             SettingsRow{"settingsTab_hardware", AdminArea::hardware, "Hardware",
                         texts.adminAreaHardwareSubtitle()},
         }) {
        SCOPED_TRACE(row.tab);
        tap(QString::fromLatin1(row.tab));
        EXPECT_EQ(state.area(), row.area);
        EXPECT_EQ(text(QStringLiteral("adminTopBarTitle")), row.title);
        EXPECT_EQ(text(QStringLiteral("adminTopBarSubtitle")), row.subtitle);
        // The sidebar has one entry for the whole settings group, so it stays selected on each of
        // the four tabs while the tab's own mark moves.
        EXPECT_TRUE(find(QStringLiteral("sidebarSettings"))->property("selected").toBool());
        EXPECT_FALSE(find(QStringLiteral("sidebarEvents"))->property("selected").toBool());
        EXPECT_TRUE(find(QString::fromLatin1(row.tab))->property("selected").toBool());
        // The security, AI styles and other areas are built; an area not built yet shows an
        // empty page.
        const QString page = row.area == AdminArea::security ? QStringLiteral("adminSecurityScreen")
                             : row.area == AdminArea::prompts ? QStringLiteral("adminPromptsScreen")
                             : row.area == AdminArea::other
                                 ? QStringLiteral("adminOtherScreen")
                                 : QStringLiteral("adminEmptyArea_") + adminAreaKey(row.area);
        // Hardware takes the last branch of the choice above: its page is expected under
        // adminEmptyArea_ followed by the area's key.
        EXPECT_NE(find(page), nullptr);
        // New event belongs to the event list, so its absence shows that the top bar was built
        // again for the settings.
        EXPECT_EQ(find(QStringLiteral("newEventButton")), nullptr);
    }

    tap(QStringLiteral("sidebarEvents"));
    EXPECT_EQ(state.area(), AdminArea::events);
    EXPECT_EQ(text(QStringLiteral("adminTopBarTitle")), texts.adminEventsHeadline());
    EXPECT_EQ(text(QStringLiteral("adminTopBarSubtitle")), texts.adminAreaEventsSubtitle());
    EXPECT_TRUE(find(QStringLiteral("sidebarEvents"))->property("selected").toBool());
    EXPECT_NE(find(QStringLiteral("newEventButton")), nullptr);

    // An open event: the tour (or the list) opens it; its tabs take over.
    runTask(state.goToArea(AdminArea::eventDetail));
    settle();
    EXPECT_EQ(find(QStringLiteral("adminSidebar")), nullptr) << "event mode has no sidebar";
    EXPECT_EQ(find(QStringLiteral("adminTopBar")), nullptr);
    EXPECT_NE(find(QStringLiteral("eventDetailTopBar")), nullptr);
    // Labels and names differ here: the tab labelled Templates is eventTab_layout, and the one
    // labelled Default settings is eventTab_eventDetail.
    EXPECT_EQ(tabLabels(QStringLiteral("eventTabBar")),
              (std::vector<QString>{QStringLiteral("Default settings"), QStringLiteral("Screens"),
                                    QStringLiteral("Gallery"), QStringLiteral("Templates")}));
    // The event opens on eventDetail, so that tab is tapped last, when the tap is a real change of
    // area.
    for (const auto& [tab, area] : std::vector<std::pair<QString, AdminArea>>{
             {QStringLiteral("eventTab_screens"), AdminArea::screens},
             {QStringLiteral("eventTab_gallery"), AdminArea::gallery},
             {QStringLiteral("eventTab_layout"), AdminArea::layout},
             {QStringLiteral("eventTab_eventDetail"), AdminArea::eventDetail}}) {
        tap(tab);
        EXPECT_EQ(state.area(), area) << tab.toStdString();
        EXPECT_TRUE(find(tab)->property("selected").toBool());
        EXPECT_EQ(find(QStringLiteral("adminSidebar")), nullptr);
        // The gap above the content depends on the area: 14 for the layout editor, 78 for the
        // other three event tabs, and 28 once the event list is back.
        EXPECT_EQ(find<QWidget>(QStringLiteral("adminContentGap"))->height(),
                  area == AdminArea::layout ? 14 : 78);
        // The layout editor and the gallery are placed as they are; the rest scroll with the
        // console.
        QWidget* page = find(area == AdminArea::eventDetail ? QStringLiteral("adminEventForm")
                             : area == AdminArea::gallery   ? QStringLiteral("adminGalleryScreen")
                             : area == AdminArea::layout    ? QStringLiteral("adminTemplatesScreen")
                                                            : QStringLiteral("adminScreensScreen"));
        ASSERT_NE(page, nullptr);
        bool scrolled = false;
        // Climbs from the page to the top-level widget, whose parent is null, and remembers
        // whether a scroll area was passed on the way. For the event form and the screens page the
        // flag must end true, for the gallery and the templates false.
        for (QWidget* up = page; up; up = up->parentWidget()) {
            scrolled = scrolled || up->objectName() == QStringLiteral("adminContentScroll");
        }
        EXPECT_EQ(scrolled, area != AdminArea::layout && area != AdminArea::gallery);
    }
    EXPECT_TRUE(find(QStringLiteral("startEventButton"))->isEnabled());
    // No draft was changed on the way, so the back button leads straight to the list with no
    // question about unsaved changes.
    tap(QStringLiteral("eventDetailBack"));
    EXPECT_EQ(state.area(), AdminArea::events);
    EXPECT_NE(find(QStringLiteral("adminSidebar")), nullptr);
    EXPECT_EQ(find<QWidget>(QStringLiteral("adminContentGap"))->height(), 28);
}

// First the panel's second line for an operator without a name, with sign-out disabled, then the
// sign-out itself on a pushed console, cancelled once and confirmed once.
TEST_F(AdminServiceScreenTest, TheUserPanelNamesTheOperatorAndSignOutAsksFirst) {
    struct Row {
        std::optional<QString> email;
        QString secondLine;
    };
    // An absent address and one of spaces only both read as local mode; a real address is shown
    // without its outer spaces.
    for (const Row& row :
         {Row{std::nullopt, QStringLiteral("Local mode")},
          Row{QStringLiteral("   "), QStringLiteral("Local mode")},
          Row{QStringLiteral(" jana@example.com "), QStringLiteral("jana@example.com")}}) {
        AdminConsoleInputs in = inputs();
        in.displayName = std::nullopt;
        in.email = row.email;
        open(std::move(in));
        EXPECT_EQ(text(QStringLiteral("adminUserSecondLine")), row.secondLine);
        EXPECT_FALSE(find(QStringLiteral("adminSignOut"))->isEnabled())
            << "no sign-out callback: disabled";
    }

    // Counts real sign-outs: it must still be 0 after the cancelled dialog and exactly 1 after the
    // confirmed one.
    int signedOut = 0;
    open(inputs(AdminInitialView::events,
                [&]() -> QCoro::Task<> {
                    ++signedOut;
                    co_return;
                }),
         true);
    ASSERT_EQ(navigator_->pageCount(), 2);
    EXPECT_EQ(text(QStringLiteral("adminUserLabel")), QStringLiteral("Jana Nováková"));
    EXPECT_EQ(text(QStringLiteral("adminUserAvatar")), QStringLiteral("J"));
    tap(QStringLiteral("adminSignOut"));
    ASSERT_NE(find(QStringLiteral("adminSignOutDialog")), nullptr);
    EXPECT_EQ(text(QStringLiteral("adminSignOutDialogTitle")), en().adminSignOutTitle());
    tap(QStringLiteral("adminSignOutCancel"));
    EXPECT_EQ(signedOut, 0);
    tap(QStringLiteral("adminSignOut"));
    tap(QStringLiteral("adminSignOutConfirmButton"));
    // The sign-out and the return to the first page run as tasks after the tap, so the page count
    // is polled for up to five seconds instead of being read at once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return navigator_->pageCount() == 1; }, 5000));
    EXPECT_EQ(signedOut, 1);
}

// A sign-out that fails with an odd text of its own: the operator reads the console's words for
// it, never the text, and stays signed in on the console.
TEST_F(AdminServiceScreenTest, AFailedSignOutShowsItsMappedText) {
    using Row = testsupport::FailureRow;
    // Holds a control character, markup and a path, none of which belongs in front of an operator.
    // The word odd inside it is what the status is searched for later.
    const char odd[] = "\x01<b>odd</b> /tmp/mivo-3f2a token=abc";
    // Two kinds of failure with a text each: the HTTP client's error counts as being offline, and
    // an unrelated exception gets the general sentence. Both carry the same odd text, so only the
    // type can make the difference.
    const Row rows[] = {
        {"no connection", [&] { throw support::HttpClientError(odd); },
         en().adminStatusSignOutOffline()},
        {"anything else", [&] { throw std::logic_error(odd); }, en().adminStatusSignOutFailed()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::function<void()> fail = row.fail;
        AdminServiceScreen* console = open(inputs(AdminInitialView::events,
                                                  [fail]() -> QCoro::Task<> {
                                                      fail();
                                                      // Not reached in either row, yet needed: it makes
                                                      // the lambda a coroutine, so the exception is kept
                                                      // in the task and comes out where the console awaits
                                                      // it.
                                                      co_return;
                                                  }),
                                           true);
        tap(QStringLiteral("adminSignOut"));
        tap(QStringLiteral("adminSignOutConfirmButton"));
        // The failure arrives through a task, so the status is polled; on a timeout the message
        // prints the status that was there instead.
        ASSERT_TRUE(QTest::qWaitFor([&] { return console->state().status() == row.shown; }, 5000))
            << console->state().status().toStdString();
        EXPECT_FALSE(console->state().status().contains(QStringLiteral("odd")));
        EXPECT_EQ(snackBarShown(*navigator_), QStringLiteral("error: ") + row.shown);
        EXPECT_EQ(navigator_->pageCount(), 2) << "still on the console";
        // Only the newest entry is examined, so an error handled for an earlier row cannot decide
        // this one.
        const std::vector<std::string> errors = handledErrors();
        ASSERT_FALSE(errors.empty());
        EXPECT_NE(errors.back().find("operation=admin.sign_out"), std::string::npos)
            << errors.back();
    }
}

// Tries the three ways out of the unsaved changes dialog on one console. Cancel and a click beside
// the dialog both keep the page and the draft, so the question comes up again each time; only
// discard lets the pop happen.
TEST_F(AdminServiceScreenTest, BackFromTheGuestScreensConsoleRunsTheGuard) {
    addEvent(QStringLiteral("Ples"));
    AdminServiceScreen* console = open(inputs(AdminInitialView::eventDetail), true);
    EXPECT_EQ(console->state().area(), AdminArea::eventDetail);
    EXPECT_EQ(find(QStringLiteral("adminSidebar")), nullptr);
    // A changed draft is what the guard asks about.
    console->state().setPinEnabledDraft(true);
    settle();

    // Goes in through the key press, while the later rounds call requestBack() directly; both have
    // to end at the same dialog.
    QTest::keyClick(console, Qt::Key_Escape);
    settle();
    ASSERT_NE(find(QStringLiteral("adminUnsavedChangesDialog")), nullptr);
    EXPECT_EQ(text(QStringLiteral("adminUnsavedChangesDialogBody")),
              en().adminUnsavedChangesBody());
    tap(QStringLiteral("adminUnsavedCancel"));
    EXPECT_EQ(navigator_->pageCount(), 2) << "cancel stays";

    console->requestBack();
    settle();
    // The point lies near the window's corner, outside the dialog, so the topmost widget there is
    // the layer behind it. The click uses the same numbers in that widget's own coordinates, which
    // fits because the layer starts at the navigator's origin.
    QWidget* scrim = navigator_->childAt(QPoint(10, 10));
    ASSERT_NE(scrim, nullptr);
    QTest::mouseClick(scrim, Qt::LeftButton, {}, QPoint(10, 10));
    settle();
    EXPECT_EQ(find(QStringLiteral("adminUnsavedChangesDialog")), nullptr);
    EXPECT_EQ(navigator_->pageCount(), 2) << "a dismissed dialog stays";

    console->requestBack();
    settle();
    tap(QStringLiteral("adminUnsavedDiscard"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return navigator_->pageCount() == 1; }, 5000));
    ASSERT_TRUE(pushedTask_.has_value());
    // With the console popped, the push begun in open() can end, and it is brought to its end
    // here.
    pushedTask_->finish();
}

// The tour finds each of the frame's targets on screen, on the control it names.
TEST_F(AdminServiceScreenTest, TheFramesTourTargetsAreMarked) {
    using tutorial::TutorialTarget;
    addEvent(QStringLiteral("Ples"));
    AdminServiceScreen* console = open(inputs());
    struct Row {
        AdminArea area;
        std::vector<std::pair<TutorialTarget, QString>> targets;
    };
    // One area for each kind of frame: the sidebar with the list, the settings tab bar, and the
    // event's tab bar. A target can be found only while its control is shown, so the loop goes to
    // the area before it looks.
    const Row rows[] = {
        {AdminArea::events,
         {{TutorialTarget::sidebarEvents, QStringLiteral("sidebarEvents")},
          {TutorialTarget::sidebarSettings, QStringLiteral("sidebarSettings")},
          {TutorialTarget::newEventButton, QStringLiteral("newEventButton")},
          {TutorialTarget::eventList, QStringLiteral("adminEventList")}}},
        {AdminArea::hardware,
         {{TutorialTarget::settingsTabBar, QStringLiteral("settingsTabBar")},
          {TutorialTarget::settingsTabSecurity, QStringLiteral("settingsTab_security")},
          {TutorialTarget::settingsTabAiStyles, QStringLiteral("settingsTab_prompts")},
          {TutorialTarget::settingsTabOther, QStringLiteral("settingsTab_other")}}},
        {AdminArea::screens,
         {{TutorialTarget::eventTabBar, QStringLiteral("eventTabBar")},
          {TutorialTarget::eventTabScreens, QStringLiteral("eventTab_screens")},
          {TutorialTarget::eventTabGallery, QStringLiteral("eventTab_gallery")},
          {TutorialTarget::eventTabTemplates, QStringLiteral("eventTab_layout")},
          {TutorialTarget::startEventButton, QStringLiteral("startEventButton")}}},
    };
    for (const Row& row : rows) {
        runTask(console->state().goToArea(row.area));
        settle();
        for (const auto& [target, name] : row.targets) {
            SCOPED_TRACE(name.toStdString());
            QWidget* marked = tour_.anchors().visibleContext(target);
            ASSERT_NE(marked, nullptr);
            // Finding some visible widget is not enough; the name shows that the mark sits on the
            // intended control and not on a neighbour or a container.
            EXPECT_EQ(marked->objectName(), name);
        }
    }
}

// The environment changes: the operator's language relabels the bars; a new sync scope takes the
// old one's place.
TEST_F(AdminServiceScreenTest, ALanguageOrScopeChangeIsTakenUp) {
    testsupport::FakeSyncScope first;
    testsupport::FakeSyncScope second;
    AdminServiceScreenEnvironment extra;
    extra.syncScope = &first;
    AdminServiceScreen* console = open(inputs(AdminInitialView::eventDetail), false, extra);
    EXPECT_FALSE(find(QStringLiteral("startEventButton"))->isEnabled())
        << "no current event: nothing to start";
    runTask(console->state().goToArea(AdminArea::hardware));
    settle();
    EXPECT_EQ(text(QStringLiteral("adminTopBarTitle")), QStringLiteral("Hardware"));

    // Nothing navigates here: the language change alone has to rebuild the top bar, and the area
    // stays hardware.
    locale_.applyAppLanguage(u"cs");
    settle();
    const l10n::AppLocalizations& cs = l10n::lookupAppLocalizations(u"cs");
    EXPECT_EQ(text(QStringLiteral("adminTopBarTitle")), cs.hwTabHardware());
    EXPECT_EQ(text(QStringLiteral("adminTopBarSubtitle")), cs.adminAreaHardwareSubtitle());

    console->setSyncScope(&second);
    // No events run in between, so the console must have registered with the new scope before
    // setSyncScope() returned.
    EXPECT_FALSE(second.fastSync.empty());
    int reloads = 0;
    // Takes the place of the real reload with a counter. The same news is then published by both
    // scopes, and only the second may raise it, from 0 to 1.
    console->state().parts().reloadPromptLibrary = [&] { ++reloads; };
    first.publish({.promptsApplied = 1});
    EXPECT_EQ(reloads, 0) << "the old scope is no longer heard";
    second.publish({.promptsApplied = 1});
    EXPECT_EQ(reloads, 1);
}

// The highlight moves from the old tab to the new one in 200 ms; with animations off it jumps.
TEST_F(AdminServiceScreenTest, TheHighlightMovesBetweenTabs) {
    AdminServiceScreen* console = open(inputs());
    // The cast is unchecked, so the names passed in must belong to highlight buttons that are on
    // screen.
    const auto lit = [&](const QString& name) {
        return static_cast<AdminHighlightButton*>(find(name))->highlight();
    };
    runTask(console->state().goToArea(AdminArea::hardware));
    settle();
    // The area has changed but the manual clock has not moved, so the highlight is at its very
    // start: the old entry is fully lit and the new one not at all.
    EXPECT_EQ(lit(QStringLiteral("sidebarSettings")), 0.0) << "the entry starts unlit";
    EXPECT_EQ(lit(QStringLiteral("sidebarEvents")), 1.0);
    // 100 of the 200 ms have passed, so both entries stand at 0.5. Moving the clock changes
    // nothing by itself; the timer fired next makes the transition read it.
    frames_->advance(std::chrono::milliseconds(100));
    timers_->fire(HighlightTransition::kFrameInterval);
    EXPECT_NEAR(lit(QStringLiteral("sidebarSettings")), 0.5, 1e-9);
    EXPECT_NEAR(lit(QStringLiteral("sidebarEvents")), 0.5, 1e-9);
    finishTransitions();
    EXPECT_EQ(lit(QStringLiteral("sidebarSettings")), 1.0);
    EXPECT_EQ(lit(QStringLiteral("sidebarEvents")), 0.0);
    EXPECT_EQ(lit(QStringLiteral("settingsTab_hardware")), 1.0)
        << "a bar shown for the first time has nothing to move from";

    // This setting is reached through a global function and not through the fixture, so it is
    // switched back at the end. The checks in between are EXPECTs, which do not leave the test
    // early and skip that.
    shell::boothMotionSetting().setAnimationsOff(true);
    runTask(console->state().goToArea(AdminArea::security));
    settle();
    EXPECT_EQ(lit(QStringLiteral("settingsTab_security")), 1.0);
    EXPECT_EQ(lit(QStringLiteral("settingsTab_hardware")), 0.0);
    shell::boothMotionSetting().setAnimationsOff(false);
}

TEST_F(AdminServiceScreenTest, AsHomeTheConsoleIgnoresBack) {
    AdminServiceScreen* console = open(inputs());
    QTest::keyClick(console, Qt::Key_Escape);
    settle();
    // With one page there is nothing below to pop, so Escape must leave both the count and the
    // current page as they were.
    EXPECT_EQ(navigator_->pageCount(), 1);
    EXPECT_EQ(navigator_->currentPage(), console);
}

// The offer as the root wires it: the tour's own first-run dialog over the console, once.
TEST_F(AdminServiceScreenTest, TheFirstRunOfferGoesThroughTheTourDialogOnce) {
    int offers = 0;
    QWidget* context = nullptr;
    const shell::MascotEnvironment mascot{*timers_, *clock_};
    AdminServiceScreenEnvironment extra;
    extra.showFirstRunTutorialDialog = [&](QWidget* over) -> QCoro::Task<> {
        ++offers;
        context = over;
        QCoro::Task<bool> offer = tutorial::showFirstRunTutorialDialog(over, en(), mascot, tour_);
        // The hook stays pending until the dialog is answered; the answer itself is dropped, since
        // the hook returns nothing.
        co_await offer;
    };
    AdminServiceScreen* console = open(inputs(), false, extra);
    // Nothing was tapped yet: the offer comes from the first load that open() set off.
    EXPECT_EQ(offers, 1);
    EXPECT_EQ(context, console);
    ASSERT_NE(find(QStringLiteral("tutorialFirstRunDialog")), nullptr);
    tap(QStringLiteral("tutorialWelcomeAccept"));
    EXPECT_EQ(find(QStringLiteral("tutorialFirstRunDialog")), nullptr);
    EXPECT_TRUE(tour_.active()) << "accepting starts the tour";
    // Ends the tour before the second load, so the offer's absence below is not owed to a tour
    // still running.
    tour_.stop();
    // Loads again on the same console, the moment at which a second offer would appear if the
    // first were not remembered.
    runTask(console->state().loadAdminData());
    settle();
    EXPECT_EQ(offers, 1);
    EXPECT_EQ(find(QStringLiteral("tutorialFirstRunDialog")), nullptr);
}

// The operator's home after sign-in: the sidebar, the invitation with New event, the list's
// place under it.
TEST_F(AdminServiceScreenTest, ScreenshotOfTheEventList) {
    addEvent(QStringLiteral("Ples"));
    // The callback does nothing, but having one enables the sign-out button, as the picture of a
    // signed-in operator needs.
    open(inputs(AdminInitialView::events, []() -> QCoro::Task<> { co_return; }));
    const QImage image = mivo::testing::grabScreenshot(
        *navigator_, kWindow, QStringLiteral("admin"), QStringLiteral("console-events"));
    // The dark sidebar is 284 wide; the page right of it is the theme's surface.
    EXPECT_LT(mivo::testing::colourAt(image, QPoint(140, 450)).lightness(), 60);
    // x = 290 is 6 pixels right of the sidebar's 284, and y = 880 is 20 above the bottom edge, so
    // the point falls on the bare page.
    EXPECT_GT(mivo::testing::colourAt(image, QPoint(290, 880)).lightness(), 200);
    const QWidget* create = find(QStringLiteral("newEventButton"));
    ASSERT_NE(create, nullptr);
    // 8 pixels in from the left at half height is inside the button's fill but clear of its
    // rounded corners and its label.
    const QPoint inside = create->mapTo(navigator_.get(), QPoint(8, create->height() / 2));
    EXPECT_TRUE(mivo::testing::sameColour(mivo::testing::colourAt(image, inside),
                                          shell::themeColors().primary, 12));
    EXPECT_GE(find(QStringLiteral("adminSidebar"))->width(), 284);
}

TEST_F(AdminServiceScreenTest, ScreenshotOfTheSettingsTabs) {
    AdminServiceScreen* console = open(inputs());
    runTask(console->state().goToArea(AdminArea::security));
    settle();
    // The clock moves only when told, so without this the picture would show the sidebar with
    // Events still lit although a settings tab is open.
    finishTransitions();
    const QImage image = mivo::testing::grabScreenshot(
        *navigator_, kWindow, QStringLiteral("admin"), QStringLiteral("console-settings-tabs"));
    QWidget* bar = find(QStringLiteral("settingsTabBar"));
    ASSERT_NE(bar, nullptr);
    EXPECT_LE(bar->width(), 900);
    const QWidget* selected = find(QStringLiteral("settingsTab_security"));
    const QPoint middle = selected->mapTo(navigator_.get(), QPoint(6, selected->height() / 2));
    EXPECT_TRUE(mivo::testing::sameColour(mivo::testing::colourAt(image, middle),
                                          shell::themeColors().primary, 12))
        << "the selected tab is filled with the accent";
    EXPECT_EQ(text(QStringLiteral("adminTopBarTitle")), QStringLiteral("Security"));
}

TEST_F(AdminServiceScreenTest, ScreenshotOfAnOpenEvent) {
    addEvent(QStringLiteral("Ples"));
    // Opens straight in event mode, without passing through the list.
    open(inputs(AdminInitialView::eventDetail));
    const QImage image = mivo::testing::grabScreenshot(
        *navigator_, kWindow, QStringLiteral("admin"), QStringLiteral("console-event-mode"));
    // No sidebar: the left edge is the page.
    EXPECT_GT(mivo::testing::colourAt(image, QPoint(10, 450)).lightness(), 200);
    QWidget* tabs = find(QStringLiteral("eventTabBar"));
    ASSERT_NE(tabs, nullptr);
    EXPECT_LE(tabs->width(), 1060);
    const QWidget* start = find(QStringLiteral("startEventButton"));
    // Checked before the colour, because the accent fill is expected of the enabled button.
    ASSERT_TRUE(start->isEnabled());
    const QPoint inside = start->mapTo(navigator_.get(), QPoint(10, start->height() / 2));
    EXPECT_TRUE(mivo::testing::sameColour(mivo::testing::colourAt(image, inside),
                                          shell::themeColors().primary, 12));
}

// A signed-in console against devcloud with an event waiting for its push and a photo whose
// upload failed: both banners under the top bar.
TEST_F(AdminServiceScreenTest, ScreenshotOfTheBanners) {
    addEvent(QStringLiteral("Ples"));
    queuePhoto();
    // The event and the photo are stored before the console opens signed in, so its first load
    // already finds both waiting.
    AdminServiceScreen* console = open(inputs(AdminInitialView::events, {}, signedIn()));
    const AdminConsoleState& state = console->state();
    // Both conditions are needed: a count of 1 can be seen while the upload is still being tried,
    // and an idle queue before the photo has been read. Together they mean that the try is over
    // and the photo is still waiting.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return state.uploadSnapshot().pendingCount == 1 && !state.uploadSnapshot().syncing; },
        20000));
    settle();
    EXPECT_TRUE(state.cloudSyncPending());
    ASSERT_NE(find(QStringLiteral("adminCloudSyncPendingBanner")), nullptr);
    ASSERT_NE(find(QStringLiteral("adminSyncBanner")), nullptr);
    // Reads the whole message from the property, so the check does not depend on how much of it
    // the label displays.
    const QString bannerText =
        find<QLabel>(QStringLiteral("adminSyncBannerText"))->property("fullText").toString();
    // The banner joins two parts with a space: the sentence with the number of waiting photos,
    // here 1, and the queue's own message, which the next check finds at the end.
    EXPECT_TRUE(bannerText.startsWith(en().photosWaitingForUpload(1) + QLatin1Char(' ')))
        << bannerText.toStdString();
    EXPECT_TRUE(bannerText.endsWith(state.uploadSnapshot().message));
    EXPECT_NE(find(QStringLiteral("adminSyncBannerIcon")), nullptr);
    const QImage image = mivo::testing::grabScreenshot(
        *navigator_, kWindow, QStringLiteral("admin"), QStringLiteral("console-banners"));
    const QWidget* pending = find(QStringLiteral("adminCloudSyncPendingBanner"));
    // Taken 6 pixels from the right edge at half height, where the banner's background shows.
    const QPoint inside =
        pending->mapTo(navigator_.get(), QPoint(pending->width() - 6, pending->height() / 2));
    EXPECT_TRUE(mivo::testing::sameColour(mivo::testing::colourAt(image, inside),
                                          shell::themeColors().primaryContainer, 12))
        << "the pending banner is accent-tinted";
}

} // namespace
} // namespace mivo::admin
