// The event's default settings form over a real store: the number fields' bounds and their
// rewrite before a save, the AI values derived from the layouts, local mode, printing off, the
// GDPR switch saved at once, the booth keyboard on the fields and the language picker, each
// driven through the console's view like an operator. Two screenshots of the form.
#include "app/admin/admin_console_fixture.h"
#include "app/admin/admin_event_form.h"
#include "app/admin/admin_event_settings.h"
#include "app/admin/admin_scroll_place.h"
#include "app/admin/admin_segmented_control.h"
#include "app/admin/admin_service_screen.h"
#include "app/design/named_print_layout.h"
#include "app/l10n/app_localizations.h"
#include "app/shell/booth_keyboard_dialog.h"
#include "app/shell/navigator.h"
#include "app/shell/theme.h"
#include "app/storage/local_booth_repository.h"
#include "app/storage/sql.h"
#include "platform/known_folders.h"
#include "testing/data_home_folders.h"
#include "testing/screenshots.h"
#include "testing/settle_events.h"
#include "testing/shown_widget.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <algorithm>

namespace mivo::admin {
namespace {

using testsupport::AdminConsoleFixture;
using testsupport::FakeSyncScope;

// Wide enough for the five number fields to stand in one row.
constexpr QSize kWindow(1600, 900);

// Each test adds its event, opens a console and then works through object names. The helpers below
// depend on the last console opened, so open has to come before state, settings, find or tap.
class AdminEventFormTest : public AdminConsoleFixture {
  protected:
    // The theme is set before any widget exists, since some tests compare drawn pixels with the
    // theme's colours.
    void SetUp() override { shell::applyTheme(*qApp); }

    // The console on the open event's default settings, inside a navigator of its own.
    AdminServiceScreen* open(bool signedInToCloud, FakeSyncScope* scope = nullptr,
                             AdminEventFormPieces pieces = {}) {
        auto* console = new AdminServiceScreen(
            inputs(AdminInitialView::eventDetail, {}, signedInToCloud ? signedIn() : nullptr),
            viewEnvironment(clock_, scope));
        // When pieces are given, the event area is filled by a form made here with those pieces,
        // so a test can watch what is handed to them. Otherwise the console uses its own builder.
        if (pieces.qrPaymentSection || pieces.sessionCodesPanel) {
            console->setContentBuilder(
                AdminArea::eventDetail, [this, pieces](AdminServiceScreen& screen) {
                    return new AdminEventForm(screen.state(), clock_, &tour_, pieces);
                });
        }
        // A test may open more than one console; this assignment destroys the earlier navigator,
        // so pointers found in it must not be used afterwards.
        navigator_ = std::make_unique<shell::Navigator>(console);
        // An EXPECT, because the fatal ASSERT macros can be used only in functions that return
        // nothing.
        EXPECT_TRUE(mivo::testing::showExposed(*navigator_, kWindow));
        settle();
        console_ = console;
        return console;
    }
    AdminConsoleState& state() { return console_->state(); }
    AdminEventSettings& settings() { return state().eventSettings(); }

    // Lets closed dialogs resume their callers, redrawn forms show and old ones go.
    static void settle() { mivo::testing::settleEvents(); }
    // Returns null when no shown widget has the name. A redraw replaces most widgets of the form,
    // so the tests look them up again after a change instead of keeping the pointer.
    template <typename T = QWidget>
    T* find(const QString& name) const {
        return mivo::testing::shownChild<T>(*navigator_, name);
    }
    // The object name belongs to the whole row; the part that is checked and tapped is the check
    // box inside it.
    QCheckBox* toggle(const QString& switchName) const {
        QWidget* row = find(switchName);
        return row ? row->findChild<QCheckBox*>() : nullptr;
    }
    // The texts of the labels of a switch row, its title first.
    QStringList switchTexts(const QString& switchName) const {
        QStringList texts;
        if (QWidget* row = find(switchName)) {
            for (QLabel* label : row->findChildren<QLabel*>()) {
                texts << label->text();
            }
        }
        return texts;
    }
    // A tap in the middle of the widget; on a switch, on its indicator.
    void tap(QWidget* widget) {
        // Ends this helper alone when the widget is missing; the calling test goes on with the
        // failure recorded.
        ASSERT_NE(widget, nullptr);
        QPoint at = widget->rect().center();
        // The middle of a wide check box may lie outside the part that reacts to a click, so the
        // style is asked where the indicator is drawn.
        if (auto* box = qobject_cast<QCheckBox*>(widget)) {
            QStyleOptionButton option;
            option.initFrom(box);
            at = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box).center();
        }
        QTest::mouseClick(widget, Qt::LeftButton, {}, at);
        // The tap may have rebuilt the form, so the widget passed in can be gone when this
        // returns.
        settle();
    }
    void tap(const QString& name) { tap(find(name)); }
    QString fieldText(const QString& name) const {
        auto* field = find<QLineEdit>(QStringLiteral("eventField_") + name);
        return field ? field->text() : QStringLiteral("<none>");
    }
    // Reads the store and not the console, and needs an event to be selected there already.
    QString currentEventId() const { return repo_->events().loadAdminSnapshot().currentEvent->id; }
    // Writes directly to the database, so an open console shows the text only after it loads its
    // data again.
    void setConsentText(const QString& text) {
        SQLite::Database db = store_.inspect();
        storage::sql::run(db, "update events set gdpr_text = ? where id = ?", text,
                          currentEventId());
    }
    // Reads the sync mark of the current event from the store. An event missing from the list
    // counts as not waiting.
    bool eventWaitsForPush() const {
        const QString id = currentEventId();
        for (const auto& record : repo_->events().listEventsForSync()) {
            if (record.event.id == id) {
                return record.syncDirty;
            }
        }
        return false;
    }
    // Checks the length of the delay as well as the pending timer, because a typed field and a
    // switch wait for different times.
    bool autosaveDueAfter(std::chrono::milliseconds delay) const {
        const auto running = timers_->runningIntervals();
        return autosavePending() &&
               std::find(running.begin(), running.end(), delay) != running.end();
    }
    bool autosavePending() const { return console_->state().eventAutosaveTimer() != nullptr; }
    // A layout whose photo 1 is restyled by AI, with its own style list or none.
    static design::NamedPrintLayout layout(const QString& id, bool ai,
                                           std::optional<QStringList> ownIds = std::nullopt,
                                           const QString& prompt = {}) {
        // The page holds exactly one photo, so photo number 1 exists and number 2 does not; a case
        // further down relies on that.
        design::PrintLayout::Fields page{.elements = {design::PrintLayout::defaultPhotoElement()}};
        if (ai) {
            page.aiPhotoNumbers = {1};
        }
        // No list at all and an empty list are different inputs: the first falls back to the
        // event's styles, the second offers none.
        return design::NamedPrintLayout({.id = id,
                                         .name = id,
                                         .layout = design::PrintLayout(page),
                                         .aiPromptIds = std::move(ownIds),
                                         .aiPrompt = prompt});
    }

    std::unique_ptr<shell::Navigator> navigator_;
    AdminServiceScreen* console_ = nullptr;
};

// Each row types a text, drops the autosave this causes, asks for the bounded rewrite and then
// compares the model, the form and the config value with the same number.
TEST_F(AdminEventFormTest, NumbersAreBoundedAndRewrittenWithoutAnAutosave) {
    addEvent(QStringLiteral("Wedding"));
    open(true);
    struct Row {
        const char* field;
        QString text;
        QString maximum; // the maximum copies' text beside it
        const char* key;
        int saved;
    };
    // The rows cover both ends and unreadable input: 0 and "abc" copies become 1 and 25 becomes
    // 20, a countdown of 45 becomes 30, and 100000 seconds become 86400. A default of 7 copies is
    // held to the maximum of 5 beside it, and an empty maximum falls back to 5.
    const Row rows[] = {
        {"autoPrintCopies", "0", "5", "autoPrintCopies", 1},
        {"autoPrintCopies", "25", "5", "autoPrintCopies", 20},
        {"autoPrintCopies", "abc", "5", "autoPrintCopies", 1},
        {"manualPrintDefaultCopies", "7", "5", "manualPrintDefaultCopies", 5},
        {"manualPrintMaxCopies", "", "", "manualPrintMaxCopies", 5},
        {"countdownSeconds", "0", "5", "countdownSeconds", 1},
        {"countdownSeconds", "45", "5", "countdownSeconds", 30},
        {"sharingInactivitySeconds", "100000", "5", "sharingInactivitySeconds", 86400},
    };
    // Ties each name to its model, so that the loop can type into the model without opening the
    // keyboard.
    const std::map<std::string, AdminTextField*> fields{
        {"autoPrintCopies", &settings().autoPrintCopies()},
        {"manualPrintDefaultCopies", &settings().manualPrintDefaultCopies()},
        {"manualPrintMaxCopies", &settings().manualPrintMaxCopies()},
        {"countdownSeconds", &settings().countdownSeconds()},
        {"sharingInactivitySeconds", &settings().sharingInactivitySeconds()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.field) + " = " + row.text.toStdString());
        // The maximum goes in first, because the default copies are bounded by it. In the row that
        // tests the maximum itself, the next line sets the same text again.
        settings().manualPrintMaxCopies().setText(row.maximum);
        fields.at(row.field)->setText(row.text);
        settle();
        EXPECT_TRUE(autosaveDueAfter(AdminEventSettings::kFieldAutosaveDelay))
            << "an edit schedules the autosave";
        // Drops the autosave of the edit, so a pending one found after the rewrite could come only
        // from the rewrite.
        state().eventAutosaveTimer().reset();

        settings().canonicalizeBoundedEventFields();
        settle();
        const QString shown = QString::number(row.saved);
        EXPECT_EQ(fields.at(row.field)->text(), shown);
        // The model's new text has to reach the line edit as well, which happens through a redraw
        // of the form.
        EXPECT_EQ(fieldText(QString::fromLatin1(row.field)), shown) << "the form shows it";
        EXPECT_EQ(settings().eventConfigValues()[row.key].get<int>(), row.saved);
        EXPECT_FALSE(autosavePending()) << "the rewrite schedules no autosave";
        // The rewrite must not leave the console in its loading state, or later edits could be
        // taken for loaded data.
        EXPECT_FALSE(state().applyingLoadedData());
    }
}

// The AI values of the config are derived from the layouts, the selected one and the event's own
// ids, so each row sets all of these and compares the four derived values.
TEST_F(AdminEventFormTest, AiValuesDeriveFromTheLayouts) {
    addEvent(QStringLiteral("Gala"));
    open(true);
    struct Row {
        const char* name;
        std::vector<design::NamedPrintLayout> layouts;
        QString selected;
        QStringList eventIds;
        QString eventId;
        bool aiEnabled;
        QStringList ids;
        QString prompt;
    };
    // In the row with two AI layouts, b is selected, so its ids y and shared come first, then x
    // from a; shared is listed once, and the prompt is b's. In the row for photo 2 the page has
    // just one photo, so the layout does not count as AI although it names a number and a style.
    const Row rows[] = {
        {"an own empty list offers nothing",
         {layout("a", true, QStringList{}, "own")},
         "a",
         {"e1", "e2"},
         {},
         true,
         {},
         "own"},
        {"no own list takes the event's ids",
         {layout("a", true)},
         "a",
         {"e1", "e2"},
         "e1",
         true,
         {"e1", "e2"},
         "event prompt"},
        {"no own list and no ids takes the single id",
         {layout("a", true)},
         "a",
         {},
         "single",
         true,
         {"single"},
         "event prompt"},
        {"the selected AI layout comes first",
         {layout("a", true, QStringList{"x", "shared"}, "from a"), layout("plain", false),
          layout("b", true, QStringList{"y", "shared"}, "from b")},
         "b",
         {},
         {},
         true,
         {"y", "shared", "x"},
         "from b"},
        {"an AI photo the page lacks is no AI layout",
         {design::NamedPrintLayout({.id = "c",
                                    .layout = design::PrintLayout(
                                        {.elements = {design::PrintLayout::defaultPhotoElement()},
                                         .aiPhotoNumbers = {2}}),
                                    .aiPromptIds = QStringList{"z"}})},
         "c",
         {"e1"},
         {},
         false,
         {},
         {}},
        {"no AI layout gives no prompt", {layout("a", false)}, "a", {"e1"}, "e1", false, {}, {}},
    };
    // The fallback prompt for layouts without a list of their own. The last two rows expect an
    // empty prompt although this text stays set.
    settings().aiPrompt().setText(QStringLiteral("event prompt"));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        state().setLayoutSet(design::PrintLayoutSet(row.layouts, row.selected));
        // Both ids are written in each row, empty ones included, so nothing is left over from the
        // row before.
        settings().eventValueChanged([&row](AdminEventValues& values) {
            values.aiPromptIds = row.eventIds;
            values.aiPromptId = row.eventId;
        });
        const nlohmann::ordered_json values = settings().eventConfigValues();
        EXPECT_EQ(values["aiEnabled"].get<bool>(), row.aiEnabled);
        QStringList ids;
        for (const auto& id : values["aiPromptIds"]) {
            ids << QString::fromStdString(id.get<std::string>());
        }
        EXPECT_EQ(ids, row.ids);
        EXPECT_EQ(QString::fromStdString(values["aiPrompt"].get<std::string>()), row.prompt);
        // The single id is the first of the derived list, so for y, shared, x it is y, and it is
        // empty when the list is empty. It need not equal the id the event was given.
        EXPECT_EQ(QString::fromStdString(values["aiPromptId"].get<std::string>()),
                  row.ids.isEmpty() ? QString() : row.ids.front());
    }
}

// The order of the keys is part of what is checked, so a new setting has to be added to the
// expected list at the place where the config writes it.
TEST_F(AdminEventFormTest, TheSettingsMapKeepsItsKeyOrder) {
    addEvent(QStringLiteral("Order"));
    open(true);
    std::vector<std::string> keys;
    // Kept in a variable, because items() refers to the object it is called on, and a temporary
    // would be gone while the loop runs. The ordered type keeps the keys as they were inserted.
    const nlohmann::ordered_json values = settings().eventConfigValues();
    for (const auto& item : values.items()) {
        keys.push_back(item.key());
    }
    const std::vector<std::string> expected{"language",
                                            "printEnabled",
                                            "qrEnabled",
                                            "emailEnabled",
                                            "autoPrintEnabled",
                                            "autoPrintCopies",
                                            "manualPrintEnabled",
                                            "guestCountdownEnabled",
                                            "manualPrintDefaultCopies",
                                            "manualPrintMaxCopies",
                                            "countdownSeconds",
                                            "sharingInactivitySeconds",
                                            "galleryIncludeIndividualPhotos",
                                            "qrPayment",
                                            "bwEnabled",
                                            "aiEnabled",
                                            "aiPrompt",
                                            "aiPromptId",
                                            "aiPromptIds"};
    EXPECT_EQ(keys, expected);
    EXPECT_EQ(settings().eventConfigValues()["language"], "en");
    // The payment is a nested object and not text that holds JSON.
    EXPECT_TRUE(settings().eventConfigValues()["qrPayment"].is_object());
}

// Two kinds of locked switch are compared: the cloud ones are shown off whatever their value,
// while the print ones go on showing theirs.
TEST_F(AdminEventFormTest, LocalModeTurnsCloudSharingOffAndPrintingOffLocksItsSwitches) {
    addEvent(QStringLiteral("Local party"));
    open(false);
    // With an AI layout selected, the aiEnabled of false checked further down can come only from
    // local mode.
    state().setLayoutSet(design::PrintLayoutSet({layout("a", true)}, QStringLiteral("a")));
    // The cloud values are turned on first, so that a switch shown as off proves the mode
    // overrides them. The two print values differ, so a mix-up or a common reset would be noticed.
    settings().eventValueChanged([](AdminEventValues& values) {
        values.qrEnabled = true;
        values.emailEnabled = true;
        values.autoPrintEnabled = true;
        values.manualPrintEnabled = false;
    });
    settle();
    const struct {
        const char* name;
        QString hint;
    } cloudSwitches[] = {{"eventSwitch_qr", en().adminQrSignInRequired()},
                         {"eventSwitch_email", en().adminEmailSignInRequired()}};
    for (const auto& row : cloudSwitches) {
        SCOPED_TRACE(row.name);
        QCheckBox* box = toggle(QString::fromLatin1(row.name));
        ASSERT_NE(box, nullptr);
        EXPECT_FALSE(box->isChecked());
        EXPECT_FALSE(box->isEnabled());
        EXPECT_TRUE(switchTexts(QString::fromLatin1(row.name)).contains(row.hint));
    }
    // What would be saved follows the mode, not the working values: both cloud settings are
    // reported as off.
    const nlohmann::ordered_json values = settings().eventConfigValues();
    EXPECT_FALSE(values["qrEnabled"].get<bool>());
    EXPECT_FALSE(values["emailEnabled"].get<bool>());
    EXPECT_FALSE(values["aiEnabled"].get<bool>());
    EXPECT_TRUE(settings().values().qrEnabled) << "the working value stays";

    // Printing off: the two print switches keep their values and cannot change.
    tap(toggle(QStringLiteral("eventSwitch_print")));
    EXPECT_FALSE(settings().values().printEnabled);
    // The print switch itself is a working value, so its tap leads to the short autosave delay.
    EXPECT_TRUE(autosaveDueAfter(AdminEventSettings::kValueAutosaveDelay));
    for (const auto& [name, on] :
         {std::pair{"eventSwitch_autoPrint", true}, std::pair{"eventSwitch_manualPrint", false}}) {
        SCOPED_TRACE(name);
        QCheckBox* box = toggle(QString::fromLatin1(name));
        ASSERT_NE(box, nullptr);
        EXPECT_FALSE(box->isEnabled());
        EXPECT_EQ(box->isChecked(), on);
        // A tap on the locked switch must leave it as it was, which is checked by clicking and not
        // only by its enabled state.
        tap(box);
        EXPECT_EQ(box->isChecked(), on);
    }
    // Unlike the cloud settings, the print choices keep their own values in the config while
    // printing is off.
    EXPECT_TRUE(settings().eventConfigValues()["autoPrintEnabled"].get<bool>());
    EXPECT_FALSE(settings().eventConfigValues()["manualPrintEnabled"].get<bool>());
}

// Goes through the states of the consent switch on one console: no event, a blank text, a real
// text, a tap that is stored, and a tap the store refuses.
TEST_F(AdminEventFormTest, TheGdprSwitchIsStoredAtOnceAndAsksForOneSync) {
    FakeSyncScope scope;
    // No event: the switch is off and disabled.
    open(true, &scope);
    QCheckBox* box = toggle(QStringLiteral("eventSwitch_gdpr"));
    ASSERT_NE(box, nullptr);
    EXPECT_FALSE(box->isEnabled());
    EXPECT_TRUE(switchTexts(QStringLiteral("eventSwitch_gdpr")).contains(en().adminGdprNoText()));

    // The event is added after the console was opened, so the reload below also covers the step
    // from no event to an open one.
    addEvent(QStringLiteral("Consent"));
    setConsentText(QStringLiteral("   "));
    // The text was written behind the console's back; the load brings it into the snapshot that
    // the form draws from.
    testing::runTask(state().loadAdminData());
    settle();
    EXPECT_TRUE(switchTexts(QStringLiteral("eventSwitch_gdpr")).contains(en().adminGdprNoText()))
        << "a blank text counts as none";
    setConsentText(QStringLiteral("I agree to the photos."));
    testing::runTask(state().loadAdminData());
    settle();
    EXPECT_TRUE(switchTexts(QStringLiteral("eventSwitch_gdpr")).contains(en().adminGdprHint()));

    // The push flag of the load is cleared, so that the switch is what marks the event.
    {
        SQLite::Database db = store_.inspect();
        storage::sql::run(db, "update events set sync_dirty = 0");
    }
    // Makes sure the mark is really gone, since the later check would otherwise pass without the
    // switch doing anything.
    ASSERT_FALSE(eventWaitsForPush());
    // Looked up again, because the reloads have redrawn the form and the first check box belonged
    // to the old content.
    box = toggle(QStringLiteral("eventSwitch_gdpr"));
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(box->isEnabled());
    tap(box);
    EXPECT_TRUE(repo_->events().loadAdminSnapshot().currentEvent->gdprEnabled);
    EXPECT_TRUE(state().snapshot()->currentEvent->gdprEnabled) << "the snapshot is read again";
    EXPECT_TRUE(eventWaitsForPush());
    // Exactly one request: the switch asks for the sync itself and no autosave adds another.
    EXPECT_EQ(scope.syncRequests, 1);
    EXPECT_FALSE(autosavePending()) << "not through the autosave";
    EXPECT_TRUE(toggle(QStringLiteral("eventSwitch_gdpr"))->isChecked());

    // A store that refuses: the status says why, the switch shows the stored value.
    {
        SQLite::Database db = store_.inspect();
        // The trigger aborts each update of an event but leaves reading alone, so the console can
        // still load the stored value afterwards.
        storage::sql::run(db, "create trigger refuse before update on events begin "
                              "select raise(abort, 'disk refused'); end");
    }
    tap(toggle(QStringLiteral("eventSwitch_gdpr")));
    EXPECT_TRUE(repo_->events().loadAdminSnapshot().currentEvent->gdprEnabled);
    // The operator sees the general failure text; the database's own message is kept out of the
    // status.
    EXPECT_EQ(state().status(), en().adminStatusActionFailed()) << state().status().toStdString();
    EXPECT_FALSE(state().status().contains(QStringLiteral("disk refused")));
    // The tap had already moved the check box, and the store still says on. The redraw that
    // follows the action puts the switch back to the stored value.
    EXPECT_TRUE(toggle(QStringLiteral("eventSwitch_gdpr"))->isChecked());
    // A refused change asks for no sync, so the count stays at that of the first tap.
    EXPECT_EQ(scope.syncRequests, 1);
}

// Holds the cloud's answer back for most of the test, to show that storing the consent and waiting
// for the sync are separate steps.
TEST_F(AdminEventFormTest, AGdprSwitchDuringASlowSyncLeavesTheConsolesActionsFree) {
    FakeSyncScope scope;
    support::PendingCompletion<std::monostate> cycle;
    // The sync waits on this completion, so it stays unfinished until the test completes it.
    scope.slowCycle = cycle;
    addEvent(QStringLiteral("Consent"));
    open(true, &scope);
    QWidget* start = find(QStringLiteral("startEventButton"));
    ASSERT_NE(start, nullptr);
    ASSERT_TRUE(start->isEnabled());

    tap(toggle(QStringLiteral("eventSwitch_gdpr")));
    EXPECT_TRUE(repo_->events().loadAdminSnapshot().currentEvent->gdprEnabled) << "stored at once";
    EXPECT_EQ(scope.syncRequests, 1) << "a sync is asked for";
    // A precondition for the checks that follow: if the sync had already ended, a console that is
    // not busy would prove nothing.
    ASSERT_FALSE(cycle.isSettled()) << "and the cloud has not answered yet";
    EXPECT_FALSE(state().busy()) << "the switch does not wait for the cloud";
    // Looked up again, as the tap may have redrawn the screen the button was on.
    start = find(QStringLiteral("startEventButton"));
    ASSERT_NE(start, nullptr);
    EXPECT_TRUE(start->isEnabled()) << "Start event is offered while the sync runs";
    // A second switch goes through too, rather than being dropped as a second action.
    tap(toggle(QStringLiteral("eventSwitch_gdpr")));
    EXPECT_FALSE(repo_->events().loadAdminSnapshot().currentEvent->gdprEnabled);
    // The second tap gets a sync request of its own although the first has not been answered.
    EXPECT_EQ(scope.syncRequests, 2);
    EXPECT_FALSE(toggle(QStringLiteral("eventSwitch_gdpr"))->isChecked());

    // Lets the waiting syncs finish before the test ends, and checks that their end does not leave
    // the console busy.
    cycle.complete(std::monostate{});
    settle();
    EXPECT_FALSE(state().busy());
}

// For each field the model's changed signal is counted while keys are tapped, to show that the
// keyboard works on its own text and hands it over once.
TEST_F(AdminEventFormTest, AFieldTapOpensTheBoothKeyboardAndAConfirmChangesItOnce) {
    addEvent(QStringLiteral("Keys"));
    open(true);
    struct Row {
        const char* field;
        bool numeric;
        QString title;
        std::vector<const char*> keys;
        QString typed;
    };
    // Each keypad is titled with its field's label.
    const Row rows[] = {
        {"countdownSeconds", true, en().adminCountdownSecondsLabel(), {"4"}, "34"},
        {"manualPrintDefaultCopies", true, en().adminManualDefaultCopiesLabel(), {"2"}, "12"},
        {"manualPrintMaxCopies", true, en().adminManualMaxCopiesLabel(), {"9"}, "59"},
        {"name", false, en().tutorialEventNameTitle(), {"boothKeyShift", "x"}, "KeysX"},
    };
    // The models are watched directly, since the line edits are replaced when the form is redrawn.
    const std::map<std::string, AdminTextField*> fields{
        {"countdownSeconds", &settings().countdownSeconds()},
        {"manualPrintDefaultCopies", &settings().manualPrintDefaultCopies()},
        {"manualPrintMaxCopies", &settings().manualPrintMaxCopies()},
        {"name", &settings().eventName()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.field);
        // Made before the keyboard opens, so a change on opening would be counted as well.
        QSignalSpy changes(fields.at(row.field), &AdminTextField::changed);
        tap(QStringLiteral("eventField_") + QString::fromLatin1(row.field));
        auto* keyboard = find<shell::BoothKeyboardDialog>(QStringLiteral("boothKeyboardDialog"));
        ASSERT_NE(keyboard, nullptr);
        EXPECT_EQ(keyboard->state().config().numeric, row.numeric);
        EXPECT_EQ(keyboard->state().config().title, row.title);
        for (const char* key : row.keys) {
            // Special keys are listed by their full name and the others by their character alone:
            // "4" becomes "boothKey:4", while "boothKeyShift" is used as it is. The x key is found
            // under its small letter even after Shift, though it types X.
            const QString name = QString::fromLatin1(key).startsWith(u"booth")
                                     ? QString::fromLatin1(key)
                                     : QStringLiteral("boothKey:") + QString::fromLatin1(key);
            tap(find<QAbstractButton>(name));
        }
        EXPECT_EQ(changes.count(), 0) << "nothing changes before the confirm";
        tap(find<QAbstractButton>(QStringLiteral("boothKeyboardDone")));
        EXPECT_EQ(changes.count(), 1);
        // The keys add to the text already there: countdown 3 and the key 4 give 34, and Keys with
        // a shifted x gives KeysX. The 34 is above the limit of 30, so a confirm keeps the text as
        // typed and the bounding comes later.
        EXPECT_EQ(fields.at(row.field)->text(), row.typed);
        EXPECT_EQ(fieldText(QString::fromLatin1(row.field)), row.typed);
        EXPECT_TRUE(autosaveDueAfter(AdminEventSettings::kFieldAutosaveDelay));
        // Each row must start without a pending autosave, or the next row's check could pass on
        // this one's timer. It also leaves none for the cancel check at the end.
        state().eventAutosaveTimer().reset();
    }

    // A cancelled keyboard changes nothing.
    QSignalSpy changes(&settings().countdownSeconds(), &AdminTextField::changed);
    tap(QStringLiteral("eventField_countdownSeconds"));
    tap(find<QAbstractButton>(QStringLiteral("boothKey:1")));
    tap(find<QAbstractButton>(QStringLiteral("boothKeyboardCancel")));
    EXPECT_EQ(changes.count(), 0);
    // Still the text confirmed in the first row, without the 1 that was tapped before the cancel.
    EXPECT_EQ(fieldText(QStringLiteral("countdownSeconds")), QStringLiteral("34"));
    EXPECT_FALSE(autosavePending());
}

// Shows both outcomes of chooseLanguage: the current language has no effect, while another one
// reaches the state, the booth locale, the seeded text, the config and the picker.
TEST_F(AdminEventFormTest, ChoosingAnotherLanguageAppliesItAndTheSameOneDoesNothing) {
    addEvent(QStringLiteral("Languages"));
    open(true);
    std::vector<std::pair<QString, QString>> translations;
    // Stands in for the translation step and records each call, so the test can check the pair of
    // codes and that it ran once.
    settings().translateSeededText = [&](const QString& from, const QString& to) {
        translations.emplace_back(from, to);
    };
    auto* picker = find<QComboBox>(QStringLiteral("eventLanguagePicker"));
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->width(), 420);
    // The names appear in the operator's language, which is English here, in the order of the
    // language list.
    QStringList shown;
    for (int i = 0; i < picker->count(); ++i) {
        shown << picker->itemText(i);
    }
    EXPECT_EQ(shown, (QStringList{"Czech", "English", "Slovak", "Russian", "German", "Spanish",
                                  "French", "Polish", "Ukrainian"}));
    EXPECT_EQ(picker->currentText(), QStringLiteral("English"));

    // Counts timers ever started and not those running, so a timer that was started and then
    // dropped would be noticed too.
    const std::size_t started = timers_->startedIntervals().size();
    settings().chooseLanguage(QStringLiteral("en"));
    EXPECT_EQ(timers_->startedIntervals().size(), started) << "the same language does nothing";
    EXPECT_TRUE(translations.empty());

    settings().chooseLanguage(QStringLiteral("de"));
    settle();
    EXPECT_EQ(state().language(), QStringLiteral("de"));
    EXPECT_EQ(locale_.boothLocale(), QStringLiteral("de"));
    EXPECT_TRUE(autosaveDueAfter(AdminEventSettings::kValueAutosaveDelay));
    EXPECT_EQ(translations, (std::vector<std::pair<QString, QString>>{{"en", "de"}}));
    EXPECT_EQ(settings().eventConfigValues()["language"], "de");
    // The earlier pointer belongs to the content that was replaced when the language changed, so
    // the new picker has to be found by name.
    picker = find<QComboBox>(QStringLiteral("eventLanguagePicker"));
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->currentText(), QStringLiteral("German")) << "the picker is made anew";
}

TEST_F(AdminEventFormTest, ThePaymentSectionIsEditableOnlySignedInWithAnEvent) {
    std::vector<AdminEventPaymentInputs> handed;
    AdminEventFormPieces pieces;
    // No update function is given, so each redraw calls this again and the last entry holds the
    // latest inputs.
    pieces.qrPaymentSection = [&handed](AdminEventPaymentInputs inputs) -> QWidget* {
        handed.push_back(inputs);
        return new QWidget;
    };
    addEvent(QStringLiteral("Paid"));
    // A price of 9900 differs from the default of 5000, so finding it in the inputs proves that
    // the booth's own settings were passed on.
    repo_->settings().updateBoothQrPayment(
        payments::BoothQrPayment({.enabled = true, .priceMinor = 9900}));
    // Signed in comes last, so the code after the loop works with an editable section; in local
    // mode its callback would be empty and calling it would throw.
    for (const bool cloud : {false, true}) {
        SCOPED_TRACE(cloud ? "signed in" : "local");
        // Drops the inputs of the previous console, so each round looks at its own alone.
        handed.clear();
        open(cloud, nullptr, pieces);
        ASSERT_FALSE(handed.empty());
        EXPECT_EQ(bool(handed.back().onChanged), cloud);
        EXPECT_EQ(handed.back().booth.priceMinor(), 9900);
        EXPECT_TRUE(handed.back().cardTerminalOffered);
    }
    const payments::EventQrPayment paid({.mode = payments::EventPaymentMode::paid});
    // Plays the part of the section reporting an edit. The value has to be in the working settings
    // as soon as the call returns, with the save following after the short delay.
    handed.back().onChanged(paid);
    EXPECT_EQ(settings().values().qrPayment, paid);
    EXPECT_TRUE(autosaveDueAfter(AdminEventSettings::kValueAutosaveDelay));
    EXPECT_EQ(settings().eventConfigValues()["qrPayment"], paid.toJson());
}

// Uses the pieces the console makes for itself, so the form, the builders and the store are tested
// together, first over redraws of one event and then over a change of event.
TEST_F(AdminEventFormTest, TheConsolesPiecesStayAcrossRedrawsAndTheirEditsAreSaved) {
    addEvent(QStringLiteral("Paid gala"));
    FakeSyncScope scope;
    // The environment is set up here because open offers no way to say where the session codes
    // lie, and without that the console has no codes panel.
    AdminServiceScreenEnvironment environment = viewEnvironment(clock_, &scope);
    environment.sessionCodes = SessionCodesPanelEnvironment{
        mivo::testing::dataHomeFolders(store_.supportFolder()), nullptr, clock_};
    console_ = new AdminServiceScreen(inputs(AdminInitialView::eventDetail, {}, signedIn()),
                                      std::move(environment));
    navigator_ = std::make_unique<shell::Navigator>(console_);
    ASSERT_TRUE(mivo::testing::showExposed(*navigator_, kWindow));
    settle();

    const QString id = currentEventId();
    // Guarded pointers turn null when their widget dies, so a new widget that happens to get the
    // same address cannot pass for the old one.
    QPointer<QWidget> codes = find(QStringLiteral("session-codes-") + id);
    QPointer<QWidget> section = find(QStringLiteral("qrEventPaymentSection"));
    ASSERT_NE(codes, nullptr);
    ASSERT_NE(section, nullptr);
    ASSERT_NE(find(QStringLiteral("sessionCodesEvent")), nullptr) << "the compact panel";

    // The operator makes the event paid: the section takes the value and stays the same one,
    // so does the codes panel; the autosave stores the payment.
    tap(QStringLiteral("qr-event-mode:paid"));
    EXPECT_EQ(settings().values().qrPayment.mode(), payments::EventPaymentMode::paid);
    // A second edit, unrelated to the payment, forces another redraw through which both pieces
    // have to survive.
    tap(toggle(QStringLiteral("eventSwitch_bw")));
    EXPECT_EQ(find(QStringLiteral("qrEventPaymentSection")), section.data());
    EXPECT_EQ(find(QStringLiteral("session-codes-") + id), codes.data());
    // The same section must also show the new choice, not merely exist.
    EXPECT_TRUE(find<QAbstractButton>(QStringLiteral("qr-event-mode:paid"))->isChecked());
    // The fake timers do not run by themselves; this fires the autosave that the two edits share.
    timers_->fire(AdminEventSettings::kValueAutosaveDelay);
    settle();
    const storage::BoothEventConfig saved = *repo_->events().loadAdminSnapshot().currentEvent;
    EXPECT_EQ(saved.qrPayment.mode(), payments::EventPaymentMode::paid);
    EXPECT_TRUE(saved.bwEnabled);
    // Two edits within the delay lead to one save and so to one sync request.
    EXPECT_EQ(scope.syncRequests, 1);
    EXPECT_EQ(find(QStringLiteral("qrEventPaymentSection")), section.data());

    // Another event gets pieces of its own.
    repo_->events().createAndSelectEvent(
        {.name = QStringLiteral("Second"), .language = QStringLiteral("en")});
    const QString second = currentEventId();
    // Creating the event selected it in the store; the console follows only when told to select
    // it.
    testing::runTask(state().selectEvent(second));
    settle();
    EXPECT_NE(find(QStringLiteral("session-codes-") + second), nullptr);
    // The panel of the first event must no longer be shown, even if its deletion is still to come.
    EXPECT_EQ(find(QStringLiteral("session-codes-") + id), nullptr);
    QWidget* secondSection = find(QStringLiteral("qrEventPaymentSection"));
    ASSERT_NE(secondSection, nullptr);
    EXPECT_NE(secondSection, section.data());
    // The second event starts from the default mode, so the paid choice of the first has not been
    // carried over with the section.
    EXPECT_TRUE(find<QAbstractButton>(QStringLiteral("qr-event-mode:booth"))->isChecked());
}

// Counts saves instead of making them, to show that a new edit replaces the pending autosave
// rather than adding a second one.
TEST_F(AdminEventFormTest, OnePendingAutosaveRunsOnceWhenDue) {
    addEvent(QStringLiteral("Debounce"));
    open(true);
    int saves = 0;
    // Replaces the real save, so nothing is stored and each due autosave adds one.
    settings().autosave = [&saves](const QString&, const support::TaskTicket&) { ++saves; };
    // A switch, then a field: the field's later autosave replaces the switch's.
    tap(toggle(QStringLiteral("eventSwitch_bw")));
    EXPECT_TRUE(settings().values().bwEnabled);
    settings().countdownSeconds().setText(QStringLiteral("9"));
    // The switch's timer was replaced by the field's, so firing its delay finds nothing to run.
    timers_->fire(AdminEventSettings::kValueAutosaveDelay);
    EXPECT_EQ(saves, 0);
    timers_->fire(AdminEventSettings::kFieldAutosaveDelay);
    EXPECT_EQ(saves, 1);
    EXPECT_FALSE(autosavePending());
    // After the save nothing may be left to run, which would show as a second count.
    timers_->fireAll();
    EXPECT_EQ(saves, 1);
}

TEST_F(AdminEventFormTest, TheNumbersWrapOnANarrowWindow) {
    addEvent(QStringLiteral("Narrow"));
    open(true);
    // The same form is resized, so the row has to be laid out again without a rebuild.
    for (const int width : {1600, 1000}) {
        SCOPED_TRACE(width);
        navigator_->resize(width, 900);
        settle();
        QWidget* section = find(QStringLiteral("adminEventDetailSection"));
        ASSERT_NE(section, nullptr);
        // Rows are counted by how often the top edge changes from one field to the next. The start
        // value of -1 cannot be the top of a field inside the section, so the first field counts
        // as a row.
        int rows = 0;
        int lastTop = -1;
        for (const char* name :
             {"autoPrintCopies", "manualPrintDefaultCopies", "manualPrintMaxCopies",
              "countdownSeconds", "sharingInactivitySeconds"}) {
            QWidget* field = find(QStringLiteral("eventField_") + QString::fromLatin1(name));
            ASSERT_NE(field, nullptr);
            // Positions are taken relative to the section, because each field lies in a holder of
            // its own and their own coordinates would all look alike.
            const QRect box(field->mapTo(section, QPoint(0, 0)), field->size());
            EXPECT_TRUE(section->rect().contains(box)) << name << " lies inside the form";
            if (box.top() != lastTop) {
                ++rows;
                lastTop = box.top();
            }
        }
        // The five fields take 1350 pixels without their gaps: that fits in 1600, but at 1000 some
        // of them have to go to a second row.
        EXPECT_EQ(rows, width == 1600 ? 1 : 2);
    }
}

TEST_F(AdminEventFormTest, TheAiCardOpensTheTemplates) {
    addEvent(QStringLiteral("Styles"));
    open(true);
    EXPECT_EQ(find<QLabel>(QStringLiteral("adminSessionCount"))->text(),
              QStringLiteral("Sessions: 0"));
    // The path ends the line, so the check does not depend on the translated words before it.
    EXPECT_TRUE(find<QLabel>(QStringLiteral("adminEventFolder"))
                    ->text()
                    .endsWith(state().snapshot()->eventFolderPath));
    tap(QStringLiteral("adminLayoutAiStylesOpenLayouts"));
    // The button leads to the layouts area of the same console, where the AI styles are now set.
    EXPECT_EQ(state().area(), AdminArea::layout);
}

// The operator makes the event paid, before the photo, with four attempts: each chosen segment
// is drawn in the chosen fill on the card, the others show the card.
TEST_F(AdminEventFormTest, ThePaymentChoicesShowWhichOneIsSet) {
    addEvent(QStringLiteral("Summer wedding"));
    open(true);
    tap(QStringLiteral("qr-event-mode:paid"));
    tap(QStringLiteral("qr-event-timing:before"));
    tap(QStringLiteral("qr-event-attempts:4"));
    // Makes sure the taps reached the settings before any colours are compared, so a failure
    // further down is about drawing.
    ASSERT_EQ(state().eventSettings().values().qrPayment.attempts(), 4);
    QWidget* section = find(QStringLiteral("qrEventPaymentSection"));
    ASSERT_NE(section, nullptr);
    // The colours are read from a picture of the window, so the section has to be scrolled into
    // view first. Scroll areas that are hidden or do not contain it are left alone.
    for (QScrollArea* scroll : navigator_->findChildren<QScrollArea*>()) {
        if (scroll->isVisibleTo(navigator_.get()) && scroll->isAncestorOf(section)) {
            scroll->ensureWidgetVisible(section, 0, 40);
        }
    }
    settle();
    const QImage image =
        mivo::testing::grabScreenshot(*navigator_, kWindow, "admin", "event-form-payment-choices");
    // Samples a point halfway across and 6 pixels below the top edge of the segment, clear of the
    // label in its middle, so that the letters do not affect the colour.
    const auto fillOf = [&](const QString& name) {
        QWidget* segment = find(name);
        EXPECT_NE(segment, nullptr) << name.toStdString();
        // The expectation above does not stop the lambda, so a missing segment returns an invalid
        // colour instead of using a null pointer.
        if (!segment) {
            return QColor();
        }
        return mivo::testing::colourAt(
            image, segment->mapTo(navigator_.get(), QPoint(segment->width() / 2, 6)));
    };
    const QColor card = shell::themeColors().surfaceContainerHighest;
    // Each pair names a chosen segment and one beside it that is not. The method was not tapped,
    // so the last pair also checks that the default choice is drawn as chosen.
    for (const auto& [chosen, other] :
         {std::pair{"qr-event-mode:paid", "qr-event-mode:free"},
          std::pair{"qr-event-timing:before", "qr-event-timing:after"},
          std::pair{"qr-event-attempts:4", "qr-event-attempts:3"},
          std::pair{"qr-event-method:qr", "qr-event-method:terminal"}}) {
        SCOPED_TRACE(chosen);
        EXPECT_TRUE(
            mivo::testing::sameColour(fillOf(QString::fromLatin1(chosen)), chosenSegmentColour()))
            << fillOf(QString::fromLatin1(chosen)).name().toStdString();
        EXPECT_TRUE(mivo::testing::sameColour(fillOf(QString::fromLatin1(other)), card))
            << fillOf(QString::fromLatin1(other)).name().toStdString();
    }
}

// Takes one picture for each mode and checks that the form is whole and that the QR switch follows
// the mode.
TEST_F(AdminEventFormTest, ScreenshotsOfTheFormSignedInAndLocal) {
    addEvent(QStringLiteral("Summer wedding"));
    // Written before the console is opened, so its first load already has the text and no reload
    // is needed.
    setConsentText(QStringLiteral("I agree."));
    for (const bool cloud : {true, false}) {
        open(cloud);
        const QString name =
            cloud ? QStringLiteral("event-form-signed-in") : QStringLiteral("event-form-local");
        // The picture is 2000 pixels high, so the whole form fits into it without scrolling.
        const QImage image =
            mivo::testing::grabScreenshot(*navigator_, QSize(1600, 2000), "admin", name);
        ASSERT_EQ(image.size(), QSize(1600, 2000));
        // The section's card and the language picker lie inside the page.
        QWidget* section = find(QStringLiteral("adminEventDetailSection"));
        ASSERT_NE(section, nullptr);
        // The section's position is mapped to the window, which makes it comparable with the
        // coordinates of the picture.
        const QRect card(section->mapTo(navigator_.get(), QPoint(0, 0)), section->size());
        EXPECT_TRUE(QRect(QPoint(0, 0), image.size()).contains(card)) << "the form is not cut off";
        // The point lies 40 pixels in and 8 down from the corner, past the rounding of the card
        // and above its content, so the card's own fill is read.
        EXPECT_TRUE(mivo::testing::sameColour(
            mivo::testing::colourAt(image, card.topLeft() + QPoint(40, 8)),
            shell::themeColors().surfaceContainerHighest));
        EXPECT_EQ(toggle(QStringLiteral("eventSwitch_qr"))->isEnabled(), cloud);
        auto* hint = find<QLabel>(QStringLiteral("eventLanguageHint"));
        ASSERT_NE(hint, nullptr);
        // Compares the height the text needs at its present width with the height it has; needing
        // more would mean that the text is cut.
        EXPECT_LE(hint->heightForWidth(hint->width()), hint->height())
            << "the language hint is shown whole";
    }
}

TEST_F(AdminEventFormTest, AChoiceOrABannerLeavesTheFormUnderTheFinger) {
    addEvent(QStringLiteral("Gala"));
    FakeSyncScope scope;
    open(true, &scope);
    // A small window, so that the form is longer than the page and there is a scroll position to
    // lose.
    navigator_->resize(QSize(1280, 720));
    settle();
    QWidget* section = find(QStringLiteral("qrEventPaymentSection"));
    ASSERT_NE(section, nullptr);
    // The page itself is not replaced when the form redraws, so this pointer is used to the end of
    // the test.
    QScrollArea* page = enclosingScrollArea(section);
    ASSERT_NE(page, nullptr);
    page->ensureWidgetVisible(section, 0, 40);
    settle();
    const int scrolled = page->verticalScrollBar()->value();
    // At position 0 a page that jumped back to the top would go unnoticed, so the test insists on
    // having scrolled.
    ASSERT_GT(scrolled, 0) << "the section lies below the first screen";
    // Finds the section anew at each call and gives its height on the screen, which is what the
    // operator sees under the finger.
    const auto onScreen = [&] {
        return find(QStringLiteral("qrEventPaymentSection"))->mapTo(navigator_.get(), QPoint()).y();
    };
    const int at = onScreen();

    // "Paid" rebuilds the form; the page stays where it was.
    tap(QStringLiteral("qr-event-mode:paid"));
    settle();
    EXPECT_EQ(settings().values().qrPayment.mode(), payments::EventPaymentMode::paid);
    // The scroll value and the screen position are both compared: the value could stay the same
    // while content above the section changed its height.
    EXPECT_EQ(page->verticalScrollBar()->value(), scrolled);
    EXPECT_EQ(onScreen(), at);

    // The cloud banner comes and goes above the page: the form does not move.
    state().setCloudSyncPending(true);
    settle();
    ASSERT_NE(find(QStringLiteral("adminCloudSyncPendingBanner")), nullptr);
    // Here just the screen position counts, with 2 pixels of leeway, because the scroll value may
    // have to change to make up for the room the banner takes.
    EXPECT_NEAR(onScreen(), at, 2) << "the banner came";
    state().setCloudSyncPending(false);
    settle();
    EXPECT_EQ(find(QStringLiteral("adminCloudSyncPendingBanner")), nullptr);
    EXPECT_NEAR(onScreen(), at, 2) << "the banner went";

    // The language hint stands whole below its picker, from the top of its box.
    page->verticalScrollBar()->setValue(0);
    settle();
    auto* hint = find<QLabel>(QStringLiteral("eventLanguageHint"));
    QWidget* picker = find(QStringLiteral("eventLanguagePicker"));
    ASSERT_NE(hint, nullptr);
    ASSERT_NE(picker, nullptr);
    // The top of the hint must not lie above the bottom edge of the picker; both are measured in
    // the window's coordinates.
    EXPECT_GE(hint->mapTo(navigator_.get(), QPoint()).y(),
              picker->mapTo(navigator_.get(), QPoint(0, picker->height())).y());
    EXPECT_LE(hint->heightForWidth(hint->width()), hint->height());
    // With the text at the top of its box, spare height ends up below the hint and not between it
    // and the picker.
    EXPECT_TRUE(hint->alignment() & Qt::AlignTop);
}

} // namespace
} // namespace mivo::admin
