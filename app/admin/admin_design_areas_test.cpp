// The templates and screens tabs' drafts over a real store with manual timers: bursts of edits
// stored once and undone in one step, the bounded history, undo before a store, redo, the guest
// selection that must offer a layout, leaving within a burst, stores of a context that has gone,
// a failing store, another device's lease (devcloud's realtime database), the AI styles of a
// layout, the editors' files, the merge of resolved asset paths and the seeded texts' translation.
#include "app/admin/admin_design_test_support.h"
#include "app/admin/admin_event_collaboration.h"
#include "app/admin/admin_event_settings.h"
#include "app/admin/admin_screens_area.h"
#include "app/admin/admin_templates_area.h"
#include "app/admin/admin_visual_assets.h"
#include "app/admin/file_picker.h"
#include "app/cloud/booth_account.h"
#include "app/cloud/event_collaboration_service.h"
#include "app/design/named_print_layout.h"
#include "app/design/seed_translator.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/editor_localizations.h"
#include "app/storage/local_booth_repository.h"
#include "platform/scoped_temp_folder.h"

#include <QFile>
#include <QRegularExpression>
#include <QTest>
#include <algorithm>
#include <deque>

namespace mivo::admin {
namespace {

using design::Json;
using design::PrintLayoutSet;
using design::ScreenDesignConfig;
using mivo::testing::runTask;
using mivo::testing::startTask;
using testsupport::AdminConsoleFixture;
using testsupport::FakeSyncScope;
using namespace std::chrono_literals;

using NoPrompts = testsupport::QuietPrompts;

// Answers the file dialog with the queued paths, none once they run out.
class QueuedPicker final : public FilePicker {
  public:
    // Each call takes one answer off the front of the queue, and the filter is recorded before
    // that, so a cancelled or unanswered request still shows up in asked. Once the queue is empty
    // the result is nullopt, the same as a queued cancellation.
    QCoro::Task<std::optional<QString>> pickFile(QString, QStringList extensions) override {
        asked.push_back(extensions);
        std::optional<QString> next;
        if (!answers.empty()) {
            next = answers.front();
            answers.pop_front();
        }
        co_return next;
    }
    // A queued entry can be a path, nullopt for a dialog the operator cancelled, or an empty
    // string, which the code under test has to treat as no file.
    std::deque<std::optional<QString>> answers;
    // One filter list per call in call order, so back() is what the latest dialog was asked to
    // offer.
    std::vector<QStringList> asked;
};

// The console's state with both tabs' drafts joined to it, as the view joins them.
struct Console {
    // Declared first and so destroyed last: both areas are constructed on a reference to this
    // state, and the templates area on the screens area as well. Being heap objects, they keep
    // their addresses when a Console is returned by value.
    std::unique_ptr<AdminConsoleState> state;
    std::unique_ptr<AdminScreensArea> screens;
    std::unique_ptr<AdminTemplatesArea> templates;
};

// Fixture for both tabs: a store whose column updates are counted by SQL triggers, timers that run
// when a test fires them, and small edits that are easy to recognise again in a draft, in a
// history list or in the store.
class AdminDesignAreasTest : public AdminConsoleFixture {
  protected:
    // The triggers add a row to test_writes for every event row whose update names the column,
    // even if the value stays the same. That lets a test tell "stored again with equal content"
    // from "not stored", which reading the column back could not show.
    AdminDesignAreasTest() {
        SQLite::Database db = store_.inspect();
        db.exec("create table test_writes (what text)");
        db.exec("create trigger test_count_layout after update of layout_json on events "
                "begin insert into test_writes values ('layout'); end");
        db.exec("create trigger test_count_screen after update of screen_design_json on events "
                "begin insert into test_writes values ('screen'); end");
    }

    // The id is read from the store's current event, so this relies on a newly added event
    // becoming the current one. A test that adds two events ends up on the second.
    QString addEventNamed(const QString& name) {
        addEvent(name);
        return repo_->events().loadAdminSnapshot().currentEvent->id;
    }
    // The order matters: the state comes first, then the screens area, which the templates area
    // needs, and start() runs once both are joined to the state. With cloud false no account is
    // passed; a null scope leaves the console without a fake sync scope.
    Console console(bool cloud = false, AdminSyncScope* scope = nullptr) {
        Console made;
        made.state = std::make_unique<AdminConsoleState>(
            inputs(AdminInitialView::eventDetail, {}, cloud ? signedIn() : nullptr),
            environment(scope), prompts_);
        made.screens = std::make_unique<AdminScreensArea>(*made.state);
        made.templates = std::make_unique<AdminTemplatesArea>(*made.state, *made.screens);
        made.state->start();
        return made;
    }
    // Counts the trigger rows since the fixture was built, including those from setting up events.
    // Tests therefore take a number first and compare against it plus one, never against an
    // absolute count.
    int writes(const char* what) const {
        SQLite::Database db = store_.inspect();
        SQLite::Statement count(db, "select count(*) from test_writes where what = ?");
        count.bind(1, what);
        count.executeStep();
        return count.getColumn(0).getInt();
    }
    // Installs or drops a trigger that aborts updates of the column, so a store fails with a real
    // SQLite error. The column name is part of the trigger's name, so layout and screen refusals
    // can overlap; refusing the same column twice without lifting it would fail, as the trigger
    // already exists.
    void refuseWrites(const char* column, bool refuse) const {
        SQLite::Database db = store_.inspect();
        const std::string name = std::string("test_refuse_") + column;
        db.exec(refuse ? "create trigger " + name + " before update of " + column +
                             " on events begin select raise(abort, 'the disk went away'); end"
                       : "drop trigger " + name);
    }
    // Timers are told apart by interval alone. The layout and screen drafts both use 550 ms, so a
    // result of 2 there means that both are waiting to be stored.
    int runningOf(std::chrono::milliseconds interval) const {
        const auto running = timers_->runningIntervals();
        return int(std::count(running.begin(), running.end(), interval));
    }
    // The smallest layout edit with a visible result: a copy of the set whose selected layout has
    // another name. The set passed in stays as it was, so a test can keep it for comparison.
    static PrintLayoutSet named(const PrintLayoutSet& set, const QString& name) {
        return set.replaceNamed(set.selected().copyWith({.name = name}));
    }
    // The screens' counterpart of named(): an extra number in the design's JSON serves as the
    // edit. It depends on the config keeping that key through fromJson, json() and the store.
    static ScreenDesignConfig marked(const ScreenDesignConfig& design, int mark) {
        Json json = design.json();
        json["testMark"] = mark;
        return ScreenDesignConfig::fromJson(json, u"en");
    }
    // A design that was never marked gives -1, which no test uses as a mark.
    static int markOf(const ScreenDesignConfig& design) {
        const Json& json = design.json();
        return json.contains("testMark") ? json["testMark"].get<int>() : -1;
    }
    static storage::PromptLibraryEntry style(const QString& id, const QString& prompt) {
        storage::PromptLibraryEntry entry;
        entry.id = id;
        entry.name = id;
        entry.prompt = prompt;
        return entry;
    }
    // Reads through the repository and not from the console's draft, so it shows what has really
    // been stored. storedMark() does the same for the screens.
    QString storedName() { return repo_->events().loadCurrentLayoutSet().selected().name(); }
    int storedMark() { return markOf(repo_->events().loadAdminSnapshot().screenDesign); }
    // Names in list order, oldest step first, since new steps go to the back of the undo list.
    static QStringList undoNames(AdminConsoleState& state) {
        QStringList names;
        for (const PrintLayoutSet& set : state.layoutUndo()) {
            names << set.selected().name();
        }
        return names;
    }

    // A fixture member, so it outlives the consoles that are created inside a test body.
    NoPrompts prompts_;
};

TEST_F(AdminDesignAreasTest, ABurstOfLayoutEditsIsStoredOnceAndUndoneInOneStep) {
    addEventNamed(QStringLiteral("Gala"));
    FakeSyncScope scope;
    Console c = console(false, &scope);
    AdminConsoleState& state = *c.state;
    AdminTemplatesArea& templates = *c.templates;
    // Decides which status text follows the store: with nothing pending it is the plain "saved"
    // text, while the screens' burst test sets true and expects the one about a pending sync.
    state.setCloudSyncPending(false);
    const std::string before = state.layoutSet().toJsonString();
    const QString beforeName = state.layoutSet().selected().name();
    const int stored = writes("layout");

    // No timer fires inside the loop, so the ten edits stay one burst. The interval count stays at
    // 1 because an edit replaces the running timer and does not add another.
    for (int i = 0; i < 10; ++i) {
        templates.changeLayoutSet(named(state.layoutSet(), QStringLiteral("Edit %1").arg(i)));
        EXPECT_EQ(runningOf(550ms), 1) << "each edit restarts the one draft timer";
    }
    EXPECT_EQ(writes("layout"), stored);
    EXPECT_TRUE(state.hasUnsavedChanges());
    // canUndo() is already true while the undo list is still empty: the set from before the burst
    // is held apart as its anchor and joins the list when the burst is stored.
    EXPECT_TRUE(templates.canUndo()) << "the burst's anchor";
    EXPECT_TRUE(state.layoutUndo().empty());

    // Firing by hand ends the burst: the last name is stored, and the anchor becomes the one undo
    // step. The names from "Edit 0" to "Edit 8" never become steps.
    timers_->fire(550ms);
    EXPECT_EQ(writes("layout"), stored + 1);
    EXPECT_EQ(storedName(), QStringLiteral("Edit 9"));
    EXPECT_FALSE(state.layoutSetUnsaved());
    ASSERT_EQ(state.layoutUndo().size(), 1u);
    EXPECT_EQ(state.layoutUndo()[0].toJsonString(), before);
    EXPECT_EQ(state.status(), en().adminStatusSaved());
    EXPECT_EQ(scope.syncRequests, 1);

    // Undo moves the current set to the redo list and changes the draft, which then has to be
    // stored again. That store must not record a step, or undoing would itself become something to
    // undo.
    templates.undoLayout();
    EXPECT_EQ(state.layoutSet().toJsonString(), before);
    EXPECT_EQ(state.layoutRedo().size(), 1u);
    timers_->fire(550ms);
    EXPECT_EQ(storedName(), beforeName);
    EXPECT_TRUE(state.layoutUndo().empty()) << "the undone set is stored without a new step";
    EXPECT_FALSE(templates.canUndo());

    // A burst that ends where it began leaves no step, though it is stored.
    templates.changeLayoutSet(named(state.layoutSet(), QStringLiteral("Briefly")));
    // The draft is back at the name it had when the burst opened, so there is nothing to return to
    // and no step is added.
    templates.changeLayoutSet(named(state.layoutSet(), beforeName));
    timers_->fire(550ms);
    EXPECT_TRUE(state.layoutUndo().empty());
    EXPECT_FALSE(templates.canUndo());
    EXPECT_TRUE(state.layoutRedo().empty()) << "but as an edit it emptied the redo list";
}

TEST_F(AdminDesignAreasTest, HistoryKeepsTheLatestHundredBurstsAndRedoFollowsTheRules) {
    addEventNamed(QStringLiteral("Gala"));
    Console c = console();
    AdminConsoleState& state = *c.state;
    AdminTemplatesArea& templates = *c.templates;
    // The loop makes 101 bursts, and each store adds the set from before its burst: the starting
    // set, then "Burst 0" up to "Burst 99". That is one more than the list holds, so the oldest,
    // the starting set, drops out and "Burst 0" is at the front.
    for (int i = 0; i <= 100; ++i) {
        templates.changeLayoutSet(named(state.layoutSet(), QStringLiteral("Burst %1").arg(i)));
        timers_->fire(550ms);
    }
    ASSERT_EQ(state.layoutUndo().size(), 100u);
    EXPECT_EQ(state.layoutUndo().front().selected().name(), QStringLiteral("Burst 0"))
        << "the set from before the first burst is gone";
    // The draft is at "Burst 100", so a hundred undos lead to "Burst 0" and leave a hundred sets
    // to redo.
    for (int i = 0; i < 100; ++i) {
        templates.undoLayout();
    }
    EXPECT_EQ(state.layoutSet().selected().name(), QStringLiteral("Burst 0"));
    EXPECT_FALSE(templates.canUndo());
    // With no step left the call changes nothing: the draft stays and the redo list does not grow
    // past 100.
    templates.undoLayout();
    EXPECT_EQ(state.layoutSet().selected().name(), QStringLiteral("Burst 0"));
    EXPECT_EQ(state.layoutRedo().size(), 100u);

    // Redo walks forward and undo back without emptying either list.
    templates.redoLayout();
    // The second redo: from "Burst 0" to "Burst 1" to "Burst 2", leaving 98 of the 100. The undo
    // below goes back to "Burst 1" and returns one set to the redo list, making 99.
    templates.redoLayout();
    EXPECT_EQ(state.layoutSet().selected().name(), QStringLiteral("Burst 2"));
    EXPECT_EQ(state.layoutRedo().size(), 98u);
    templates.undoLayout();
    EXPECT_EQ(state.layoutSet().selected().name(), QStringLiteral("Burst 1"));
    EXPECT_EQ(state.layoutRedo().size(), 99u);
    // The draft reached by undo and redo is stored like an edit, but storing it must not count as
    // a new edit, or the operator could no longer redo after a 550 ms pause.
    timers_->fire(550ms);
    EXPECT_EQ(storedName(), QStringLiteral("Burst 1"));
    EXPECT_EQ(state.layoutRedo().size(), 99u) << "the store keeps the redo list";

    // A new edit empties the redo list.
    templates.changeLayoutSet(named(state.layoutSet(), QStringLiteral("Fresh")));
    EXPECT_TRUE(state.layoutRedo().empty());
    EXPECT_FALSE(templates.canRedo());
    // With the redo list empty this does nothing, so the fresh edit is not replaced.
    templates.redoLayout();
    EXPECT_EQ(state.layoutSet().selected().name(), QStringLiteral("Fresh"));
}

TEST_F(AdminDesignAreasTest, UndoWithinABurstReturnsToItsStartWithoutAStore) {
    addEventNamed(QStringLiteral("Gala"));
    Console c = console();
    AdminConsoleState& state = *c.state;
    AdminTemplatesArea& templates = *c.templates;
    const QString original = state.layoutSet().selected().name();
    const int stored = writes("layout");
    templates.changeLayoutSet(named(state.layoutSet(), QStringLiteral("One")));
    templates.changeLayoutSet(named(state.layoutSet(), QStringLiteral("Two")));
    // The burst is still open, so undo goes to its anchor, skipping "One", and "Two" is what redo
    // will bring back. The undo list plays no part, as nothing has been committed to it yet.
    templates.undoLayout();
    EXPECT_EQ(state.layoutSet().selected().name(), original);
    EXPECT_EQ(writes("layout"), stored) << "nothing was stored";
    EXPECT_FALSE(templates.canUndo());
    ASSERT_EQ(state.layoutRedo().size(), 1u);
    EXPECT_EQ(state.layoutRedo()[0].selected().name(), QStringLiteral("Two"));
    // The timer is still running after the undo, so the draft is written once although it equals
    // what the store held before the burst. No step results, because the anchor was used up by the
    // undo.
    timers_->fire(550ms);
    EXPECT_EQ(writes("layout"), stored + 1);
    EXPECT_TRUE(state.layoutUndo().empty());
    // Redo puts the set it leaves on the undo list at once, without waiting for a store.
    templates.redoLayout();
    EXPECT_EQ(state.layoutSet().selected().name(), QStringLiteral("Two"));
    EXPECT_EQ(undoNames(state), QStringList{original});
}

TEST_F(AdminDesignAreasTest, AnInvalidGuestSelectionIsShownButNotStored) {
    addEventNamed(QStringLiteral("Gala"));
    Console c = console();
    AdminConsoleState& state = *c.state;
    AdminTemplatesArea& templates = *c.templates;
    const int stored = writes("layout");
    const PrintLayoutSet valid = state.layoutSet();
    // Guests may choose, but no layout is on offer: the combination that isGuestSelectionValid()
    // rejects. Its layouts are otherwise those of the valid set.
    const PrintLayoutSet none =
        valid.copyWith({.guestSelectionEnabled = true, .guestLayoutIds = QStringList()});
    ASSERT_FALSE(none.isGuestSelectionValid());

    // A valid edit first, so that timers are running. The invalid edit that follows has to stop
    // them, or the pending store and the sharing would pick up the rejected selection.
    templates.changeLayoutSet(named(valid, QStringLiteral("Renamed")));
    EXPECT_EQ(runningOf(120ms), 1) << "shared within 120 ms";
    EXPECT_EQ(runningOf(650ms), 1) << "the event's AI values follow";
    templates.changeLayoutSet(named(none, QStringLiteral("Renamed")));
    EXPECT_EQ(state.layoutSet().toJsonString(),
              named(none, QStringLiteral("Renamed")).toJsonString());
    EXPECT_EQ(state.status(), QStringLiteral("Select at least one guest template."));
    EXPECT_EQ(runningOf(550ms), 0);
    EXPECT_EQ(runningOf(120ms), 0);
    // Called directly, without the timer, the store refuses as well. False here means the draft is
    // still unsaved.
    EXPECT_FALSE(runTask(templates.persistLayoutDraft())) << "refused: nothing to offer guests";
    EXPECT_EQ(writes("layout"), stored);
    EXPECT_TRUE(templates.canUndo()) << "the burst stays open";

    // Offering a layout again stores it within 550 ms.
    const PrintLayoutSet fixed = named(none, QStringLiteral("Renamed"))
                                     .copyWith({.guestLayoutIds = QStringList{valid.selectedId()}});
    // This edit joins the burst opened by the rename, which the invalid draft did not close. Three
    // edits therefore give one undo step, leading back to the set from before the rename.
    templates.changeLayoutSet(fixed);
    EXPECT_EQ(runningOf(550ms), 1);
    timers_->fire(550ms);
    EXPECT_EQ(writes("layout"), stored + 1);
    EXPECT_EQ(repo_->events().loadCurrentLayoutSet().toJsonString(), fixed.toJsonString());
    EXPECT_EQ(state.layoutUndo().size(), 1u);
}

TEST_F(AdminDesignAreasTest, LeavingWithinABurstStoresItAndLateStoresKeepToTheirEvent) {
    const QString first = addEventNamed(QStringLiteral("First"));
    const QString second = addEventNamed(QStringLiteral("Second"));
    // Adding "Second" made it the current event, so the first is selected again before the console
    // opens.
    repo_->events().selectCurrentEvent(first);
    Console c = console();
    AdminConsoleState& state = *c.state;
    runTask(state.goToArea(AdminArea::layout));
    c.templates->changeLayoutSet(named(state.layoutSet(), QStringLiteral("Left quickly")));
    c.screens->changeScreenDesign(marked(state.screenDesign(), 7));
    // No timer has fired by now; changing the area flushes both drafts, and each flush commits its
    // burst's anchor as one undo step.
    runTask(state.goToArea(AdminArea::events));
    EXPECT_EQ(state.area(), AdminArea::events);
    EXPECT_EQ(storedName(), QStringLiteral("Left quickly")) << "the flush stored it";
    EXPECT_EQ(storedMark(), 7);
    EXPECT_EQ(state.layoutUndo().size(), 1u);
    EXPECT_EQ(state.screenUndo().size(), 1u);

    // A store of the first event's context after the second was opened writes nothing and
    // leaves the second event's draft, baseline and history alone.
    c.templates->changeLayoutSet(named(state.layoutSet(), QStringLiteral("Pending")));
    // Taken while the first event is still open, so that it can stand for a store that was started
    // then and finishes after the switch.
    const support::TaskTicket firstContext = state.eventContext().current();
    // Clears the draft timer, so the pending edit has no scheduled store left that could run for
    // the second event.
    state.layoutDraftTimer().reset();
    runTask(state.selectEvent(second));
    ASSERT_EQ(state.snapshot()->currentEvent->id, second);
    // Baseline and write count are taken after the switch, so whatever opening the second event
    // does is not blamed on the late stores.
    const QString baseline = state.savedLayoutSetJson();
    const int stored = writes("layout");
    // A store whose context has gone reports true although it writes nothing: there is nothing
    // left for it to do, and false would read as a failed or refused store.
    EXPECT_TRUE(runTask(c.templates->persistLayoutDraft(first, firstContext)));
    EXPECT_TRUE(runTask(c.screens->persistScreenDraft(first, firstContext)));
    EXPECT_EQ(writes("layout"), stored);
    EXPECT_EQ(state.savedLayoutSetJson(), baseline);
    EXPECT_FALSE(c.templates->canUndo()) << "leaving the event dropped its history";
    EXPECT_FALSE(c.screens->canUndo());
}

TEST_F(AdminDesignAreasTest, AFailedStoreIsShownAndKeepsTheAreaDirty) {
    addEventNamed(QStringLiteral("Gala"));
    Console c = console();
    AdminConsoleState& state = *c.state;
    runTask(state.goToArea(AdminArea::layout));
    // From here an update of the layout column aborts, so the autosave below runs into a database
    // error and not a validation refusal.
    refuseWrites("layout_json", true);
    c.templates->changeLayoutSet(named(state.layoutSet(), QStringLiteral("Lost?")));
    timers_->fire(550ms);
    EXPECT_EQ(state.status(),
              QStringLiteral("Autosave of the layout didn't go through. Try the change again."));
    EXPECT_TRUE(state.layoutSetUnsaved());
    // The burst is closed even though its store failed, so the operator can still undo the edit
    // that could not be saved.
    EXPECT_EQ(state.layoutUndo().size(), 1u) << "the anchor was committed before the store";
    const auto errors = handledErrors();
    ASSERT_FALSE(errors.empty());
    EXPECT_NE(errors.back().find("operation=admin.save_layout"), std::string::npos)
        << errors.back();
    // Leaving tries the store again. The trigger is still in place, so it fails once more and the
    // area does not change.
    runTask(state.goToArea(AdminArea::events));
    EXPECT_EQ(state.area(), AdminArea::layout) << "the guard keeps the operator";

    refuseWrites("layout_json", false);
    // The refusal moves to the screens. The layout's unsaved draft can now be stored, which the
    // next change of area does without another edit or a timer.
    refuseWrites("screen_design_json", true);
    runTask(state.goToArea(AdminArea::screens));
    EXPECT_EQ(state.area(), AdminArea::screens) << "the next flush stored the layout";
    c.screens->changeScreenDesign(marked(state.screenDesign(), 3));
    timers_->fire(550ms);
    EXPECT_EQ(state.status(),
              QStringLiteral("Autosave of the screens didn't go through. Try the change again."));
    EXPECT_TRUE(state.screenDesignUnsaved());
    EXPECT_NE(handledErrors().back().find("operation=admin.save_screen"), std::string::npos);
    // The same guard for the screens: the flush fails and the operator stays, until the refusal is
    // lifted and the second attempt stores mark 3.
    runTask(state.goToArea(AdminArea::layout));
    EXPECT_EQ(state.area(), AdminArea::screens);
    refuseWrites("screen_design_json", false);
    runTask(state.goToArea(AdminArea::layout));
    EXPECT_EQ(state.area(), AdminArea::layout);
    EXPECT_EQ(storedMark(), 3);
}

TEST_F(AdminDesignAreasTest, AScreenBurstIsOneStepAndRestoringTheDefaultsIsAnother) {
    addEventNamed(QStringLiteral("Gala"));
    FakeSyncScope scope;
    Console c = console(false, &scope);
    AdminConsoleState& state = *c.state;
    AdminScreensArea& screens = *c.screens;
    // With a sync pending, the store's status says that the change is saved locally, not simply
    // saved.
    state.setCloudSyncPending(true);
    const std::string before = state.screenDesign().toPrettyJson();
    const int stored = writes("screen");
    for (int i = 1; i <= 10; ++i) {
        screens.changeScreenDesign(marked(state.screenDesign(), i));
        EXPECT_EQ(runningOf(550ms), 1);
    }
    EXPECT_EQ(runningOf(650ms), 0) << "no event autosave for the screens";
    EXPECT_EQ(writes("screen"), stored);
    timers_->fire(550ms);
    EXPECT_EQ(writes("screen"), stored + 1);
    EXPECT_EQ(storedMark(), 10);
    EXPECT_FALSE(state.screenDesignUnsaved());
    EXPECT_EQ(state.status(), en().adminStatusSavedLocallySyncPending());
    EXPECT_EQ(scope.syncRequests, 1);
    ASSERT_EQ(state.screenUndo().size(), 1u);
    EXPECT_EQ(state.screenUndo()[0].toPrettyJson(), before);

    // The editor's restore defaults is an edit like any other.
    screens.changeScreenDesign(ScreenDesignConfig::defaults(u"en"));
    // Closes the burst, so restoring the defaults gets a step of its own on top of the one for
    // marks 1 to 10. The undos below first return to mark 10, then to the starting design.
    timers_->fire(550ms);
    ASSERT_EQ(state.screenUndo().size(), 2u);
    screens.undoScreen();
    EXPECT_EQ(markOf(state.screenDesign()), 10);
    screens.undoScreen();
    EXPECT_EQ(state.screenDesign().toPrettyJson(), before);
    EXPECT_EQ(state.screenRedo().size(), 2u);
    screens.redoScreen();
    EXPECT_EQ(markOf(state.screenDesign()), 10);
    // The redo above left one design, the restored defaults, in the redo list; a new edit has to
    // drop it. Its timer is not fired, so the first edit of the loop below joins this burst.
    screens.changeScreenDesign(marked(state.screenDesign(), 11));
    EXPECT_TRUE(state.screenRedo().empty());

    // More than 100 bursts: only the latest 100 can be undone.
    for (int i = 0; i < 101; ++i) {
        screens.changeScreenDesign(marked(state.screenDesign(), 100 + i));
        timers_->fire(550ms);
    }
    // The loop ends with the draft at mark 200. The last hundred bursts started from marks 100 to
    // 199, so these fill the list and mark 100 is the oldest; the earlier steps have been pushed
    // out.
    EXPECT_EQ(state.screenUndo().size(), 100u);
    EXPECT_EQ(markOf(state.screenUndo().front()), 100);
}

TEST_F(AdminDesignAreasTest, TheLayoutsAiStylesStartFromTheEventsAndAreIgnoredWhileBlocked) {
    const QString id = addEventNamed(QStringLiteral("Gala"));
    Console c = console();
    AdminConsoleState& state = *c.state;
    AdminTemplatesArea& templates = *c.templates;
    state.setPromptLibrary({style(QStringLiteral("noir"), QStringLiteral("film noir")),
                            style(QStringLiteral("pop"), QStringLiteral("pop art"))},
                           {});
    // The event itself offers "pop", which a layout without a list of its own falls back to.
    state.eventSettings().eventValueChanged(
        [](AdminEventValues& values) { values.aiPromptIds = {QStringLiteral("pop")}; });
    // A layout of its own set, without a style list of its own.
    state.setLayoutSet(PrintLayoutSet({design::NamedPrintLayout({.id = QStringLiteral("plain"),
                                                                 .name = QStringLiteral("Plain")})},
                                      QStringLiteral("plain")));
    // No value and an empty list differ: the first means "use the event's styles", the second
    // "this layout has none". The toggles below lead from one to the other.
    ASSERT_FALSE(state.layoutSet().selected().aiPromptIds().has_value());
    const QString layoutId = state.layoutSet().selectedId();
    const support::TaskTicket context = state.eventContext().current();
    const storage::PromptLibraryEntry noir = state.promptLibrary()[0];
    const storage::PromptLibraryEntry pop = state.promptLibrary()[1];

    // The first toggle copies the event's list into the layout and then adds the tapped style,
    // giving "pop", "noir". The layout's prompt text follows the first id in the list, hence "pop
    // art".
    EXPECT_TRUE(templates.toggleLayoutAiStyle(layoutId, noir, id, context));
    EXPECT_EQ(state.layoutSet().selected().aiPromptIds(),
              (QStringList{QStringLiteral("pop"), QStringLiteral("noir")}))
        << "the event's ids, then the tapped one";
    EXPECT_EQ(state.layoutSet().selected().aiPrompt(), QStringLiteral("pop art"));
    // Toggling a chosen style removes it. "noir" moves to the front, and the prompt text changes
    // to "film noir" with it.
    EXPECT_TRUE(templates.toggleLayoutAiStyle(layoutId, pop, id, context));
    EXPECT_EQ(state.layoutSet().selected().aiPromptIds(), QStringList{QStringLiteral("noir")});
    EXPECT_EQ(state.layoutSet().selected().aiPrompt(), QStringLiteral("film noir"));
    EXPECT_TRUE(templates.toggleLayoutAiStyle(layoutId, noir, id, context));
    EXPECT_EQ(state.layoutSet().selected().aiPromptIds(), QStringList())
        << "its own empty list, no longer the event's";
    // The empty list must not fall back to the event's "pop", or the operator could never turn off
    // the last style of a layout.
    EXPECT_EQ(templates.selectedAiPromptIds(state.layoutSet().selected()), QStringList());
    const std::string chosen = state.layoutSet().toJsonString();

    // Ignored: locked by another device, busy, another context, a layout that has gone.
    state.layoutLockedByOther() = true;
    EXPECT_FALSE(templates.toggleLayoutAiStyle(layoutId, noir, id, context));
    state.layoutLockedByOther() = false;
    support::PendingCompletion<bool> release;
    // An action that waits until release is completed keeps the console busy for as long as the
    // checks need.
    auto action = startTask(state.run([release]() -> QCoro::Task<> {
        QCoro::Task<std::optional<bool>> waiting = release.wait(std::chrono::milliseconds(-1));
        co_await waiting;
    }));
    ASSERT_TRUE(state.busy());
    EXPECT_FALSE(templates.aiStylesEnabled());
    EXPECT_FALSE(templates.toggleLayoutAiStyle(layoutId, noir, id, context));
    release.complete(true);
    // The action has to end before the next check; otherwise that toggle would be refused for
    // being busy and not for its unknown layout id.
    action.finish();
    EXPECT_FALSE(templates.toggleLayoutAiStyle(QStringLiteral("gone"), noir, id, context));
    // Leaving the event makes the ticket taken earlier out of date, so a tap that arrives late
    // from the old view is refused.
    runTask(state.leaveCurrentEventContext());
    EXPECT_FALSE(templates.toggleLayoutAiStyle(layoutId, noir, id, context));
    // The set is compared as a whole once after the refused toggles: returning false is not
    // enough, the draft must not have changed either.
    EXPECT_EQ(state.layoutSet().toJsonString(), chosen);
    EXPECT_FALSE(templates.aiStylesEnabled()) << "local mode";
}

TEST_F(AdminDesignAreasTest, PickedFilesAreCopiedAndResolvedWhileTheyExist) {
    addEventNamed(QStringLiteral("Gala"));
    Console c = console();
    platform::ScopedTempFolder outside{"mivo-design-files"};
    const QString source = QString::fromStdString((outside.path() / "Logo.PNG").string());
    // A real image with an upper-case extension: the layout copy ends in a lower-case ".png",
    // while the screen copy keeps the file's name as it is.
    QImage(4, 4, QImage::Format_RGB32).save(source, "PNG");
    auto picker = std::make_shared<QueuedPicker>();
    // The temporary folder serves as the place the files come from and as the application support
    // folder, so the screen copies also vanish with it.
    AdminVisualAssets assets(*c.state, {.filePicker = picker, .applicationSupport = outside.path()},
                             nullptr);

    // Three dialogs in a row: a file, a cancellation, and an empty path. The last two must both
    // give no copy and no error.
    picker->answers = {source, std::nullopt, QString()};
    const std::optional<QString> layoutCopy = runTask(assets.pickAndCopyLayoutAsset());
    ASSERT_TRUE(layoutCopy);
    const QString folder = c.state->snapshot()->eventFolderPath;
    // Layout files go below the event's own folder under a generated name. The folder is escaped
    // because a path can hold characters that mean something in a pattern.
    EXPECT_TRUE(QRegularExpression(QRegularExpression::escape(folder) +
                                   QStringLiteral("/assets/asset-\\d{16}\\.png$"))
                    .match(*layoutCopy)
                    .hasMatch())
        << layoutCopy->toStdString();
    EXPECT_TRUE(QFile::exists(*layoutCopy));
    EXPECT_EQ(picker->asked.back(), AdminVisualAssets::imageExtensions());
    EXPECT_FALSE(runTask(assets.pickAndCopyLayoutAsset())) << "cancelled";
    EXPECT_FALSE(runTask(assets.pickAndCopyLayoutAsset())) << "an empty path";

    const QStringList videos{QStringLiteral("png"), QStringLiteral("mp4")};
    // The same file is picked twice, to show that the second copy neither replaces nor reuses the
    // first.
    picker->answers = {source, source};
    const auto first = runTask(assets.pickAndCopyScreenAsset(videos));
    const auto second = runTask(assets.pickAndCopyScreenAsset(videos));
    EXPECT_EQ(picker->asked.back(), videos);
    ASSERT_TRUE(first && second);
    // Screen files go to a shared folder below application support, not into the event's folder,
    // with digits in front of the file's own name to keep copies apart.
    const QString screens = QString::fromStdString((outside.path() / "screen_assets").string());
    const QRegularExpression name(QRegularExpression::escape(screens) +
                                  QStringLiteral("/\\d{13}_Logo\\.PNG$"));
    EXPECT_TRUE(name.match(first->path).hasMatch()) << first->path.toStdString();
    EXPECT_TRUE(name.match(second->path).hasMatch()) << second->path.toStdString();
    EXPECT_NE(first->path, second->path) << "two picks, two copies";
    EXPECT_EQ(first->fileName, QStringLiteral("Logo.PNG"));
    EXPECT_TRUE(QFile::exists(first->path) && QFile::exists(second->path));

    // A copy that cannot be made fails; a deleted file resolves to none.
    picker->answers = {QString::fromStdString((outside.path() / "missing.png").string())};
    // A missing source throws, while a cancelled dialog returns nullopt, so a caller can report
    // the one and stay silent about the other.
    EXPECT_THROW(runTask(assets.pickAndCopyScreenAsset(videos)), std::exception);
    EXPECT_TRUE(AdminVisualAssets::resolveLocalAsset(std::nullopt, first->path));
    EXPECT_EQ(AdminVisualAssets::resolveLocalAsset(std::nullopt, first->path)->path(), first->path);
    QFile::remove(first->path);
    // An asset id does not help once the file is gone: the path has to exist on disk for an asset
    // to resolve.
    EXPECT_FALSE(AdminVisualAssets::resolveLocalAsset(QStringLiteral("asset-1"), first->path));
    EXPECT_FALSE(AdminVisualAssets::resolveLocalAsset(std::nullopt, QString()));
    EXPECT_FALSE(AdminVisualAssets::resolveLocalAsset(std::nullopt, std::nullopt));
}

TEST_F(AdminDesignAreasTest, ResolvedPathsAreMergedIntoDraftsAndBaselinesSeparately) {
    addEventNamed(QStringLiteral("Gala"));
    // Sets the path together with one fixed asset id, so the store and the console refer to the
    // same asset and differ just in where its file lies.
    const auto withTile = [](const PrintLayoutSet& set, const QString& path) {
        return set.replaceNamed(set.selected().copyWith(
            {.tileImagePath = path, .tileImageAssetId = QStringLiteral("asset-tile")}));
    };
    // The store knows where the cloud's file now lies; the console still has the old path.
    repo_->events().updateCurrentLayoutSet(
        withTile(repo_->events().loadCurrentLayoutSet(), QStringLiteral("/new.png")));
    Console c = console();
    AdminConsoleState& state = *c.state;
    // The console has loaded the new path from the store, so the old one is put back by hand, into
    // the draft and, below, into the saved baseline.
    const PrintLayoutSet old = withTile(state.layoutSet(), QStringLiteral("/old.png"));
    state.setLayoutSet(old);
    state.setSavedLayoutSetJson(QString::fromStdString(old.toJsonString()));

    // The new path has to reach draft and baseline alike. If the draft alone got it, the two would
    // differ and the area would look edited although nobody touched it.
    runTask(c.templates->refreshResolvedVisualAssetPaths());
    EXPECT_EQ(state.layoutSet().selected().tileImagePath(), QStringLiteral("/new.png"));
    EXPECT_FALSE(state.layoutSetUnsaved()) << "a clean draft stays clean";

    // A dirty draft stays dirty.
    const PrintLayoutSet dirty = named(old, QStringLiteral("Edited here"));
    // Now the draft differs from the baseline by its name. The merge may replace the path but must
    // keep that name, and the baseline takes the path without taking the name.
    state.setLayoutSet(dirty);
    state.setSavedLayoutSetJson(QString::fromStdString(old.toJsonString()));
    runTask(c.templates->refreshResolvedVisualAssetPaths());
    EXPECT_EQ(state.layoutSet().selected().tileImagePath(), QStringLiteral("/new.png"));
    EXPECT_EQ(state.layoutSet().selected().name(), QStringLiteral("Edited here"));
    EXPECT_TRUE(state.layoutSetUnsaved());
    EXPECT_EQ(PrintLayoutSet::fromJsonString(state.savedLayoutSetJson().toStdString())
                  .selected()
                  .tileImagePath(),
              QStringLiteral("/new.png"));

    // A sync result that pulled events runs it.
    FakeSyncScope scope;
    state.setSyncScope(&scope);
    state.setLayoutSet(old);
    // A result with one pulled event is enough to start the merge, and the path is already
    // replaced when publish() returns.
    scope.publish({.eventsPulled = 1});
    EXPECT_EQ(state.layoutSet().selected().tileImagePath(), QStringLiteral("/new.png"));
    // The scope is declared after the console and so is destroyed before it; detaching it keeps
    // the state from holding a pointer to a dead object.
    state.setSyncScope(nullptr);
}

TEST_F(AdminDesignAreasTest, ALanguageChangeTranslatesOnlyUntouchedSeededTexts) {
    addEventNamed(QStringLiteral("Gala"));
    Console c = console();
    AdminConsoleState& state = *c.state;
    // Sets the language directly, so that the Czech seeds below match the language the later
    // change starts from.
    state.setLanguage(QStringLiteral("cs"));
    state.setLayoutSet(PrintLayoutSet::defaultSet(u"cs"));
    // A design with a single text, worded as the Czech seed, so the result does not depend on the
    // other default screen texts.
    const Json start = {{"welcome", {{"start", {{"text", "Začít focení"}}}}}};
    state.setScreenDesign(ScreenDesignConfig::fromJson(start, u"cs"));
    const design::SeedTranslator toFrench(u"cs", u"fr");
    const QString seeded = state.layoutSet().selected().name();

    state.eventSettings().chooseLanguage(QStringLiteral("fr"));
    EXPECT_EQ(state.layoutSet().selected().name(), toFrench.translate(seeded));
    // Guards the check above: if the translator had no entry for the name and gave it back
    // unchanged, the equality alone would pass without any translation.
    EXPECT_NE(state.layoutSet().selected().name(), seeded);
    EXPECT_EQ(QString::fromStdString(state.screenDesign().json()["welcome"]["start"]["text"]),
              toFrench.translate(QStringLiteral("Začít focení")));
    EXPECT_NE(state.screenDesign().json()["welcome"]["start"]["text"], "Začít focení");
    EXPECT_TRUE(c.templates->canUndo()) << "an ordinary edit";
    EXPECT_TRUE(c.screens->canUndo());
    // One timer for each draft, as the language change edited both the layout set and the screens.
    EXPECT_EQ(runningOf(550ms), 2) << "both drafts are stored like any edit";

    // A text the operator typed stays; the untouched seeds beside it follow the language.
    c.templates->changeLayoutSet(named(state.layoutSet(), QStringLiteral("Notre mariage")));
    // "Notre mariage" is not the French wording of a seed, so it is left alone, while the start
    // text still is and returns to its Czech wording.
    state.eventSettings().chooseLanguage(QStringLiteral("cs"));
    EXPECT_EQ(state.layoutSet().selected().name(), QStringLiteral("Notre mariage"));
    EXPECT_EQ(state.screenDesign().json()["welcome"]["start"]["text"], "Začít focení");
}

// Another device of the account holds the edit lease (devcloud's realtime database).
class AdminDesignAreasLeaseTest : public AdminDesignAreasTest {
  protected:
    // The booth's id is stored before a test builds its console, so this device already has an id
    // of its own when it joins the event's collaboration.
    AdminDesignAreasLeaseTest() {
        repo_->settings().setAppSetting(QLatin1String(cloud::kBoothIdSetting),
                                        QStringLiteral("booth-here"));
    }
    // Closes the other device's connection even when a test stops early at a failed assertion; it
    // is null if no lease was ever taken.
    ~AdminDesignAreasLeaseTest() override {
        if (other_) {
            other_->close();
        }
    }
    // Keeps the other device in the fixture, since its lease has to last through the test and the
    // same device may take a second one later.
    void holdFromOtherDevice(const QString& eventId, const QString& key) {
        other_ = testsupport::holdLeaseFromOtherDevice(cloud_, eventId, key);
    }
    std::unique_ptr<cloud::EventCollaborationService> other_;
};

TEST_F(AdminDesignAreasLeaseTest, AnEditUnderAnotherDevicesLeaseLeavesTheDraft) {
    const QString id = addEventNamed(QStringLiteral("Gala"));
    Console c = console(true);
    AdminConsoleState& state = *c.state;
    // The collaboration appears some time after the console starts, so this runs the event loop
    // until it is there. It must be an ASSERT: the lines below dereference the pointer.
    ASSERT_TRUE(QTest::qWaitFor([&] { return state.collaboration() != nullptr; }, 20000));
    holdFromOtherDevice(id, QStringLiteral("layout"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return state.collaboration()->leaseHeldByOther(QStringLiteral("layout")); }, 20000));
    EXPECT_TRUE(state.layoutLockedByOther());
    const std::string before = state.layoutSet().toJsonString();
    c.templates->changeLayoutSet(named(state.layoutSet(), QStringLiteral("Mine")));
    // The edit is turned away before it reaches the draft, so it leaves no anchor to undo and
    // starts no timer that would write over the other device's work.
    EXPECT_EQ(state.layoutSet().toJsonString(), before);
    EXPECT_EQ(state.status(), QStringLiteral("Another device is editing the layout right now."));
    EXPECT_FALSE(c.templates->canUndo());
    EXPECT_EQ(runningOf(550ms), 0);

    // The screens are free until their lease is taken too.
    c.screens->changeScreenDesign(marked(state.screenDesign(), 1));
    EXPECT_EQ(markOf(state.screenDesign()), 1);
    // The same other device now takes the screens' lease as well; the wait below is for the news
    // of it to reach this console.
    runTask(other_->holdLease(QStringLiteral("screen")));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return state.collaboration()->leaseHeldByOther(QStringLiteral("screen")); }, 20000));
    // Mark 2 is refused, but mark 1, accepted before the lease was taken, stays in the draft: a
    // lock stops new edits and does not roll back earlier ones.
    c.screens->changeScreenDesign(marked(state.screenDesign(), 2));
    EXPECT_EQ(markOf(state.screenDesign()), 1);
    EXPECT_EQ(state.status(), QStringLiteral("Another device is editing the screens right now."));
    EXPECT_TRUE(state.screenLockedByOther());
}

} // namespace
} // namespace mivo::admin
