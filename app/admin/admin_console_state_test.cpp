// The console's frame decided by its state alone, over a real store: the action wrapper, the
// unsaved-changes guard with its flush, back and sign-out, the sync reactions, the loader's
// counters, the first-run offer and the tear-down. The dialogs are answered from the test.
#include "app/admin/admin_areas.h"
#include "app/admin/admin_console_fixture.h"
#include "app/devices/error_reporter.h"
#include "app/storage/booth_repository_exception.h"
#include "app/storage/local_booth_repository.h"
#include "app/support/http_client.h"
#include "app/support/pending_completion.h"
#include "app/tutorial/tutorial_step.h"

#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <deque>

namespace mivo::admin {
namespace {

using mivo::testing::runTask;
using mivo::testing::startTask;
using testsupport::AdminConsoleFixture;
using testsupport::FakeSyncScope;

// The dialogs and routes, answered and counted.
struct FakePrompts final : AdminConsolePrompts {
    // Answers are taken from the front of choices, one per question. With the queue empty the
    // answer is cancel, so a question a test did not plan for keeps the console where it is
    // instead of losing a draft.
    QCoro::Task<UnsavedChoice> askUnsavedChanges() override {
        ++unsavedAsked;
        const UnsavedChoice choice = choices.empty() ? UnsavedChoice::cancel : choices.front();
        if (!choices.empty()) {
            choices.pop_front();
        }
        co_return choice;
    }
    QCoro::Task<bool> confirmSignOut() override {
        ++signOutAsked;
        co_return confirmSignOutAnswer;
    }
    void showSnackBar(const QString& text) override { snackBars.push_back(text); }
    void offerFirstRunTutorial() override { ++offers; }
    bool canPop() const override { return poppable; }
    void pop() override { ++pops; }
    void popToFirst() override { ++popsToFirst; }

    std::deque<UnsavedChoice> choices;
    bool confirmSignOutAnswer = true;
    // False stands for the console being the home route, with nothing below it to return to.
    bool poppable = false;
    int unsavedAsked = 0;
    int signOutAsked = 0;
    int offers = 0;
    int pops = 0;
    int popsToFirst = 0;
    std::vector<QString> snackBars;
};

class AdminConsoleStateTest : public AdminConsoleFixture {
  protected:
    // Hands back a console that start() has already run on. Hooks a test sets through parts()
    // afterwards therefore miss the first load and see what comes later. Consoles built in one
    // test share prompts_ and the repository, so their counts add up.
    std::unique_ptr<AdminConsoleState> console(AdminInitialView view = AdminInitialView::events,
                                               std::function<QCoro::Task<>()> onSignOut = {},
                                               AdminSyncScope* scope = nullptr) {
        auto state = std::make_unique<AdminConsoleState>(inputs(view, std::move(onSignOut)),
                                                         environment(scope), prompts_);
        state->start();
        return state;
    }
    // An event step that counts its writes and answers what it is told.
    void countEventWrites(AdminConsoleState& state, std::function<bool()> answer) {
        // Saying yes on each query makes the guard call persist whenever it flushes, so
        // eventWrites_ counts flushes and not real edits.
        state.parts().eventDraft.needsPersist = [] { return true; };
        // The answer is captured by value because the hook stays in the console's parts long after
        // this helper has returned.
        state.parts().eventDraft.persist = [this, answer]() -> QCoro::Task<bool> {
            ++eventWrites_;
            // An answer that throws does so inside the coroutine, so the failure reaches whoever
            // awaits the persist task. An answer of false is the milder refusal.
            co_return answer();
        };
    }
    // Runs the navigation to its end, guard and flush included, so the expectations on the next
    // line see the settled area.
    void go(AdminConsoleState& state, AdminArea area) { runTask(state.goToArea(area)); }

    FakePrompts prompts_;
    int eventWrites_ = 0;
};

TEST_F(AdminConsoleStateTest, StartsOnTheInitialViewAndLoads) {
    struct Row {
        AdminInitialView view;
        AdminArea area;
    };
    // Saved before a console exists, because the language is picked up while it starts.
    repo_->settings().saveAppLanguage(QStringLiteral("de"));
    for (const Row row : {Row{AdminInitialView::events, AdminArea::events},
                          Row{AdminInitialView::eventDetail, AdminArea::eventDetail}}) {
        auto state = console(row.view);
        EXPECT_EQ(state->area(), row.area);
        EXPECT_TRUE(state->loadedOnce());
        EXPECT_FALSE(state->loading());
        EXPECT_EQ(state->status(), en().adminStatusAdminLoaded());
        EXPECT_EQ(state->appLanguage(), std::optional<QString>(QStringLiteral("de")));
    }
}

TEST_F(AdminConsoleStateTest, RunDropsASecondActionAndReportsAFailingOne) {
    FakeSyncScope scope;
    auto state = console(AdminInitialView::events, {}, &scope);
    int reloads = 0;
    state->parts().reloadPromptLibrary = [&] { ++reloads; };

    // Holds the first action open. The lambda takes a copy, and completing this one resumes the
    // wait on that copy, so both share one state.
    support::PendingCompletion<bool> release;
    int secondRan = 0;
    // Started but not awaited: it runs up to its wait and leaves the console busy while the test
    // goes on.
    auto first = startTask(state->run([release]() -> QCoro::Task<> {
        QCoro::Task<std::optional<bool>> waiting = release.wait(std::chrono::milliseconds(-1));
        co_await waiting;
        // Thrown after the wait, so the failure comes at the end of an action that has already
        // turned another one away.
        throw storage::BoothRepositoryException(
            storage::BoothRepositoryErrorCode::sourceEventMissing);
    }));
    EXPECT_TRUE(state->busy());
    // The dropped call's task still finishes by itself. If it were queued behind the first action,
    // runTask would wait here for a release that comes further down.
    runTask(state->run([&]() -> QCoro::Task<> {
        ++secondRan;
        co_return;
    }));
    EXPECT_EQ(secondRan, 0) << "a second action is dropped while one runs";

    // A result that arrives meanwhile waits for the action to end.
    scope.publish({.promptsApplied = 1});
    EXPECT_EQ(reloads, 0);

    release.complete(true);
    first.finish();
    // A failing action must clear busy too, otherwise each later one would be dropped.
    EXPECT_FALSE(state->busy());
    EXPECT_EQ(state->status(), storage::repositoryErrorMessage(
                                   storage::BoothRepositoryException(
                                       storage::BoothRepositoryErrorCode::sourceEventMissing),
                                   en()));
    const auto errors = handledErrors();
    // Exactly one entry: the failure of the first action is reported, while dropping the second is
    // not an error.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("operation=admin.action"), std::string::npos) << errors[0];
    EXPECT_EQ(reloads, 1) << "the held-back result is applied after the action";

    // Any other failure shows the console's words for its kind, never its own text.
    const char odd[] = "\x01<b>odd</b> /var/lib/mivobox/booth.db: disk full";
    using Row = testsupport::FailureRow;
    // The thrown text carries a control character, markup and a file path. The status is compared
    // for equality with the fixed wording, so none of it can reach the screen. The last row throws
    // an int, which a handler for std::exception alone would miss.
    const Row rows[] = {
        {"no connection", [&] { throw support::HttpClientError(odd); },
         en().adminStatusActionOffline()},
        {"anything else", [&] { throw std::runtime_error(odd); }, en().adminStatusActionFailed()},
        {"not an exception", [] { throw 42; }, en().adminStatusActionFailed()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::function<void()> fail = row.fail;
        runTask(state->run([fail]() -> QCoro::Task<> {
            fail();
            // Not reached when fail throws, but it makes the lambda a coroutine, so the exception
            // lands in its task instead of escaping from the call itself.
            co_return;
        }));
        EXPECT_EQ(state->status(), row.shown);
        EXPECT_FALSE(state->busy());
        const auto reported = handledErrors();
        ASSERT_FALSE(reported.empty());
        // Reads the last entry, so the check holds whether or not reports from earlier rows are
        // still in the list.
        EXPECT_NE(reported.back().find("operation=admin.action"), std::string::npos)
            << reported.back();
    }
}

TEST_F(AdminConsoleStateTest, TheSameAreaDoesNothingNotEvenTheFlush) {
    addEvent(QStringLiteral("Ples"));
    auto state = console();
    countEventWrites(*state, [] { return true; });
    // The counted write stands for one that stores everything.
    state->parts().eventDraft.unsavedSections = {};
    // The console starts on events, so this is a move to where it already is. The draft claims to
    // need writing, yet the count stays at 0.
    go(*state, AdminArea::events);
    EXPECT_EQ(eventWrites_, 0);
    go(*state, AdminArea::hardware);
    EXPECT_EQ(eventWrites_, 1) << "leaving the area writes the event's draft";
    EXPECT_EQ(state->area(), AdminArea::hardware);
    EXPECT_EQ(prompts_.unsavedAsked, 0) << "event changes alone need no dialog";
}

TEST_F(AdminConsoleStateTest, TheHardwareAreasPumpsRunOnlyWhileItIsShown) {
    auto state = console();
    // One log for the three hooks, so their order relative to each other is checked as well as
    // their calls.
    std::vector<std::string> calls;
    state->parts().setPreviewPump = [&](bool on) {
        calls.push_back(on ? "preview on" : "preview off");
    };
    state->parts().setPrinterStatusPump = [&](bool on) {
        calls.push_back(on ? "printer on" : "printer off");
    };
    state->parts().refreshHardware = [&] { calls.push_back("refresh"); };
    go(*state, AdminArea::hardware);
    // On arrival both pumps are switched on before the refresh is asked for.
    EXPECT_EQ(calls, (std::vector<std::string>{"preview on", "printer on", "refresh"}));
    // Emptied so that the next check sees what leaving alone does: both pumps go off and no
    // refresh follows.
    calls.clear();
    go(*state, AdminArea::security);
    EXPECT_EQ(calls, (std::vector<std::string>{"preview off", "printer off"}));
}

TEST_F(AdminConsoleStateTest, AFailingFlushKeepsTheAreaAndATryFlushesAgain) {
    addEvent(QStringLiteral("Ples"));
    auto state = console();
    // The exception's text is for the report. The operator gets the fixed autosave message, both
    // as a snack bar and as the status.
    countEventWrites(*state, []() -> bool { throw std::runtime_error("database is locked"); });
    go(*state, AdminArea::hardware);
    EXPECT_EQ(state->area(), AdminArea::events);
    EXPECT_EQ(prompts_.snackBars, std::vector<QString>{en().adminStatusAutosaveFailed()});
    EXPECT_EQ(state->status(), en().adminStatusAutosaveFailed());
    const auto errors = handledErrors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "operation=admin.save_before_navigation error=\"database is locked\"");

    // The failure is not remembered as an answer: the draft is still unsaved, so the same move
    // calls persist again and the count goes from 1 to 2.
    go(*state, AdminArea::hardware);
    EXPECT_EQ(eventWrites_, 2) << "the second try flushes again";
    EXPECT_EQ(state->area(), AdminArea::events);

    // A step that refuses keeps the operator there too.
    countEventWrites(*state, [] { return false; });
    // Here persist returns false without throwing, and the guard must treat that as a reason to
    // stay just like an exception.
    go(*state, AdminArea::hardware);
    EXPECT_EQ(state->area(), AdminArea::events);
}

TEST_F(AdminConsoleStateTest, ADraftLeftDirtyIsReportedWithItsSections) {
    reportErrorsToDevcloud();
    addEvent(QStringLiteral("Ples"));
    auto state = console();
    // The event's step and the layout's write nothing, so both stay dirty.
    state->parts().eventDraft.unsavedSections = [] { return QStringList{QStringLiteral("name")}; };
    countEventWrites(*state, [] { return true; });
    int layoutWrites = 0;
    state->parts().layoutDraft.persist = [&]() -> QCoro::Task<bool> {
        ++layoutWrites;
        co_return true;
    };
    // Gives the console a layout that differs from the stored one. The hook above counts the write
    // but stores nothing, so this difference outlives the flush.
    state->setLayoutSet(design::PrintLayoutSet::defaultSet(u"es"));
    ASSERT_TRUE(state->layoutSetUnsaved());
    EXPECT_TRUE(state->hasUnsavedChanges());

    go(*state, AdminArea::hardware);
    EXPECT_EQ(layoutWrites, 1);
    EXPECT_EQ(state->area(), AdminArea::events);
    EXPECT_EQ(state->status(), en().adminStatusAutosaveFailed());
    const auto errors = handledErrors();
    ASSERT_EQ(errors.size(), 1u);
    // A section of the event's draft gets the prefix event., so name becomes event.name, while the
    // layout is listed as one word. The log joins them with a comma and the report below carries
    // them as a JSON array.
    EXPECT_EQ(errors[0], "operation=admin.save_invariant error=\"Admin draft remained dirty after "
                         "saving: event.name, layout\"");
    // The report is delivered through the event loop, so the test waits for it and fails after 20
    // seconds at the latest.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !cloud_.errorReports().empty(); }, 20000));
    const std::string report = cloud_.errorReports()[0].dump();
    EXPECT_NE(report.find("\"dirty_sections\":[\"event.name\",\"layout\"]"), std::string::npos)
        << report;
}

TEST_F(AdminConsoleStateTest, AChangedSecurityDraftAsksAndActsOnTheChoice) {
    auto state = console();
    int saves = 0;
    // Decides whether the hook claims success. It is captured by reference, so changing it later
    // changes the answer of the hook already installed.
    bool saveAnswer = false;
    state->parts().saveSettings = [&]() -> QCoro::Task<bool> {
        ++saves;
        co_return saveAnswer;
    };
    struct Row {
        const char* name;
        std::function<void(AdminConsoleState&)> change;
    };
    const Row changes[] = {
        {"PIN switch", [](AdminConsoleState& s) { s.setPinEnabledDraft(true); }},
        {"new PIN", [](AdminConsoleState& s) { s.setPendingPin(QStringLiteral("1234")); }},
        {"24/7 switch", [](AdminConsoleState& s) { s.setUnattendedDraft(true); }},
    };
    // Each round starts on events with one changed draft and tries cancel, a failed save and
    // discard in turn. The first two must leave the draft in place, or the next attempt would ask
    // nothing and move on.
    for (const Row& row : changes) {
        SCOPED_TRACE(row.name);
        row.change(*state);
        ASSERT_TRUE(state->securityDraftsDiffer());
        EXPECT_TRUE(state->hasUnsavedChanges());
        // The counter runs on across the rows, so the check compares with its value just before
        // this attempt.
        const int asked = prompts_.unsavedAsked;

        prompts_.choices = {UnsavedChoice::cancel};
        go(*state, AdminArea::hardware);
        EXPECT_EQ(prompts_.unsavedAsked, asked + 1);
        EXPECT_EQ(state->area(), AdminArea::events) << "cancel (and dismiss) stays";

        prompts_.choices = {UnsavedChoice::save};
        saveAnswer = false;
        go(*state, AdminArea::hardware);
        EXPECT_EQ(state->area(), AdminArea::events) << "a failed save stays";

        prompts_.choices = {UnsavedChoice::discard};
        go(*state, AdminArea::hardware);
        EXPECT_EQ(state->area(), AdminArea::hardware) << "discard reloads and moves on";
        // Discard must bring the drafts back to the stored settings. If one stayed changed, the
        // next move would ask again.
        EXPECT_FALSE(state->securityDraftsDiffer());
        EXPECT_FALSE(state->pinEnabledDraft());
        EXPECT_EQ(state->pendingPin(), std::nullopt);
        // Returns for the next row. The answer queue is empty, so if a draft were still changed
        // the question would be answered with cancel, and the console would stay on hardware and
        // fail the next row.
        go(*state, AdminArea::events);
    }
    state->setPinEnabledDraft(true);
    prompts_.choices = {UnsavedChoice::save};
    saveAnswer = true;
    go(*state, AdminArea::security);
    EXPECT_EQ(state->area(), AdminArea::security) << "a save that succeeds moves on";
    // Three rows with one failed save each, plus this one, make 4. Cancel and discard must not
    // call the hook.
    EXPECT_EQ(saves, 4) << "one failed save per change, then the one that succeeded";
}

TEST_F(AdminConsoleStateTest, BackPopsOnlyAfterTheGuardAndOnlyWhenSomethingLiesBelow) {
    auto state = console(AdminInitialView::eventDetail);
    prompts_.poppable = false;
    // No draft is changed here, so the guard lets the close through and the missing route below is
    // what prevents the pop.
    runTask(state->attemptClose());
    EXPECT_EQ(prompts_.pops, 0) << "as home the console stays";

    prompts_.poppable = true;
    state->setPinEnabledDraft(true);
    prompts_.choices = {UnsavedChoice::cancel};
    // The console could pop now, so a count of 0 shows that the guard is asked before the route is
    // touched.
    runTask(state->attemptClose());
    EXPECT_EQ(prompts_.pops, 0) << "the guard kept it";
    prompts_.choices = {UnsavedChoice::discard};
    // The draft is still changed after the cancel, so the question comes again and takes the
    // discard.
    runTask(state->attemptClose());
    EXPECT_EQ(prompts_.pops, 1);
}

TEST_F(AdminConsoleStateTest, SignOutNeedsACallbackIdlenessAndConfirmation) {
    auto without = console();
    EXPECT_FALSE(without->canSignOut());
    // Without a callback signOut returns before the question, so the operator is not asked to
    // confirm something that cannot happen.
    runTask(without->signOut());
    EXPECT_EQ(prompts_.signOutAsked, 0);

    // Declared before the console because the callback kept in it refers to this counter.
    int signedOut = 0;
    auto state = console(AdminInitialView::events, [&]() -> QCoro::Task<> {
        ++signedOut;
        co_return;
    });
    EXPECT_TRUE(state->canSignOut());
    support::PendingCompletion<bool> release;
    // Keeps an action open so that canSignOut is read while the console is busy. It is finished
    // before signOut is tried, which leaves the confirmation as the one thing still to decide.
    auto action = startTask(state->run([release]() -> QCoro::Task<> {
        QCoro::Task<std::optional<bool>> waiting = release.wait(std::chrono::milliseconds(-1));
        co_await waiting;
    }));
    EXPECT_FALSE(state->canSignOut()) << "disabled while an action runs";
    release.complete(true);
    action.finish();

    prompts_.confirmSignOutAnswer = false;
    runTask(state->signOut());
    EXPECT_EQ(signedOut, 0);
    prompts_.confirmSignOutAnswer = true;
    runTask(state->signOut());
    EXPECT_EQ(signedOut, 1);
    // Counted over both attempts, so 1 also shows that the refused sign-out left the routes alone.
    EXPECT_EQ(prompts_.popsToFirst, 1);
}

TEST_F(AdminConsoleStateTest, APushedEventHidesThePendingBannerAndFastSyncFollowsTheArea) {
    addEvent(QStringLiteral("Ples")); // marked for the cloud push
    // Declared before the console, which reaches it through a pointer until it is torn down.
    FakeSyncScope scope;
    auto state = console(AdminInitialView::events, {}, &scope);
    EXPECT_TRUE(state->cloudSyncPending());
    // A result with neither pulled nor pushed events must not be taken as proof that the waiting
    // event has left the booth.
    scope.publish({.eventsPulled = 0});
    EXPECT_TRUE(state->cloudSyncPending()) << "a result that pushed nothing changes nothing";
    scope.publish({.eventsPushed = 1});
    EXPECT_FALSE(state->cloudSyncPending());
    EXPECT_EQ(state->status(), en().adminStatusSaved());

    // Asserted and not just expected, because back() on an empty list is undefined.
    ASSERT_FALSE(scope.fastSync.empty());
    EXPECT_TRUE(scope.fastSync.back()) << "on for the event list";
    struct Row {
        AdminArea area;
        bool fast;
    };
    // Neighbouring rows differ and the first differs from the starting area, so each step is a
    // real move. Ending on events leaves fast sync on, so the off after dispose is a change and
    // not a leftover.
    for (const Row row : {Row{AdminArea::eventDetail, true}, Row{AdminArea::layout, false},
                          Row{AdminArea::screens, false}, Row{AdminArea::gallery, false},
                          Row{AdminArea::hardware, false}, Row{AdminArea::security, false},
                          Row{AdminArea::prompts, true}, Row{AdminArea::other, false},
                          Row{AdminArea::events, true}}) {
        go(*state, row.area);
        EXPECT_EQ(scope.fastSync.back(), row.fast) << adminAreaKey(row.area).toStdString();
    }
    state->dispose();
    EXPECT_FALSE(scope.fastSync.back()) << "off at close";
}

TEST_F(AdminConsoleStateTest, PulledEventsReloadTheListKeepingTheStatus) {
    FakeSyncScope scope;
    auto state = console(AdminInitialView::events, {}, &scope);
    // A plain load ends with its own loaded message, so a custom text here shows whether the
    // reload overwrote it.
    state->setStatus(QStringLiteral("Opening the event..."));
    // Added to the store after the first load, so the console does not know it until the published
    // result makes it read the list again.
    addEvent(QStringLiteral("Pulled"));
    int refreshed = 0;
    state->parts().refreshResolvedAssetPaths = [&] { ++refreshed; };
    scope.publish({.eventsPulled = 1});
    // The reload may go on after publish returns, so the test lets the event loop run until the
    // list has grown from 0 to 1.
    ASSERT_TRUE(QTest::qWaitFor([&] { return state->snapshot()->events.size() == 1; }, 5000));
    EXPECT_EQ(state->status(), QStringLiteral("Opening the event..."));
    EXPECT_EQ(refreshed, 1);
}

TEST_F(AdminConsoleStateTest, TheFirstRunOfferIsMadeOnceOnAnEmptyBooth) {
    {
        // The inner block destroys this console before the next one starts, as if the program had
        // been closed and opened again.
        auto state = console();
        EXPECT_EQ(prompts_.offers, 1);
        runTask(state->loadAdminData());
        EXPECT_EQ(prompts_.offers, 1) << "a second load finds it considered";
    }
    // The mark is kept in the repository's settings, which is how the next console knows of an
    // offer it did not make.
    EXPECT_TRUE(repo_->settings().isFirstRunTutorialOffered());
    auto again = console();
    EXPECT_EQ(prompts_.offers, 1) << "at most once per installation";
}

TEST_F(AdminConsoleStateTest, ABoothWithEventsIsMarkedOfferedWithoutSeeingTheOffer) {
    addEvent(QStringLiteral("Ples"));
    auto state = console();
    EXPECT_EQ(prompts_.offers, 0);
    // The mark is set although nothing was offered, so a booth whose events are all removed later
    // does not get the offer then.
    EXPECT_TRUE(repo_->settings().isFirstRunTutorialOffered());
}

TEST_F(AdminConsoleStateTest, ALoadOvertakenByANewerOneChangesNothing) {
    auto state = console();
    // One open completion per gallery load, in the order the loads began: index 0 belongs to the
    // older load and 1 to the newer. This lets the test finish them in reverse.
    std::deque<support::PendingCompletion<std::vector<storage::GalleryPhotoRecord>>> galleries;
    state->parts().loadGalleryPhotos =
        [&]() -> QCoro::Task<std::vector<storage::GalleryPhotoRecord>> {
        galleries.emplace_back();
        // A copy that shares its state with the queued one, so completing galleries[1] from the
        // test resumes the load waiting here.
        const auto pending = galleries.back();
        QCoro::Task<std::optional<std::vector<storage::GalleryPhotoRecord>>> waiting =
            pending.wait(std::chrono::milliseconds(-1));
        std::optional<std::vector<storage::GalleryPhotoRecord>> photos = co_await waiting;
        co_return photos.value_or(std::vector<storage::GalleryPhotoRecord>());
    };
    auto older = startTask(state->loadSelectedEventData(true, false, QStringLiteral("older")));
    auto newer = startTask(state->loadSelectedEventData(true, false, QStringLiteral("newer")));
    // Both loads must have reached the hook before one is completed, or the overtaking would not
    // be tested.
    ASSERT_EQ(galleries.size(), 2u);
    storage::GalleryPhotoRecord photo;
    photo.id = QStringLiteral("p1");
    galleries[1].complete({photo});
    newer.finish();
    EXPECT_EQ(state->status(), QStringLiteral("newer"));
    EXPECT_EQ(state->galleryPhotos().size(), 1u);
    // Completes the older load last and with no photos. If its result were applied, the status
    // would read older and the list would shrink from 1 to 0.
    galleries[0].complete({});
    older.finish();
    EXPECT_EQ(state->status(), QStringLiteral("newer")) << "the older result is dropped";
    EXPECT_EQ(state->galleryPhotos().size(), 1u);

    // A failed load clears only its own flags.
    auto failing = startTask(state->loadSelectedEventData(true, false));
    auto running = startTask(state->loadSelectedEventData(true, false));
    ASSERT_EQ(galleries.size(), 4u);
    // Index 2 is the older of this second pair. When it fails it must not clear the loading flags,
    // because these now belong to the load behind index 3.
    galleries[2].fail(std::make_exception_ptr(std::runtime_error("thumbnails unreadable")));
    EXPECT_NE(failing.failure(), nullptr) << "the failure passes on to the caller";
    EXPECT_TRUE(state->loading()) << "the newer load still runs";
    // The last load started does own the flags, so its failure has to clear them, or the console
    // would show a load that never ends.
    galleries[3].fail(std::make_exception_ptr(std::runtime_error("thumbnails unreadable")));
    EXPECT_NE(running.failure(), nullptr);
    EXPECT_FALSE(state->loading());
    EXPECT_FALSE(state->galleryLoading());
}

TEST_F(AdminConsoleStateTest, LeavingTheEventContextStaleTicketsAndDropsTheHistory) {
    auto state = console();
    // Both tickets are taken before leaving. Work that holds such a ticket can tell from isCurrent
    // that the event it began with is no longer the one shown.
    const support::TaskTicket save = state->eventContext().current();
    const support::TaskTicket load = state->loads().current();
    // Fills the undo list, its anchor and the autosave timer first, so that finding them empty
    // afterwards means they were cleared.
    state->layoutUndo().push_back(state->layoutSet());
    state->layoutUndoAnchor() = state->layoutSet();
    state->eventAutosaveTimer() = timers_->startOnce(std::chrono::milliseconds(500), [] {});
    runTask(state->leaveCurrentEventContext());
    EXPECT_FALSE(save.isCurrent());
    EXPECT_FALSE(load.isCurrent());
    EXPECT_TRUE(state->layoutUndo().empty());
    EXPECT_FALSE(state->layoutUndoAnchor().has_value());
    // An autosave timer left running would fire after the event it was meant for had been left.
    EXPECT_EQ(state->eventAutosaveTimer(), nullptr);
}

TEST_F(AdminConsoleStateTest, AfterTearDownTheTourHookIsGoneAndUploadsPublishNothing) {
    auto step = std::make_shared<tutorial::TutorialStep>();
    step->area = AdminArea::security;
    // Declared before the console, which keeps a pointer to it, so the tour is still there while
    // the console is torn down.
    tutorial::TutorialController tour(*timers_, {{tutorial::TutorialChapter::settings, {step}}});
    auto environmentWithTour = environment();
    environmentWithTour.tutorial = &tour;
    // Built directly, because the console() helper has no way to pass a tour in.
    AdminConsoleState state(inputs(), environmentWithTour, prompts_);
    state.start();
    tour.start({tutorial::TutorialChapter::settings});
    ASSERT_TRUE(QTest::qWaitFor([&] { return state.area() == AdminArea::security; }, 5000))
        << "the tour opens the console's areas while it lives";
    tour.stop();
    // Moves away from security, so that a tour step still reaching the console after the tear-down
    // would show as a change of area.
    runTask(state.goToArea(AdminArea::events));

    state.dispose();
    // Attached after dispose, so signals sent during the tear-down itself are not counted.
    QSignalSpy changes(&state, &AdminConsoleState::changed);
    tour.start({tutorial::TutorialChapter::settings});
    // Fires the pending timers and then lets the event loop run for a moment, giving late work its
    // chance to arrive before the checks say that nothing did.
    timers_->fireAll();
    QTest::qWait(10);
    EXPECT_EQ(state.area(), AdminArea::events);
    EXPECT_EQ(changes.count(), 0) << "no upload snapshot or anything else arrives";
    const auto running = timers_->runningIntervals();
    EXPECT_EQ(std::count(running.begin(), running.end(), cloud::kOfflineUploadInterval), 0)
        << "the upload retry stopped";
}

} // namespace
} // namespace mivo::admin
