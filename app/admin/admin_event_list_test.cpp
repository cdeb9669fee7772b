// The events area driven like an operator over a real store: opening (the current event, a
// second open while one runs, an event archived behind the console's back), creating through the
// new-event dialog (local and signed in, outside and during the tour) and duplicating through
// its dialog with the date picker. Three screenshots.
#include "app/admin/admin_console_fixture.h"
#include "app/admin/admin_date_picker_dialog.h"
#include "app/admin/admin_duplicate_event_dialog.h"
#include "app/admin/admin_event_list.h"
#include "app/admin/admin_pieces.h"
#include "app/admin/admin_service_screen.h"
#include "app/admin/admin_sync_scope.h"
#include "app/cloud/booth_event_sync_record.h"
#include "app/design/editor_seed_strings.h"
#include "app/shell/booth_keyboard_dialog.h"
#include "app/shell/navigator.h"
#include "app/shell/theme.h"
#include "app/storage/local_booth_repository.h"
#include "app/storage/sql.h"
#include "app/support/http_client.h"
#include "app/support/pending_completion.h"
#include "testing/file_text.h"
#include "testing/screenshots.h"
#include "testing/settle_events.h"
#include "testing/shown_widget.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <nlohmann/json.hpp>

namespace mivo::admin {
namespace {

using testsupport::AdminConsoleFixture;

// Drives the console window with simulated mouse clicks and checks the outcome in three places:
// the console state, the widgets on screen and the rows in the database. A test seeds events
// first, then calls open(), which shows the console in a navigator, and after that finds controls
// by object name and clicks them. The database is read through a separate connection, so a check
// sees what was really written and not what the console remembers. Slow or failing work is staged
// by replacing the console's gallery loader or by passing in a sync scope, and both have to be in
// place before the click that needs them.
constexpr QSize kWindow(1600, 900);

// Holds the navigator, the clock and the inspection connection for one test. The lookup helpers
// return null for a missing control, and click() turns that null into a failure. An ASSERT inside
// a helper leaves only the helper, so the test body itself runs on after it.
class AdminEventListTest : public AdminConsoleFixture {
  protected:
    void SetUp() override {
        // The theme goes on before a widget exists, because the screenshot tests compare pixels
        // with the colours of this theme.
        shell::applyTheme(*qApp);
        // 19 December 2026, noon UTC.
        frames_->set(support::Clock::TimePoint(std::chrono::milliseconds(1797681600000)));
    }

    // The returned console is borrowed: it lives inside navigator_ and is gone once navigator_ is
    // reset or replaced. The scope is passed as a plain pointer, so it has to outlive the console.
    AdminServiceScreen* open(AdminConsoleInputs in, AdminSyncScope* scope = nullptr) {
        auto* console = new AdminServiceScreen(std::move(in), viewEnvironment(frames_, scope));
        navigator_ = std::make_unique<shell::Navigator>(console);
        EXPECT_TRUE(mivo::testing::showExposed(*navigator_, kWindow));
        settle();
        return console;
    }
    static void settle() { mivo::testing::settleEvents(); }
    template <typename T = QWidget>
    T* find(const QString& name) const {
        // Looks only among shown widgets, so null means absent or hidden. The tests rely on this
        // to tell that a dialog has closed or a tile has left the list.
        return mivo::testing::shownChild<T>(*navigator_, name);
    }
    // A control inside the tile of the event.
    template <typename T = QAbstractButton>
    T* inTile(const QString& eventId, const QString& name) const {
        // The tile is found first and the control inside it second, because tiles share the same
        // control names: eventListTileOpen alone would not say which event is meant.
        QWidget* tile = find(QStringLiteral("eventListTile_") + eventId);
        return tile ? tile->findChild<T*>(name) : nullptr;
    }
    void click(QWidget* widget) {
        ASSERT_NE(widget, nullptr);
        // The click lands on the middle of the widget. For a whole tile that is the tile's own
        // surface or whatever child lies there, which is how the tests tap a tile without its
        // button.
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
        settle();
    }
    void tap(const QString& name) { click(find(name)); }
    shell::BoothKeyboardDialog* keyboard() const {
        // Only the topmost dialog counts. With the new-event dialog open and the keyboard closed
        // above it the cast gives null, so a null result means that no keyboard is on top, not
        // that no dialog is open.
        const std::vector<QDialog*> open = navigator_->dialogs();
        return open.empty() ? nullptr : qobject_cast<shell::BoothKeyboardDialog*>(open.back());
    }
    // Taps the field, takes away `erase` characters, types the lower-case letters and confirms.
    void type(const QString& field, const QString& text, int erase = 0) {
        // The tap has to come first, since it is what opens the keyboard. The text is added to
        // what the field already holds, so replacing a text needs an erase count equal to its
        // length.
        tap(field);
        shell::BoothKeyboardDialog* dialog = keyboard();
        ASSERT_NE(dialog, nullptr) << "a tap on " << field.toStdString() << " opens the keyboard";
        for (int i = 0; i < erase; ++i) {
            click(dialog->findChild<QAbstractButton*>(QStringLiteral("boothKeyBackspace")));
        }
        for (const QChar key : text) {
            // Keys are found by their character, with a name of its own for the space: "ples bis"
            // taps four letter keys, boothKeySpace and three more letter keys. A character without
            // such a key fails in click().
            const QString name = key == QLatin1Char(' ') ? QStringLiteral("boothKeySpace")
                                                         : QStringLiteral("boothKey:") + key;
            click(dialog->findChild<QAbstractButton*>(name));
        }
        click(dialog->findChild<QAbstractButton*>(QStringLiteral("boothKeyboardDone")));
        // The keyboard may close some time after Done. Going on earlier could send the next tap to
        // a dialog that is still covered.
        ASSERT_TRUE(QTest::qWaitFor([&] { return keyboard() == nullptr; }, 5000));
        settle();
    }
    QString fieldText(const QString& name) const {
        auto* field = find<QLineEdit>(name);
        // The placeholder keeps a missing field apart from one that is there but empty.
        return field ? field->text() : QStringLiteral("<none>");
    }
    // Gives the id of the first row with this name, or an empty string without one, so it is
    // called after addEvent and works best with names that occur once in the test.
    QString eventId(const QString& name) {
        return storage::sql::firstText(db_, "select id from events where name = ?", name)
            .value_or(QString());
    }
    // Reads the current event from the database, which lets a test compare the stored choice with
    // the one in the state's snapshot.
    QString currentId() {
        return storage::sql::firstText(db_, "select id from events where is_current = 1")
            .value_or(QString());
    }
    // From now on the console's gallery read waits for the gate, which holds an open halfway.
    void holdOpensAt(AdminConsoleState& state, support::PendingCompletion<bool> gate) {
        // The lambda outlives this call, so it takes the repository as a plain pointer and the
        // gate by value. The copy shares its completion with the caller's gate, which is why
        // complete() in the test wakes this wait. While a load is suspended the loader must not be
        // replaced, as the coroutine reads its captures from the stored closure.
        storage::LocalBoothRepository* repo = repo_.get();
        state.parts().loadGalleryPhotos =
            [gate, repo]() -> QCoro::Task<std::vector<storage::GalleryPhotoRecord>> {
            // The awaited value is not looked at: the gate only decides when the real gallery read
            // goes ahead, not whether it does.
            QCoro::Task<std::optional<bool>> waiting = gate.wait(std::chrono::milliseconds(-1));
            co_await waiting;
            co_return repo->galleries().loadCurrentEventGalleryPhotos();
        };
    }

    // Declared before navigator_ and therefore destroyed after it. The console is given this clock
    // through its view environment.
    std::shared_ptr<support::ManualClock> frames_ = std::make_shared<support::ManualClock>();
    std::unique_ptr<shell::Navigator> navigator_;
    // Opened from the fixture's store, which as a base class member exists before this initializer
    // runs.
    SQLite::Database db_ = store_.inspect();
};

TEST_F(AdminEventListTest, OpeningTheCurrentEventSwitchesAtOnceWithoutAReload) {
    addEvent(QStringLiteral("Ples"));
    AdminServiceScreen* console = open(inputs());
    AdminConsoleState& state = console->state();
    ASSERT_EQ(state.status(), en().adminStatusAdminLoaded());
    // Loading and status are recorded at every changed signal, because a reload or an opening
    // message that comes and goes within the click would leave no trace afterwards.
    bool reloaded = false;
    std::vector<QString> statuses;
    QObject::connect(&state, &AdminConsoleState::changed, [&] {
        reloaded = reloaded || state.loading();
        statuses.push_back(state.status());
    });
    const QString ples = eventId(QStringLiteral("Ples"));
    EXPECT_EQ(inTile(ples, QStringLiteral("eventListTileOpen"))->text(), en().hwEventOpened());

    // The click goes to the tile, not to its button, so this also covers the tile as a way to open
    // an event.
    click(find(QStringLiteral("eventListTile_") + ples));

    EXPECT_EQ(state.area(), AdminArea::eventDetail);
    EXPECT_FALSE(reloaded);
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), en().adminStatusOpeningEvent()), 0);
    EXPECT_EQ(state.status(), en().adminStatusAdminLoaded());
}

// One open at a time: the tile of the event being opened spins and cannot be tapped, a second
// open meanwhile changes nothing; the open ends on the event's detail.
TEST_F(AdminEventListTest, ASecondOpenWhileOneRunsIsIgnored) {
    // The event added last is the current one, so Ples and Svatba are both events that need a real
    // switch.
    addEvent(QStringLiteral("Ples"));
    addEvent(QStringLiteral("Svatba"));
    addEvent(QStringLiteral("Firemni vecirek"));
    AdminServiceScreen* console = open(inputs());
    AdminConsoleState& state = console->state();
    support::PendingCompletion<bool> gate;
    // The gate is set after the first load has finished; set earlier, it would concern that load
    // too. From here an open stops at its gallery read with openingEventId still set.
    holdOpensAt(state, gate);
    const QString ples = eventId(QStringLiteral("Ples"));
    const QString svatba = eventId(QStringLiteral("Svatba"));

    click(inTile(ples, QStringLiteral("eventListTileOpen")));
    ASSERT_EQ(state.openingEventId(), ples);
    EXPECT_EQ(state.status(), en().adminStatusOpeningEvent());
    // Looked up again after the click, since the grid is rebuilt when what it shows changes and a
    // button found earlier may be gone.
    QAbstractButton* spinning = inTile(ples, QStringLiteral("eventListTileOpen"));
    EXPECT_FALSE(spinning->isEnabled());
    EXPECT_TRUE(spinning->text().isEmpty());
    // Searched by type alone: a default-constructed name makes findChild accept any object name.
    EXPECT_NE(inTile<AdminSpinner>(ples, QString()), nullptr);
    // Two ways to start another open are tried, the opening tile itself and the button of a
    // different event. Neither may change the id being opened or leave the list.
    click(find(QStringLiteral("eventListTile_") + ples));
    click(inTile(svatba, QStringLiteral("eventListTileOpen")));
    EXPECT_EQ(state.openingEventId(), ples);
    EXPECT_EQ(state.area(), AdminArea::events);

    gate.complete(true);
    // Completing the gate only lets the coroutine continue, so the test waits for the id to be
    // cleared before it reads the results. Database and snapshot are both checked, because they
    // could disagree.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !state.openingEventId(); }, 5000));
    settle();
    EXPECT_EQ(currentId(), ples);
    EXPECT_EQ(state.snapshot()->currentEvent->id, ples);
    EXPECT_EQ(state.area(), AdminArea::eventDetail);
    EXPECT_EQ(state.status(), en().adminStatusEventOpened());
}

// An event archived through another connection to the same database between listing and
// opening: the previous event stays current, the console says so and stays on the list, which
// no longer offers it.
TEST_F(AdminEventListTest, AnEventArchivedElsewhereIsNotOpened) {
    addEvent(QStringLiteral("Ples"));
    addEvent(QStringLiteral("Svatba"));
    AdminServiceScreen* console = open(inputs());
    AdminConsoleState& state = console->state();
    const QString ples = eventId(QStringLiteral("Ples"));
    const QString svatba = eventId(QStringLiteral("Svatba"));
    // Archived after the console has loaded, so its list still offers Ples and the open has to
    // find out from the store.
    std::unique_ptr<storage::LocalBoothRepository> elsewhere = store_.open();
    elsewhere->events().archiveEventLocally(ples, QStringLiteral("2026-12-19T11:00:00.000Z"),
                                            QString());

    click(inTile(ples, QStringLiteral("eventListTileOpen")));

    EXPECT_EQ(state.status(), en().svcSourceEventMissing());
    EXPECT_EQ(state.area(), AdminArea::events);
    // Database and snapshot must both still name Svatba, which shows that the failed open did not
    // switch the event halfway.
    EXPECT_EQ(currentId(), svatba);
    EXPECT_EQ(state.snapshot()->currentEvent->id, svatba);
    EXPECT_FALSE(state.openingEventId());
    EXPECT_EQ(find(QStringLiteral("eventListTile_") + ples), nullptr);
    EXPECT_NE(find(QStringLiteral("eventListTile_") + svatba), nullptr);
}

// A load that fails during the open with an odd text of its own: reported with the event's id,
// the console's words for it in the status line (never the text), the list still shown and
// ready for the next open.
TEST_F(AdminEventListTest, AFailedOpenIsReportedAndEndsTheOpening) {
    // Turned on before the console opens, as the last checks read the report that arrives at the
    // cloud double.
    reportErrorsToDevcloud();
    addEvent(QStringLiteral("Ples"));
    addEvent(QStringLiteral("Svatba"));
    AdminServiceScreen* console = open(inputs());
    AdminConsoleState& state = console->state();
    state.parts().loadGalleryPhotos =
        []() -> QCoro::Task<std::vector<storage::GalleryPhotoRecord>> {
        // The co_return below is never reached, but it makes the lambda a coroutine, so the
        // exception travels in the task and surfaces where the load is awaited, not where it is
        // called. The hex escape ends at the angle bracket, which is not a hex digit.
        throw std::runtime_error("\x01<b>odd</b> /home/booth/gallery: unreadable");
        co_return {};
    };
    const QString ples = eventId(QStringLiteral("Ples"));

    click(inTile(ples, QStringLiteral("eventListTileOpen")));

    EXPECT_EQ(state.status(), en().adminStatusOpenEventFailed());
    // The snack bar helper puts "error: " before a failure and returns a success text bare, so
    // this comparison covers the tone as well as the words.
    EXPECT_EQ(snackBarShown(*navigator_),
              QStringLiteral("error: ") + en().adminStatusOpenEventFailed())
        << "shown over the list, as a failure";
    EXPECT_EQ(state.area(), AdminArea::events);
    EXPECT_FALSE(state.openingEventId());
    const auto errors = handledErrors();
    // Exactly one, so a failure that was reported at two levels would be noticed.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("operation=admin.open_event"), std::string::npos) << errors[0];
    EXPECT_TRUE(inTile(ples, QStringLiteral("eventListTileOpen"))->isEnabled());
    // The report reaches the cloud double later than the status line changes, hence a wait of its
    // own with a longer limit.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !cloud_.errorReports().empty(); }, 20000));
    const std::string report = cloud_.errorReports()[0].dump();
    // dump() writes compact JSON without a space after the colon, and the searched text has to
    // match that form.
    EXPECT_NE(report.find("\"event_id\":\"" + ples.toStdString() + "\""), std::string::npos)
        << report;
}

// Created in local mode with a blank name: the store names it, and it carries the booth's
// defaults with QR sharing off.
TEST_F(AdminEventListTest, CreatingWithABlankNameInLocalModeGivesTheDefaults) {
    // Without a current event the new one takes the booth's language.
    repo_->settings().setAppSetting("booth_language", "en");
    // No event has been added, so the console starts on the empty view.
    AdminServiceScreen* console = open(inputs());
    AdminConsoleState& state = console->state();
    EXPECT_NE(find(QStringLiteral("adminEventList")), nullptr);
    ASSERT_NE(find<QLabel>(QStringLiteral("emptyAdminStateText")), nullptr);
    EXPECT_EQ(find<QLabel>(QStringLiteral("emptyAdminStateText"))->text(),
              en().adminNoEventsText());
    tap(QStringLiteral("newEventButton"));
    ASSERT_NE(find(QStringLiteral("adminNewEventDialog")), nullptr);
    // Outside the tour Create is enabled without a name; the tour test below expects the opposite.
    EXPECT_TRUE(find(QStringLiteral("adminNewEventCreate"))->isEnabled());

    tap(QStringLiteral("adminNewEventCreate"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return state.area() == AdminArea::eventDetail; }, 5000));

    EXPECT_EQ(state.status(), en().adminStatusEventCreated());
    EXPECT_EQ(snackBarShown(*navigator_), en().adminStatusEventCreated());
    // Read back through the repository, so the values below are the stored ones and not those the
    // dialog sent.
    const storage::BoothEventConfig event =
        repo_->events().loadAdminSnapshot().currentEvent.value();
    EXPECT_EQ(event.name, design::EditorSeedStrings::forLanguage(u"en").newEventName);
    EXPECT_EQ(event.language, QStringLiteral("en"));
    EXPECT_TRUE(event.printEnabled);
    EXPECT_FALSE(event.autoPrintEnabled);
    EXPECT_EQ(event.autoPrintCopies, 1);
    EXPECT_TRUE(event.manualPrintEnabled);
    EXPECT_EQ(event.manualPrintDefaultCopies, 1);
    EXPECT_EQ(event.manualPrintMaxCopies, 5);
    EXPECT_FALSE(event.guestCountdownEnabled);
    EXPECT_EQ(event.countdownSeconds, 3);
    EXPECT_EQ(event.sharingInactivitySeconds, 45);
    EXPECT_FALSE(event.emailEnabled);
    // The one value here that depends on the sign-in: the signed-in test below expects it to be
    // true.
    EXPECT_FALSE(event.qrEnabled);
    EXPECT_FALSE(event.bwEnabled);
    EXPECT_FALSE(event.aiEnabled);
    EXPECT_TRUE(event.aiPrompt.isEmpty());
    EXPECT_TRUE(event.aiPromptId.isEmpty());
}

// Creating an event, an action of the console, that fails with an odd text of its own: the
// operator reads the console's words for its kind over the list, never the text.
TEST_F(AdminEventListTest, AFailedCreateShowsItsMappedText) {
    using Row = testsupport::FailureRow;
    const char odd[] = "\x01<b>odd</b> /home/booth/gallery token=abc";
    // Both rows throw the same text with a different type, so only the type can explain the
    // different words. The lambdas refer to odd, which lives as long as the rows do.
    const Row rows[] = {
        {"no connection", [&] { throw support::HttpClientError(odd); },
         en().adminStatusActionOffline()},
        {"anything else", [&] { throw std::runtime_error(odd); }, en().adminStatusActionFailed()},
    };
    AdminServiceScreen* console = open(inputs());
    AdminConsoleState& state = console->state();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Copied so that the loader, which stays in the console after this pass, does not refer to
        // the loop's row.
        const std::function<void()> fail = row.fail;
        // The new event's load reads its gallery, which fails.
        state.parts().loadGalleryPhotos =
            [fail]() -> QCoro::Task<std::vector<storage::GalleryPhotoRecord>> {
            fail();
            co_return {};
        };
        tap(QStringLiteral("newEventButton"));
        tap(QStringLiteral("adminNewEventCreate"));
        // A failed create stays on the events area, so the end of the action is awaited through
        // busy() and not through a change of area.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !state.busy(); }, 5000));
        EXPECT_EQ(state.status(), row.shown);
        EXPECT_FALSE(state.status().contains(QStringLiteral("odd")));
        EXPECT_EQ(snackBarShown(*navigator_), QStringLiteral("error: ") + row.shown);
        const auto errors = handledErrors();
        // Both rows share one console and one error list, so the newest entry is the one to look
        // at.
        ASSERT_FALSE(errors.empty());
        EXPECT_NE(errors.back().find("operation=admin.action"), std::string::npos) << errors.back();
    }
}

// Signed in to devcloud, with a typed name: QR sharing starts on.
TEST_F(AdminEventListTest, CreatingSignedInTurnsQrSharingOn) {
    AdminServiceScreen* console = open(inputs(AdminInitialView::events, {}, signedIn()));
    AdminConsoleState& state = console->state();
    tap(QStringLiteral("newEventButton"));
    type(QStringLiteral("adminNewEventName"), QStringLiteral("gala"));
    EXPECT_EQ(fieldText(QStringLiteral("adminNewEventName")), QStringLiteral("gala"));
    tap(QStringLiteral("adminNewEventCreate"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return state.area() == AdminArea::eventDetail; }, 5000));

    const storage::BoothEventConfig event =
        repo_->events().loadAdminSnapshot().currentEvent.value();
    EXPECT_EQ(event.name, QStringLiteral("gala"));
    EXPECT_TRUE(event.qrEnabled);
}

// The sync scope of a cloud that takes every event push at once (the store marks the events
// synced, as a cycle does after the cloud's 200), or that cannot be reached; its cycle's result
// comes only later, when the whole cycle ends.
class PushingSyncScope final : public AdminSyncScope {
  public:
    explicit PushingSyncScope(storage::LocalBoothRepository& repo) : repo_(repo) {}
    // Nothing here suspends, so the marks are in the store by the time the call returns. A request
    // is counted before reachability is looked at, so a failed attempt counts too.
    QCoro::Task<> syncNow() override {
        ++requests;
        if (reachable) {
            for (const cloud::BoothEventSyncRecord& record : repo_.events().listEventsForSync()) {
                // Only events with unsent changes are marked, each with the update time read from
                // its own record.
                if (record.syncDirty) {
                    repo_.events().markEventSynced(record.event.id, record.updatedAt);
                }
            }
        }
        co_return;
    }
    // No cycle result is ever offered, so a console that shows the event as synced can only know
    // it from the marks in the store.
    std::shared_ptr<const cloud::EventSyncResult> lastResult() const override { return nullptr; }
    void setPromptFastSync(bool) override {}

    bool reachable = true;
    int requests = 0;

  private:
    // Borrowed from the fixture, which outlives the scope.
    storage::LocalBoothRepository& repo_;
};

TEST_F(AdminEventListTest, TheSyncBannerTellsWhetherTheNewEventReachedTheCloud) {
    // Each pass builds a new console over the same store. The first pass leaves its event there
    // already synced, so it adds nothing pending to the second.
    for (const bool reachable : {true, false}) {
        SCOPED_TRACE(reachable ? "the cloud answers at once" : "the cloud is out of reach");
        PushingSyncScope scope(*repo_);
        scope.reachable = reachable;
        AdminServiceScreen* console =
            open(inputs(AdminInitialView::events, {}, signedIn()), &scope);
        AdminConsoleState& state = console->state();
        tap(QStringLiteral("newEventButton"));
        type(QStringLiteral("adminNewEventName"), QStringLiteral("gala"));
        tap(QStringLiteral("adminNewEventCreate"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return state.area() == AdminArea::eventDetail; }, 5000));
        settle();
        // A lower bound, because further requests would not be wrong; what matters is that
        // creating the event asked for a push.
        EXPECT_GE(scope.requests, 1) << "the new event is pushed at once";
        QLabel* pending = find<QLabel>(QStringLiteral("adminCloudSyncPendingText"));
        if (reachable) {
            EXPECT_FALSE(state.cloudSyncPending());
            // The message is evaluated only when the comparison fails, so the null pointer of the
            // passing case is not dereferenced.
            EXPECT_EQ(pending, nullptr) << pending->text().toStdString();
            EXPECT_EQ(state.status(), en().adminStatusEventCreated());
        } else {
            EXPECT_TRUE(state.cloudSyncPending());
            ASSERT_NE(pending, nullptr);
            EXPECT_EQ(pending->text(), en().adminStatusSavedLocallySyncPending());
            // The cloud answers a moment later: the banner goes with the next look at the store.
            scope.reachable = true;
            // The push has to come before the timer: the look at the store that the timer triggers
            // must already find the event marked. Firing the timer by hand spares the test a real
            // wait.
            QCoro::Task<> pushing = scope.syncNow();
            timers_->fire(std::chrono::milliseconds(500));
            settle();
            EXPECT_FALSE(state.cloudSyncPending());
            EXPECT_EQ(find<QLabel>(QStringLiteral("adminCloudSyncPendingText")), nullptr);
        }
        // The console holds a pointer to scope, which ends with this pass, so the console has to
        // go first.
        navigator_.reset();
        settle();
    }
}

// During the tour Create waits for a name; Cancel creates nothing.
TEST_F(AdminEventListTest, DuringTheTourCreateNeedsAName) {
    AdminServiceScreen* console = open(inputs());
    AdminConsoleState& state = console->state();
    // Started after the console is open, so the dialog's rule follows a tour that begins while the
    // console is running.
    tour_.start({tutorial::TutorialChapter::events});
    ASSERT_TRUE(tour_.active());
    settle();
    tap(QStringLiteral("newEventButton"));
    ASSERT_NE(find(QStringLiteral("adminNewEventDialog")), nullptr);
    EXPECT_FALSE(find(QStringLiteral("adminNewEventCreate"))->isEnabled());
    // The field takes no keys directly; its text comes from the booth keyboard that a tap opens.
    EXPECT_TRUE(find(QStringLiteral("adminNewEventName"))->property("readOnly").toBool());

    type(QStringLiteral("adminNewEventName"), QStringLiteral(" "));
    EXPECT_FALSE(find(QStringLiteral("adminNewEventCreate"))->isEnabled()) << "blank is empty";
    // The one erased character is the space typed above, which leaves exactly "ples".
    type(QStringLiteral("adminNewEventName"), QStringLiteral("ples"), 1);
    EXPECT_TRUE(find(QStringLiteral("adminNewEventCreate"))->isEnabled());
    tour_.stop();
    settle();
    // The dialog holds a valid name at this point, so it is Cancel, not a missing name, that keeps
    // the store empty.
    tap(QStringLiteral("adminNewEventCancel"));
    EXPECT_EQ(find(QStringLiteral("adminNewEventDialog")), nullptr);
    EXPECT_FALSE(repo_->events().loadAdminSnapshot().currentEvent.has_value());
    EXPECT_EQ(state.area(), AdminArea::events);
}

// The year is padded to four digits: 987 becomes 0987, and March 7 becomes 03-07.
TEST_F(AdminEventListTest, TheDateIsStoredInItsInputForm) {
    EXPECT_EQ(dateInputValue(QDate(2026, 3, 7)), QStringLiteral("2026-03-07"));
    EXPECT_EQ(dateInputValue(QDate(987, 12, 31)), QStringLiteral("0987-12-31"));
}

// The duplicate dialog: the defaults, a blank name that keeps the dialog open, the date that
// only the picker changes, and the copy in the store with its own copy of the files.
TEST_F(AdminEventListTest, DuplicatingCopiesTheEventWithItsFiles) {
    addEvent(QStringLiteral("Ples"));
    const QString ples = eventId(QStringLiteral("Ples"));
    // Under the booth's own pictures folder, where the console leaves an event's files.
    const std::filesystem::path picture = repo_->eventsRoot() / "ples" / "assets" / "backdrop.png";
    std::filesystem::create_directories(picture.parent_path());
    mivo::testing::writeFileText(picture, "backdrop-png");
    // Written before the console opens, so its first load already sees these values. The design
    // refers to the picture by its full path, which the copy must later replace with a path of its
    // own.
    storage::sql::run(db_,
                      "update events set event_location = 'Brno', client_email = "
                      "'klient@example.com', screen_design_json = ? where id = ?",
                      QStringLiteral(R"({"start":{"backgroundPath":"%1"}})")
                          .arg(QString::fromStdString(picture.string())),
                      ples);
    AdminServiceScreen* console = open(inputs());
    AdminConsoleState& state = console->state();

    click(inTile(ples, QStringLiteral("eventListTileDuplicate")));
    ASSERT_NE(find(QStringLiteral("adminDuplicateEventDialog")), nullptr);
    EXPECT_EQ(find(QStringLiteral("adminDuplicateEventDialog"))->width(), 560);
    // The suggested name has 11 characters, four for Ples, three for the dash with its spaces and
    // four for copy; the erase count further down depends on this.
    EXPECT_EQ(fieldText(QStringLiteral("adminDuplicateName")), QStringLiteral("Ples – copy"));
    EXPECT_EQ(fieldText(QStringLiteral("adminDuplicateDate")), QStringLiteral("2026-12-19"));
    EXPECT_EQ(fieldText(QStringLiteral("adminDuplicateLocation")), QStringLiteral("Brno"));
    EXPECT_EQ(fieldText(QStringLiteral("adminDuplicateEmail")),
              QStringLiteral("klient@example.com"));
    EXPECT_EQ(find<QComboBox>(QStringLiteral("adminDuplicateStatus"))->currentData(),
              QStringLiteral("active"));

    // The location and the e-mail open the booth keyboard on their text.
    for (const auto& [field, title] :
         {std::pair{QStringLiteral("adminDuplicateLocation"), en().adminEventLocationLabel()},
          std::pair{QStringLiteral("adminDuplicateEmail"), en().adminClientEmailLabel()}}) {
        tap(field);
        shell::BoothKeyboardDialog* dialog = keyboard();
        ASSERT_NE(dialog, nullptr) << field.toStdString();
        EXPECT_EQ(dialog->state().config().title, title);
        // The keyboard starts from the field's text, and Cancel below closes it without a change,
        // as the stored location and e-mail confirm at the end.
        EXPECT_EQ(dialog->state().config().initialText, fieldText(field));
        click(dialog->findChild<QAbstractButton*>(QStringLiteral("boothKeyboardCancel")));
        ASSERT_TRUE(QTest::qWaitFor([&] { return keyboard() == nullptr; }, 5000));
    }
    // Typing on the date field does nothing; a tap opens the picker over the event dates.
    QTest::keyClicks(find(QStringLiteral("adminDuplicateDate")), QStringLiteral("1999"));
    EXPECT_EQ(fieldText(QStringLiteral("adminDuplicateDate")), QStringLiteral("2026-12-19"));
    tap(QStringLiteral("adminDuplicateDate"));
    auto* calendar = find<QCalendarWidget>(QStringLiteral("adminDatePickerCalendar"));
    ASSERT_NE(calendar, nullptr);
    EXPECT_EQ(calendar->minimumDate(), QDate(2000, 1, 1));
    EXPECT_EQ(calendar->maximumDate(), QDate(2100, 1, 1));
    EXPECT_EQ(calendar->selectedDate(), QDate(2026, 12, 19));
    mivo::testing::grabScreenshot(*navigator_, kWindow, QStringLiteral("admin"),
                                  QStringLiteral("duplicate-date-picker"));
    // Choosing a day moves only the calendar; Done is what carries it to the field. The screenshot
    // above was taken earlier and therefore shows the original day.
    calendar->setSelectedDate(QDate(2027, 2, 5));
    tap(QStringLiteral("adminDatePickerDone"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return fieldText(QStringLiteral("adminDuplicateDate")) == "2027-02-05"; }, 5000));

    // A blank name: Duplicate stays.
    type(QStringLiteral("adminDuplicateName"), QStringLiteral("  "), 11);
    tap(QStringLiteral("adminDuplicateConfirm"));
    ASSERT_NE(find(QStringLiteral("adminDuplicateEventDialog")), nullptr);
    // The two spaces go first. The space at the end is typed on purpose: the stored name below
    // comes without it.
    type(QStringLiteral("adminDuplicateName"), QStringLiteral("ples bis "), 2);
    auto* status = find<QComboBox>(QStringLiteral("adminDuplicateStatus"));
    // Index 1 is the planned status, as the stored value below shows.
    status->setCurrentIndex(1);
    tap(QStringLiteral("adminDuplicateConfirm"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return state.area() == AdminArea::eventDetail; }, 5000));

    EXPECT_EQ(state.status(), en().adminStatusEventDuplicated());
    // The copy becomes the current event, which gives its id without a search by name.
    const QString copy = currentId();
    ASSERT_NE(copy, ples);
    // A column name cannot be bound as a parameter, so it is joined into the statement, and the
    // callers pass only literals. The string is kept in a variable because c_str() must stay valid
    // during the query.
    const auto column = [&](const char* name) {
        const std::string text = std::string("select ") + name + " from events where id = ?";
        return storage::sql::firstText(db_, text.c_str(), copy).value_or(QString());
    };
    EXPECT_EQ(column("name"), QStringLiteral("ples bis"));
    EXPECT_EQ(column("event_date"), QStringLiteral("2027-02-05"));
    EXPECT_EQ(column("event_location"), QStringLiteral("Brno"));
    EXPECT_EQ(column("client_email"), QStringLiteral("klient@example.com"));
    EXPECT_EQ(column("status"), QStringLiteral("planned"));
    const std::string background = nlohmann::json::parse(
        column("screen_design_json").toStdString())["start"]["backgroundPath"];
    // A different path with the same content proves that the file was copied, not shared with the
    // source.
    EXPECT_NE(background, picture.string());
    EXPECT_EQ(mivo::testing::readFileText(background), "backdrop-png");
}

// The source deleted through another connection while the dialog is open: the store's text.
TEST_F(AdminEventListTest, DuplicatingAnEventDeletedMeanwhileSaysItIsGone) {
    addEvent(QStringLiteral("Ples"));
    addEvent(QStringLiteral("Svatba"));
    const QString ples = eventId(QStringLiteral("Ples"));
    AdminServiceScreen* console = open(inputs());
    AdminConsoleState& state = console->state();
    click(inTile(ples, QStringLiteral("eventListTileDuplicate")));
    ASSERT_NE(find(QStringLiteral("adminDuplicateEventDialog")), nullptr);
    // Deleted only after the dialog is open, so the dialog still holds the id of a row that no
    // longer exists when Duplicate is confirmed.
    SQLite::Database elsewhere = store_.inspect();
    storage::sql::run(elsewhere, "delete from events where id = ?", ples);

    tap(QStringLiteral("adminDuplicateConfirm"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !state.busy(); }, 5000));

    EXPECT_EQ(state.status(), en().svcSourceEventMissing());
    EXPECT_EQ(snackBarShown(*navigator_), QStringLiteral("error: ") + en().svcSourceEventMissing());
    EXPECT_EQ(state.area(), AdminArea::events);
    // The failed copy must not touch the current event, which is Svatba as the one added last.
    EXPECT_EQ(currentId(), eventId(QStringLiteral("Svatba")));
}

// The store refuses the new event: the operator reads it over the list, which stays.
TEST_F(AdminEventListTest, ACreateTheStoreRefusesIsShownOverTheList) {
    AdminServiceScreen* console = open(inputs());
    AdminConsoleState& state = console->state();
    {
        // The trigger is part of the database's schema, so it also stops inserts made through the
        // repository's connection. The block closes this connection before the create starts.
        SQLite::Database db = store_.inspect();
        storage::sql::run(db, "create trigger refuse before insert on events begin "
                              "select raise(abort, 'disk refused'); end");
    }
    tap(QStringLiteral("newEventButton"));
    tap(QStringLiteral("adminNewEventCreate"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !state.busy(); }, 5000));
    settle();
    EXPECT_EQ(state.area(), AdminArea::events);
    // Only a text that is not empty is required here, while the snack bar below has to show
    // exactly that text.
    ASSERT_FALSE(state.status().isEmpty());
    EXPECT_EQ(state.statusTone(), AdminStatusTone::error);
    EXPECT_EQ(snackBarShown(*navigator_), QStringLiteral("error: ") + state.status());
}

// The setting differs from the English texts the other tests use, so the result can only come from
// the stored booth language.
TEST_F(AdminEventListTest, WithoutACurrentEventTheLanguageIsTheBooths) {
    repo_->settings().setAppSetting("booth_language", "de");
    AdminServiceScreen* console = open(inputs());
    EXPECT_FALSE(console->state().snapshot()->currentEvent.has_value());
    EXPECT_EQ(console->state().language(), QStringLiteral("de"));
}

TEST_F(AdminEventListTest, TheGridHasTwoColumnsFrom980Pixels) {
    addEvent(QStringLiteral("Ples"));
    addEvent(QStringLiteral("Svatba"));
    AdminServiceScreen* console = open(inputs());
    // A second list over the same state, without a parent, so its width can be set freely. As a
    // local it is destroyed before the console whose state it refers to.
    AdminEventList list(console->state());
    for (const auto& [width, columns] : {std::pair{979, 1}, std::pair{980, 2}}) {
        // The second pass resizes a list that is already on screen by one pixel, from 979 to 980,
        // so the change of columns comes from the resize itself. Grid and tiles are looked up
        // again in each pass because the rebuild replaces them.
        list.resize(width, 600);
        list.show();
        settle();
        auto* grid = list.findChild<QWidget*>(QStringLiteral("adminEventGrid"));
        ASSERT_NE(grid, nullptr);
        EXPECT_EQ(grid->property("columns").toInt(), columns) << width;
        const QWidget* first = list.findChild<QWidget*>(QStringLiteral("eventListTile_") +
                                                        eventId(QStringLiteral("Ples")));
        const QWidget* second = list.findChild<QWidget*>(QStringLiteral("eventListTile_") +
                                                         eventId(QStringLiteral("Svatba")));
        // Two tiles share a row only with two columns, whichever of them comes first, so the check
        // does not depend on the order of the events.
        EXPECT_EQ(first->y() == second->y(), columns == 2) << width;
    }
}

// Three events, the current one highlighted, another one opening with its spinner.
TEST_F(AdminEventListTest, ScreenshotOfTheEventList) {
    addEvent(QStringLiteral("Ples"));
    addEvent(QStringLiteral("Svatba Novákových"));
    addEvent(QStringLiteral("Firemní večírek"));
    AdminServiceScreen* console = open(inputs());
    support::PendingCompletion<bool> gate;
    // Set before the click, so the open is still running when the picture is taken and the spinner
    // is in it.
    holdOpensAt(console->state(), gate);
    const QString ples = eventId(QStringLiteral("Ples"));
    click(inTile(ples, QStringLiteral("eventListTileOpen")));
    const QImage image = mivo::testing::grabScreenshot(
        *navigator_, kWindow, QStringLiteral("admin"), QStringLiteral("event-list"));
    const QWidget* current =
        find(QStringLiteral("eventListTile_") + eventId(QStringLiteral("Firemní večírek")));
    ASSERT_NE(current, nullptr);
    // A point 8 pixels from the left edge at half height, chosen to hit the tile's background. The
    // comparison allows a difference of 12.
    const QPoint inside = current->mapTo(navigator_.get(), QPoint(8, current->height() / 2));
    EXPECT_TRUE(mivo::testing::sameColour(mivo::testing::colourAt(image, inside),
                                          shell::themeColors().primaryContainer, 12));
    EXPECT_EQ(find(QStringLiteral("adminEventGrid"))->property("columns").toInt(), 2);
    // The held open is allowed to finish before the test ends, so no coroutine is left waiting
    // while the console is destroyed.
    gate.complete(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !console->state().openingEventId(); }, 5000));
}

TEST_F(AdminEventListTest, ScreenshotOfTheNewEventDialog) {
    addEvent(QStringLiteral("Ples"));
    open(inputs());
    tap(QStringLiteral("newEventButton"));
    type(QStringLiteral("adminNewEventName"), QStringLiteral("zimni ples"));
    const QImage image = mivo::testing::grabScreenshot(
        *navigator_, kWindow, QStringLiteral("admin"), QStringLiteral("new-event-dialog"));
    const QWidget* create = find(QStringLiteral("adminNewEventCreate"));
    ASSERT_NE(create, nullptr);
    // Ten pixels in from the left edge, to read the button's fill and not its label.
    const QPoint inside = create->mapTo(navigator_.get(), QPoint(10, create->height() / 2));
    EXPECT_TRUE(mivo::testing::sameColour(mivo::testing::colourAt(image, inside),
                                          shell::themeColors().primary, 12));
    // Closes the dialog without creating the event, so the test ends with no dialog open.
    tap(QStringLiteral("adminNewEventCancel"));
}

TEST_F(AdminEventListTest, ScreenshotOfTheDuplicateDialog) {
    addEvent(QStringLiteral("Ples"));
    const QString ples = eventId(QStringLiteral("Ples"));
    // Longer values with accented letters than in the duplicating test, written before the console
    // loads the event, so the picture shows the fields filled.
    storage::sql::run(db_,
                      "update events set event_location = 'Brno, Besední dům', client_email = "
                      "'klient@example.com' where id = ?",
                      ples);
    AdminServiceScreen* console = open(inputs());
    static_cast<void>(console);
    click(inTile(ples, QStringLiteral("eventListTileDuplicate")));
    const QImage image = mivo::testing::grabScreenshot(
        *navigator_, kWindow, QStringLiteral("admin"), QStringLiteral("duplicate-event-dialog"));
    const QWidget* dialog = find(QStringLiteral("adminDuplicateEventDialog"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->width(), 560);
    const QWidget* confirm = find(QStringLiteral("adminDuplicateConfirm"));
    // The same kind of point as for the Create button: near the left edge at half height, where
    // the primary fill is expected.
    const QPoint inside = confirm->mapTo(navigator_.get(), QPoint(10, confirm->height() / 2));
    EXPECT_TRUE(mivo::testing::sameColour(mivo::testing::colourAt(image, inside),
                                          shell::themeColors().primary, 12));
    tap(QStringLiteral("adminDuplicateCancel"));
}

} // namespace
} // namespace mivo::admin
