// The open event's saving over a real store with manual timers: the autosave's debounce and its
// context, the programmatic changes that schedule nothing, a store failure and the recovery, the
// operation registry during the write, the unsaved fields, and the save-all with its refusals,
// also through the unsaved-changes dialog. The store's writes of the event are counted by a
// trigger that a second connection puts into the database.
#include "app/admin/admin_console_fixture.h"
#include "app/admin/admin_event_saving.h"
#include "app/admin/admin_event_settings.h"
#include "app/design/named_print_layout.h"
#include "app/devices/booth_operation_registry.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/editor_localizations.h"
#include "app/l10n/localizations.h"
#include "app/storage/local_booth_repository.h"
#include "app/storage/sql.h"
#include "app/support/pending_completion.h"

#include <QTest>
#include <algorithm>
#include <deque>

namespace mivo::admin {
namespace {

using mivo::testing::runTask;
using testsupport::AdminConsoleFixture;
using testsupport::FakeSyncScope;
using namespace std::chrono_literals;

// The unsaved-changes dialog answered from a queue, the snack bars kept.
struct AnsweringPrompts final : testsupport::QuietPrompts {
    QCoro::Task<UnsavedChoice> askUnsavedChanges() override {
        ++asked;
        // An empty queue answers cancel, so a dialog that a test did not expect keeps the console
        // where it is and still shows up in the count.
        const UnsavedChoice choice = answers.empty() ? UnsavedChoice::cancel : answers.front();
        if (!answers.empty()) {
            answers.pop_front();
        }
        co_return choice;
    }

    std::deque<UnsavedChoice> answers;
    int asked = 0;
};

// A clock that stands still and lets the test look around whenever it is read.
class ProbingClock final : public support::Clock {
  public:
    // A probe must not read this clock itself, or it would call itself without end.
    TimePoint now() const override {
        if (probe) {
            probe();
        }
        return at;
    }
    // The time never advances by itself; the tests pass later times to the registry instead.
    TimePoint at = std::chrono::system_clock::now();
    std::function<void()> probe;
};

// Every test gets its own counting table and talks to the store in two ways: through the
// repository for the values, and through a separate connection for the writes and for the forced
// failures.
class AdminEventSavingTest : public AdminConsoleFixture {
  protected:
    AdminEventSavingTest() {
        SQLite::Database db = store_.inspect();
        // Each save adds one row, so the row count is the number of saves. SQLite fires an
        // update-of trigger when the column is named in the statement, even if its value stays the
        // same, so a save that leaves the copies alone is counted too.
        db.exec("create table test_event_writes (event_id text)");
        // Only the settings' write sets the print copies of an event.
        db.exec("create trigger test_count_event_writes after update of print_copies on events "
                "begin insert into test_event_writes values (new.id); end");
    }

    // An event that is clean when loaded in local mode (QR off, as local mode saves it).
    QString addLocalEvent(const QString& name) {
        repo_->events().createAndSelectEvent(
            {.name = name, .language = QStringLiteral("en"), .qrEnabled = false});
        // Creating the event also selects it, so the current event of a fresh snapshot is the new
        // one.
        return repo_->events().loadAdminSnapshot().currentEvent->id;
    }
    // Without arguments the console is in local mode, with no sync and no registry of its own. It
    // is started before it is returned, so the current event has been loaded when the test gets
    // it.
    std::unique_ptr<AdminConsoleState>
    console(bool signedInToCloud = false, AdminSyncScope* scope = nullptr,
            devices::BoothOperationRegistry* registry = nullptr) {
        AdminConsoleEnvironment around = environment(scope);
        around.operations = registry;
        auto state = std::make_unique<AdminConsoleState>(
            inputs(AdminInitialView::eventDetail, {}, signedInToCloud ? signedIn() : nullptr),
            around, prompts_);
        state->start();
        return state;
    }
    int eventWrites() const {
        SQLite::Database db = store_.inspect();
        return db.execAndGet("select count(*) from test_event_writes").getInt();
    }
    // The trigger aborts the update before it changes the row, so the counting trigger does not
    // fire and a refused save is not counted. Calls must alternate between true and false, since
    // SQLite rejects a second create as well as a drop of a missing trigger.
    void refuseEventWrites(bool refuse) const {
        SQLite::Database db = store_.inspect();
        db.exec(refuse ? "create trigger test_refuse before update of print_copies on events "
                         "begin select raise(abort, 'the disk went away'); end"
                       : "drop trigger test_refuse");
    }
    // This reads the store afresh and not the console's snapshot, so it proves what was written.
    // It needs a current event, because the optional is dereferenced unchecked.
    storage::BoothEventConfig stored() const {
        return *repo_->events().loadAdminSnapshot().currentEvent;
    }
    // The interval tells the kinds of change apart: 100 ms follows a switch, 500 ms a text.
    int runningOf(std::chrono::milliseconds interval) const {
        const auto running = timers_->runningIntervals();
        return int(std::count(running.begin(), running.end(), interval));
    }
    // Each call is a real change, so an odd number of calls flips the stored value and an even
    // number leaves it as it was.
    static void toggleBw(AdminEventSettings& settings) {
        settings.eventValueChanged([](AdminEventValues& v) { v.bwEnabled = !v.bwEnabled; });
    }
    // Photo 1 goes through AI. Leaving out the ids makes the layout use the event's list, while an
    // empty list is its own and empty; the refusal and the unsaved fields treat the two
    // differently.
    static design::NamedPrintLayout aiLayout(const QString& id,
                                             std::optional<QStringList> ownIds = std::nullopt,
                                             const QString& prompt = {}) {
        return design::NamedPrintLayout(
            {.id = id,
             .name = id,
             .layout = design::PrintLayout(
                 {.elements = {design::PrintLayout::defaultPhotoElement()}, .aiPhotoNumbers = {1}}),
             .aiPromptIds = std::move(ownIds),
             .aiPrompt = prompt});
    }

    AnsweringPrompts prompts_;
};

TEST_F(AdminEventSavingTest, ABurstOfChangesGivesOneSaveAfterTheLastDelay) {
    addLocalEvent(QStringLiteral("Ples"));
    FakeSyncScope scope;
    auto state = console(false, &scope);
    // As after a cycle that pushed the new event.
    state->setCloudSyncPending(false);
    AdminEventSettings& settings = state->eventSettings();

    // Three switch changes: each replaces the pending save, one is left, due 100 ms later.
    for (int change = 0; change < 3; ++change) {
        // Three toggles from off end at on, which is what the single save must store.
        toggleBw(settings);
    }
    // The started timers include the replaced ones, the running ones do not: three were started
    // and one survives.
    const auto started = timers_->startedIntervals();
    EXPECT_EQ(std::count(started.begin(), started.end(), 100ms), 3);
    EXPECT_EQ(runningOf(100ms), 1);
    timers_->fire(100ms);
    EXPECT_EQ(eventWrites(), 1);
    EXPECT_TRUE(stored().bwEnabled);
    EXPECT_EQ(state->status(), en().adminStatusSaved());
    EXPECT_EQ(scope.syncRequests, 1);

    // A text change after a switch change: the one save is the text's, 500 ms after it.
    toggleBw(settings);
    settings.eventName().setText(QStringLiteral("Ples 2026"));
    EXPECT_EQ(runningOf(100ms), 0);
    EXPECT_EQ(runningOf(500ms), 1);
    // Firing the replaced delay must do nothing, so the count stays at 1 until the 500 ms timer
    // runs.
    timers_->fire(100ms);
    EXPECT_EQ(eventWrites(), 1);
    timers_->fire(500ms);
    EXPECT_EQ(eventWrites(), 2);
    EXPECT_EQ(stored().name, QStringLiteral("Ples 2026"));
    EXPECT_FALSE(stored().bwEnabled);
    // The fired timer is let go, so its absence afterwards means that no save is pending.
    EXPECT_EQ(state->eventAutosaveTimer(), nullptr);
    EXPECT_EQ(scope.syncRequests, 2);
}

TEST_F(AdminEventSavingTest, ProgrammaticChangesScheduleNothing) {
    auto noEvent = console();
    toggleBw(noEvent->eventSettings());
    EXPECT_EQ(noEvent->eventAutosaveTimer(), nullptr) << "without an event";
    noEvent.reset();

    addLocalEvent(QStringLiteral("Ples"));
    auto state = console();
    AdminEventSettings& settings = state->eventSettings();
    EXPECT_EQ(state->eventAutosaveTimer(), nullptr) << "the load wrote the fields";
    // The first load happened in start; this one fills fields that already hold values.
    runTask(state->loadAdminData());
    EXPECT_EQ(state->eventAutosaveTimer(), nullptr) << "a reload neither";

    settings.countdownSeconds().setText(QStringLiteral("99"));
    // Typing 99 has itself scheduled a save. It is dropped, so that a timer found below could only
    // come from the rewrite to 30.
    state->eventAutosaveTimer().reset();
    settings.canonicalizeBoundedEventFields();
    EXPECT_EQ(settings.countdownSeconds().text(), QStringLiteral("30"));
    EXPECT_EQ(state->eventAutosaveTimer(), nullptr) << "the rewrite to the bounds";

    state->setApplyingRemoteState(true);
    settings.eventName().setText(QStringLiteral("From the other booth"));
    toggleBw(settings);
    EXPECT_EQ(state->eventAutosaveTimer(), nullptr) << "a co-editor's values";
    state->setApplyingRemoteState(false);
    // The same toggle with the flag down does schedule a save, so the checks above did not pass
    // merely because nothing schedules any more.
    toggleBw(settings);
    EXPECT_NE(state->eventAutosaveTimer(), nullptr);
}

TEST_F(AdminEventSavingTest, ASaveForAnEventNoLongerOpenWritesNothing) {
    const QString first = addLocalEvent(QStringLiteral("First"));
    const QString second = addLocalEvent(QStringLiteral("Second"));
    // Creating the second event selected it, so the first must be selected again before the
    // console opens.
    repo_->events().selectCurrentEvent(first);
    auto state = console();
    AdminEventSaving& saving = state->eventSaving();

    // Another event made current under the console (a reload, no leaving): the pending save
    // still names the first event and is dropped when it fires.
    toggleBw(state->eventSettings());
    repo_->events().selectCurrentEvent(second);
    runTask(state->loadSelectedEventData(false, false, QStringLiteral("reloaded")));
    // The reload leaves the pending save alone.
    ASSERT_NE(state->eventAutosaveTimer(), nullptr);
    state->eventSettings().eventName().setText(QStringLiteral("Renamed"));
    state->eventAutosaveTimer().reset();
    timers_->fireAll();

    // A save of the first event's context after the operator opened another one.
    const support::TaskTicket firstContext = state->eventContext().current();
    runTask(state->selectEvent(first));
    ASSERT_EQ(state->snapshot()->currentEvent->id, first);
    // The status is taken after the event was opened, so the comparison below sees only what the
    // two saves do.
    const QString status = state->status();
    // This save names the open event but carries the ticket from before it was opened, so only the
    // ticket can stop it.
    EXPECT_TRUE(runTask(saving.persistEventDraft(first, firstContext)));
    // The opposite case: the ticket is current but the id is that of the event left behind, so
    // only the id can stop it.
    EXPECT_TRUE(runTask(saving.persistEventDraft(second, state->eventContext().current())));
    EXPECT_EQ(eventWrites(), 0);
    EXPECT_EQ(state->status(), status) << "and shows nothing";
}

TEST_F(AdminEventSavingTest, AFailedSaveIsReportedKeepsTheOperatorAndTheNextOneRecovers) {
    reportErrorsToDevcloud();
    const QString id = addLocalEvent(QStringLiteral("Ples"));
    FakeSyncScope scope;
    auto state = console(false, &scope);
    state->setCloudSyncPending(false);

    // From here every write of the event fails inside the store, so the real path through the
    // catch is tested.
    refuseEventWrites(true);
    toggleBw(state->eventSettings());
    timers_->fire(100ms);
    EXPECT_EQ(state->status(), en().adminStatusAutosaveFailed());
    // The wording is pinned literally as well, so a changed text does not pass just because both
    // sides use the same lookup.
    EXPECT_EQ(state->status(), QStringLiteral("Autosave didn't go through. Try the change again."));
    // Nothing was stored, so no sync may be asked for.
    EXPECT_EQ(scope.syncRequests, 0);
    const auto errors = handledErrors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("operation=admin.save_event"), std::string::npos) << errors[0];
    // The report is sent on its own, so the event loop has to run until it arrives, for 20 s at
    // most.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !cloud_.errorReports().empty(); }, 20000));
    const std::string report = cloud_.errorReports()[0].dump();
    EXPECT_NE(report.find("\"event_id\":\"" + id.toStdString() + "\""), std::string::npos)
        << report;

    // The working value stayed, so the flush tries again, fails too and keeps the area.
    EXPECT_TRUE(state->hasUnsavedChanges());
    runTask(state->goToArea(AdminArea::hardware));
    EXPECT_EQ(state->area(), AdminArea::eventDetail);
    // The failed flush shows the same message once more, as a snack bar, and asks nothing.
    EXPECT_EQ(prompts_.snackBars, std::vector<QString>{en().adminStatusAutosaveFailed()});

    refuseEventWrites(false);
    // The failed change left the working value at on. Two toggles bring it back to on, so the
    // stored value below is the one that failed before, and one save covers both.
    toggleBw(state->eventSettings());
    toggleBw(state->eventSettings());
    timers_->fire(100ms);
    EXPECT_EQ(state->status(), en().adminStatusSaved());
    EXPECT_TRUE(stored().bwEnabled);
    EXPECT_EQ(scope.syncRequests, 1);

    // With the pending flag up, the same successful save has to show the other text.
    state->setCloudSyncPending(true);
    toggleBw(state->eventSettings());
    timers_->fire(100ms);
    EXPECT_EQ(state->status(), en().adminStatusSavedLocallySyncPending());
    EXPECT_EQ(scope.syncRequests, 2) << "each successful save asks once";
    // With nothing unsaved the way out is open, unlike the attempt above.
    runTask(state->goToArea(AdminArea::hardware));
    EXPECT_EQ(state->area(), AdminArea::hardware);
}

TEST_F(AdminEventSavingTest, TheRegistryHoldsTheSaveWhileItWrites) {
    addLocalEvent(QStringLiteral("Ples"));
    auto clock = std::make_shared<ProbingClock>();
    devices::BoothOperationRegistry registry(clock);
    auto state = console(false, nullptr, &registry);
    std::vector<QStringList> seen;
    // The write happens within one call of fire, so the test cannot look at the registry from
    // outside. It looks in whenever the registry reads the clock.
    clock->probe = [&] {
        // Overdue only past its 10 s: that is the expected duration it was given.
        QStringList names;
        for (const auto& late : registry.overdue(clock->at + 10s + 1ms)) {
            names << late.name;
        }
        // A reading counts only if nothing is overdue at exactly 10 s. With the name overdue 1 ms
        // later, the expected duration is pinned to 10 s.
        if (registry.overdue(clock->at + 10s).isEmpty()) {
            seen.push_back(names);
        }
    };
    toggleBw(state->eventSettings());
    timers_->fire(100ms);
    // The probe is taken out before the checks below use the registry, so they add nothing to the
    // readings.
    clock->probe = {};
    EXPECT_EQ(eventWrites(), 1);
    // One matching reading is enough: those before the save is entered or after it has gone give
    // an empty list.
    EXPECT_NE(std::find(seen.begin(), seen.end(), QStringList{QStringLiteral("admin.save_event")}),
              seen.end());
    EXPECT_TRUE(registry.overdue(clock->at + 1h).isEmpty()) << "and lets it go afterwards";
    EXPECT_TRUE(registry.recentSuccesses().contains(QStringLiteral("admin.save_event")));
}

TEST_F(AdminEventSavingTest, UnsavedFieldsAreNamedInTheirOrder) {
    // This console is signed in, so QR, email and AI are not held back by local mode and each can
    // be made to differ.
    addEvent(QStringLiteral("Gala"));
    auto state = console(true);
    AdminEventSettings& settings = state->eventSettings();
    AdminEventSaving& saving = state->eventSaving();
    // The fields are the full expected answer in its order, not just members that must occur in
    // it.
    struct Row {
        const char* name;
        std::function<void()> change;
        QStringList fields;
    };
    // An AI layout without its own list offers the event's ids.
    const design::PrintLayoutSet eventStyled({aiLayout("ai")}, "ai");
    // The change is wrapped and runs only when its row is reached; building the table changes
    // nothing.
    const auto value = [&settings](std::function<void(AdminEventValues&)> change) {
        return [&settings, change] { settings.eventValueChanged(change); };
    };
    const Row rows[] = {
        {"nothing", [] {}, {}},
        {"blanks around the name",
         [&] { settings.eventName().setText(QStringLiteral(" Gala ")); },
         {}},
        {"every field at once",
         [&] {
             // The edits below are not made in the order of the expected names, so the result must
             // follow the table of the saving and not the order of typing.
             settings.eventName().setText(QStringLiteral("Gala night"));
             settings.autoPrintCopies().setText(QStringLiteral("2"));
             settings.manualPrintDefaultCopies().setText(QStringLiteral("2"));
             settings.manualPrintMaxCopies().setText(QStringLiteral("6"));
             settings.countdownSeconds().setText(QStringLiteral("5"));
             settings.sharingInactivitySeconds().setText(QStringLiteral("60"));
             settings.eventValueChanged([](AdminEventValues& v) {
                 v.manualPrintEnabled = false;
                 v.guestCountdownEnabled = true;
                 v.printEnabled = false;
                 v.qrEnabled = false;
                 v.emailEnabled = true;
                 v.autoPrintEnabled = true;
                 v.galleryIncludeIndividualPhotos = true;
                 v.qrPayment = payments::EventQrPayment({.mode = payments::EventPaymentMode::paid});
                 v.bwEnabled = true;
             });
             settings.chooseLanguage(QStringLiteral("de"));
             // AI has no switch among these edits. The layout's own id s1 turns the effective
             // value on and supplies the ids, so two fields differ.
             state->setLayoutSet(design::PrintLayoutSet({aiLayout("ai", QStringList{"s1"})}, "ai"));
         },
         {"name", "auto_print_copies", "manual_print_enabled", "manual_print_default_copies",
          "manual_print_max_copies", "countdown_seconds", "guest_countdown_enabled",
          "sharing_inactivity_seconds", "print_enabled", "qr_enabled", "email_enabled",
          "auto_print_enabled", "gallery_individual_photos", "qr_payment", "black_and_white",
          "language", "ai_enabled", "ai_prompt_ids"}},
        {"a number over its bound counts as typed",
         [&] { settings.autoPrintCopies().setText(QStringLiteral("25")); },
         {"auto_print_copies"}},
        {"no number counts as its fallback",
         [&] {
             // All three read as their fallbacks, which are the values the event already holds, so
             // nothing differs.
             settings.autoPrintCopies().setText(QStringLiteral("abc"));
             settings.manualPrintMaxCopies().setText(QString());
             settings.countdownSeconds().setText(QStringLiteral("three"));
         },
         {}},
        {"the same payment again",
         value([](AdminEventValues& v) { v.qrPayment = payments::EventQrPayment(); }),
         {}},
        {"the event's ids in another order",
         [&] {
             // This row writes to the store, and the rows after it rely on that: they find the
             // event with AI on and the ids a and b.
             repo_->events().updateCurrentEvent({.name = QStringLiteral("Gala"),
                                                 .language = QStringLiteral("en"),
                                                 .aiEnabled = true,
                                                 .aiPromptIds = {"a", "b"}});
             // The reload brings the new ids into the snapshot. Without it the comparison would
             // still use the event as it was before.
             runTask(state->loadAdminData());
             state->setLayoutSet(eventStyled);
             settings.eventValueChanged([](AdminEventValues& v) { v.aiPromptIds = {"b", "a"}; });
         },
         {}},
        {"one id less",
         [&] {
             state->setLayoutSet(eventStyled);
             // Only b is left against the stored a and b. AI stays on, so the ids alone are named.
             settings.eventValueChanged([](AdminEventValues& v) { v.aiPromptIds = {"b"}; });
         },
         {"ai_prompt_ids"}},
        {"the prompt text and the single id are not compared",
         [&] {
             state->setLayoutSet(eventStyled);
             settings.aiPrompt().setText(QStringLiteral("a new prompt"));
             settings.eventValueChanged([](AdminEventValues& v) { v.aiPromptId = "x"; });
         },
         {}},
        {"no layout uses AI any more",
         [&] { state->setLayoutSet(design::PrintLayoutSet::defaultSet(u"en")); },
         {"ai_enabled", "ai_prompt_ids"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        row.change();
        EXPECT_EQ(saving.eventUnsavedFields(*state->snapshot()->currentEvent), row.fields);
        EXPECT_EQ(saving.eventHasUnsavedChanges(), !row.fields.isEmpty());
        // The console counts an unsaved layout set as well, so it can have unsaved changes in a
        // row where the event has none.
        EXPECT_EQ(state->hasUnsavedChanges(), !row.fields.isEmpty() || state->layoutSetUnsaved());
        // The pending autosave is dropped and the stored values are loaded again, so that no row
        // writes its edits and each starts from the stored event.
        state->eventAutosaveTimer().reset();
        runTask(state->loadAdminData());
    }

    // "25" is saved as 20 and the field rewritten; then nothing differs.
    settings.autoPrintCopies().setText(QStringLiteral("20"));
    runTask(saving.persistEventDraft());
    ASSERT_EQ(stored().autoPrintCopies, 20);
    settings.autoPrintCopies().setText(QStringLiteral("25"));
    EXPECT_EQ(saving.eventUnsavedFields(stored()), QStringList{"auto_print_copies"});
    EXPECT_TRUE(runTask(saving.persistEventDraft()));
    EXPECT_EQ(stored().autoPrintCopies, 20);
    EXPECT_EQ(settings.autoPrintCopies().text(), QStringLiteral("20"));
    EXPECT_TRUE(saving.eventUnsavedFields(stored()).isEmpty());

    // A cleared name is saved as the default name, which the field then shows, so the guard
    // finds nothing left to save.
    settings.eventName().setText(QStringLiteral("  "));
    // Leaving the area flushes the change, and that flush saves the blank name.
    runTask(state->goToArea(AdminArea::hardware));
    EXPECT_EQ(state->area(), AdminArea::hardware);
    EXPECT_FALSE(stored().name.trimmed().isEmpty());
    EXPECT_EQ(settings.eventName().text(), stored().name);
    EXPECT_TRUE(saving.eventUnsavedFields(stored()).isEmpty());
}

TEST_F(AdminEventSavingTest, SaveAllRefusesInItsOrderAndStoresNothing) {
    const auto editor = [] { return &l10n::lookupEditorLocalizations(u"en"); };
    // The account is part of the row because the missing style is refused only when signed in.
    struct Row {
        const char* name;
        bool signedIn;
        std::function<void(AdminConsoleState&)> change;
        QString status;
    };
    const Row rows[] = {
        {"the guest selection before the PIN", false,
         [](AdminConsoleState& state) {
             // Guest selection over a single layout is not valid. The PIN is also switched on
             // without one, so the expected text proves which test comes first.
             state.setLayoutSet(design::PrintLayoutSet({aiLayout("a", QStringList{"s"})}, "a",
                                                       {.guestSelectionEnabled = true}));
             state.setPinEnabledDraft(true);
         },
         editor()->guestTemplateSelectionRequired()},
        {"the PIN on without a PIN", false,
         [](AdminConsoleState& state) { state.setPinEnabledDraft(true); },
         en().adminStatusPinRequired()},
        {"24/7 without the PIN", false,
         [](AdminConsoleState& state) { state.setUnattendedDraft(true); },
         en().adminStatusUnattendedPinRequired()},
        {"signed in, an AI layout without a style", true,
         [](AdminConsoleState& state) {
             // The layout has no ids of its own, and neither the event's list nor the prompt text
             // offers a style.
             state.setLayoutSet(design::PrintLayoutSet({aiLayout("a")}, "a"));
         },
         en().adminStatusPromptRequired()},
    };
    EXPECT_EQ(en().adminStatusPromptRequired(),
              QStringLiteral("Pick a prompt before you switch the AI edit on."));
    // All rows share this event; each can start from the same stored state because every save
    // before it was refused.
    addEvent(QStringLiteral("Ples"));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FakeSyncScope scope;
        auto state = console(row.signedIn, &scope);
        const std::string layoutBefore = repo_->events().loadCurrentLayoutSet().toJsonString();
        state->eventSettings().eventName().setText(QStringLiteral("Not to be stored"));
        // The name is a real unsaved change, but its autosave is dropped. So the zero writes below
        // are due to the refusal, and a save-all that went through would be seen.
        state->eventAutosaveTimer().reset();
        row.change(*state);
        EXPECT_FALSE(runTask(state->eventSaving().saveSettings()));
        EXPECT_EQ(state->status(), row.status);
        EXPECT_EQ(eventWrites(), 0);
        // The layout set is checked too, because the first and the last row changed it in the
        // console.
        EXPECT_EQ(repo_->events().loadCurrentLayoutSet().toJsonString(), layoutBefore);
        EXPECT_FALSE(repo_->events().loadAdminSnapshot().settings.pinEnabled);
        EXPECT_FALSE(repo_->events().loadAdminSnapshot().settings.unattendedModeEnabled);
        EXPECT_EQ(state->eventSettings().eventName().text(), QStringLiteral("Not to be stored"))
            << "the working values stay";
    }
}

TEST_F(AdminEventSavingTest, SaveAllWritesWhatChangedAndReloads) {
    addLocalEvent(QStringLiteral("Ples"));
    FakeSyncScope scope;
    auto state = console(false, &scope);

    // Nothing changed: no write, but a reload all the same.
    repo_->settings().updateBoothQrPayment(
        payments::BoothQrPayment({.enabled = true, .priceMinor = 7700}));
    EXPECT_TRUE(runTask(state->eventSaving().saveSettings()));
    EXPECT_EQ(state->status(), en().adminStatusSettingsSaved());
    EXPECT_EQ(state->snapshot()->settings.boothQrPayment.priceMinor(), 7700) << "reloaded";
    EXPECT_EQ(eventWrites(), 0);

    // Local mode lets an AI layout without styles through; everything changed is stored.
    const design::PrintLayoutSet set(
        {aiLayout("a", QStringList{}), aiLayout("b", QStringList{"s"})}, "b");
    state->setLayoutSet(set);
    // This is the stored design before the change; the check below asks that the store no longer
    // holds it.
    const std::string screensBefore = state->savedScreenDesignJson().toStdString();
    state->setScreenDesign(design::ScreenDesignConfig::defaults(u"de"));
    ASSERT_TRUE(state->screenDesignUnsaved());
    state->eventSettings().eventName().setText(QStringLiteral("Ples 2027"));
    // 45 is above the bound, so save-all must rewrite it to 30 before it writes.
    state->eventSettings().countdownSeconds().setText(QStringLiteral("45"));
    state->setPinEnabledDraft(true);
    // The pending PIN is what lets both switches through: the PIN needs it, and 24/7 mode needs
    // the PIN.
    state->setPendingPin(QStringLiteral("4321"));
    state->setUnattendedDraft(true);
    EXPECT_TRUE(runTask(state->eventSaving().saveSettings()));
    EXPECT_EQ(state->status(), en().adminStatusSettingsSaved());
    // Name and countdown go into the store with one write of the event.
    EXPECT_EQ(eventWrites(), 1);
    EXPECT_EQ(stored().name, QStringLiteral("Ples 2027"));
    EXPECT_EQ(stored().countdownSeconds, 30);
    EXPECT_EQ(state->eventSettings().countdownSeconds().text(), QStringLiteral("30"));
    EXPECT_EQ(repo_->events().loadCurrentLayoutSet().toJsonString(), set.toJsonString());
    EXPECT_NE(repo_->events().loadAdminSnapshot().screenDesign.toPrettyJson(), screensBefore);
    EXPECT_TRUE(repo_->settings().verifyAdminPin(QStringLiteral("4321")));
    EXPECT_TRUE(repo_->events().loadAdminSnapshot().settings.unattendedModeEnabled);
    EXPECT_FALSE(state->hasUnsavedChanges()) << "the reload took the stored values";
    EXPECT_EQ(scope.syncRequests, 0) << "save-all leaves the push to the next cycle";

    // A running action makes it give up.
    support::PendingCompletion<bool> release;
    // The action waits on the completion and so keeps the console busy. The save-all below is
    // valid, so its false can only come from the action not being started.
    auto blocking = mivo::testing::startTask(state->run([release]() -> QCoro::Task<> {
        QCoro::Task<std::optional<bool>> waiting = release.wait(std::chrono::milliseconds(-1));
        co_await waiting;
    }));
    EXPECT_FALSE(runTask(state->eventSaving().saveSettings()));
    // The blocking action is let go and finished before the console goes out of scope, since it
    // runs in it.
    release.complete(true);
    blocking.finish();
}

TEST_F(AdminEventSavingTest, TheUnsavedDialogsSaveMovesOnOnlyWhenSaveAllSucceeds) {
    addLocalEvent(QStringLiteral("Ples"));
    auto state = console();
    // Switching the PIN on without giving one makes the first save-all fail.
    state->setPinEnabledDraft(true);
    // The operator chooses to save both times, so the different outcomes come from save-all alone.
    prompts_.answers = {UnsavedChoice::save, UnsavedChoice::save};
    runTask(state->goToArea(AdminArea::security));
    EXPECT_EQ(prompts_.asked, 1);
    EXPECT_EQ(state->area(), AdminArea::eventDetail);
    // The refusal stays in the status line, which tells the operator why the area did not change.
    EXPECT_EQ(state->status(), en().adminStatusPinRequired());

    // The draft is still on from before, so the pending PIN is all that was lacking.
    state->setPendingPin(QStringLiteral("2468"));
    runTask(state->goToArea(AdminArea::security));
    EXPECT_EQ(prompts_.asked, 2);
    EXPECT_EQ(state->area(), AdminArea::security);
    EXPECT_EQ(state->status(), en().adminStatusSettingsSaved());
    // The stored switch shows that the dialog's save really wrote and did not merely let the
    // console move on.
    EXPECT_TRUE(repo_->events().loadAdminSnapshot().settings.pinEnabled);
}

} // namespace
} // namespace mivo::admin
