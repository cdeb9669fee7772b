// The console's shared pieces on their own: the operator's label, the areas' titles and groups,
// the upload banner's text and indicator, the event tile and the small building blocks.
#include "app/admin/admin_areas.h"
#include "app/admin/admin_bars.h"
#include "app/admin/admin_pieces.h"
#include "app/admin/admin_sidebar.h"
#include "app/admin/event_list_tile.h"
#include "app/cloud/offline_upload_sync_controller.h"
#include "app/l10n/localizations.h"
#include "app/shell/theme.h"
#include "app/support/timer_factory.h"
#include "app/tutorial/tutorial_controller.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace mivo::admin {
namespace {

// Fixes the language to English, so the expected texts don't depend on the machine's locale.
const l10n::AppLocalizations& en() {
    return l10n::lookupAppLocalizations(u"en");
}

TEST(AdminUserLabelTest, NameThenTheMailsLocalPartThenTheProduct) {
    struct Row {
        const char* name;
        std::optional<QString> displayName;
        std::optional<QString> email;
        QString label;
    };
    const Row rows[] = {
        {"a padded name loses its blanks", QStringLiteral("  Jana  "), QStringLiteral("j@x.cz"),
         QStringLiteral("Jana")},
        {"a blank name gives way to the mail", QStringLiteral("   "),
         QStringLiteral(" petr.novak@example.com "), QStringLiteral("petr.novak")},
        {"no name: the part before the at sign", std::nullopt, QStringLiteral("eva@example.com"),
         QStringLiteral("eva")},
        {"an empty local part: the whole mail", std::nullopt, QStringLiteral(" @example.com "),
         QStringLiteral("@example.com")},
        {"a blank local part too", std::nullopt, QStringLiteral("  @example.com"),
         QStringLiteral("@example.com")},
        {"neither", std::nullopt, std::nullopt, QStringLiteral("Mivobox")},
        {"both blank", QStringLiteral(" "), QStringLiteral(" "), QStringLiteral("Mivobox")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(adminUserLabel(row.displayName, row.email), row.label);
    }
    // The letters are taken from a label: "eva" gives its first letter in upper case, and a blank
    // label gives the fixed pair.
    EXPECT_EQ(adminAvatarLetters(QStringLiteral("eva")), QStringLiteral("E"));
    EXPECT_EQ(adminAvatarLetters(QStringLiteral(" ")), QStringLiteral("MV"));
}

// One row per area, so a change to any of the seven lookups shows up beside the area it affects.
TEST(AdminAreasTest, TitlesSubtitlesGroupsAndGaps) {
    struct Row {
        AdminArea area;
        QString title;
        QString subtitle;
        AdminAreaGroup group;
        // Narrower than the group: the events list belongs to the event group but isn't in event
        // mode, whereas the areas of a single event are.
        bool eventMode;
        // The entry that stands for the area in the sidebar: events for the whole event group,
        // hardware for the whole settings group.
        AdminArea sidebarEntry;
        // In these rows the gap is 28 outside event mode and 78 inside it, except for the
        // templates with 14.
        int gap;
        AdminContentScroll scroll;
    };
    const auto& t = en();
    // A literal pins the English wording itself, while a value taken from t pins only which string
    // the area picks and survives a rewording.
    const Row rows[] = {
        {AdminArea::events, QStringLiteral("Events"),
         QStringLiteral("Mivobox takes care of the rest"), AdminAreaGroup::event, false,
         AdminArea::events, 28, AdminContentScroll::console},
        {AdminArea::eventDetail, t.adminAreaEventDetailTitle(), t.adminAreaEventDetailSubtitle(),
         AdminAreaGroup::event, true, AdminArea::events, 78, AdminContentScroll::console},
        {AdminArea::layout, QStringLiteral("Templates"), t.adminAreaLayoutSubtitle(),
         AdminAreaGroup::event, true, AdminArea::events, 14, AdminContentScroll::own},
        {AdminArea::screens, QStringLiteral("Screens"), t.adminAreaScreensSubtitle(),
         AdminAreaGroup::event, true, AdminArea::events, 78, AdminContentScroll::console},
        {AdminArea::gallery, QStringLiteral("Gallery"), t.adminAreaGallerySubtitle(),
         AdminAreaGroup::event, true, AdminArea::events, 78, AdminContentScroll::own},
        {AdminArea::hardware, QStringLiteral("Hardware"),
         QStringLiteral("camera, printer and a test shot"), AdminAreaGroup::settings, false,
         AdminArea::hardware, 28, AdminContentScroll::console},
        {AdminArea::security, QStringLiteral("Security"),
         QStringLiteral("the PIN and who gets into these settings"), AdminAreaGroup::settings,
         false, AdminArea::hardware, 28, AdminContentScroll::console},
        {AdminArea::prompts, QStringLiteral("AI styles"),
         QStringLiteral("your own styles and the public gallery"), AdminAreaGroup::settings, false,
         AdminArea::hardware, 28, AdminContentScroll::console},
        {AdminArea::other, QStringLiteral("Other"),
         QStringLiteral("the app language and the app guide"), AdminAreaGroup::settings, false,
         AdminArea::hardware, 28, AdminContentScroll::console},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(adminAreaKey(row.area).toStdString());
        EXPECT_EQ(adminTitle(row.area, t), row.title);
        EXPECT_EQ(adminSubtitle(row.area, t), row.subtitle);
        EXPECT_EQ(adminAreaGroup(row.area), row.group);
        EXPECT_EQ(isEventMode(row.area), row.eventMode);
        EXPECT_EQ(mainAdminArea(row.area), row.sidebarEntry);
        EXPECT_EQ(adminContentGap(row.area), row.gap);
        EXPECT_EQ(adminContentScroll(row.area), row.scroll);
    }
    // The headline may differ from the title: the events list has a sentence of its own, while the
    // last area repeats its title.
    EXPECT_EQ(adminHeadline(AdminArea::events, t),
              QStringLiteral("Pick an event or start a new one"));
    EXPECT_EQ(adminHeadline(AdminArea::other, t), QStringLiteral("Other"));
}

class AdminWidgetsTest : public ::testing::Test {
  protected:
    // The widgets read theme colours and fonts as they are built, so the theme is applied before
    // each test. This dereferences qApp, so a QApplication has to exist by then.
    void SetUp() override { shell::applyTheme(*qApp); }

    // Has to stay above tour_, which is constructed from it; members are initialised in the order
    // they are declared.
    support::ManualTimerFactory timers_;
    tutorial::TutorialController tour_{timers_};
};

// The text is the count followed by the message. With 0 waiting the count is left out, and with an
// empty message the count stands alone without a trailing blank. The spinner follows the
// snapshot's second value, not the count.
TEST_F(AdminWidgetsTest, TheUploadBannerShowsTheCountTheMessageAndWhatRuns) {
    struct Row {
        const char* name;
        cloud::OfflineUploadSyncSnapshot snapshot;
        QString text;
        bool spinner;
    };
    const Row rows[] = {
        {"none waiting, a pass running: spinner and the message only",
         {0, true, QStringLiteral("Syncing...")},
         QStringLiteral("Syncing..."),
         true},
        {"waiting with a message",
         {3, false, QStringLiteral("Waiting for the internet.")},
         en().photosWaitingForUpload(3) + QStringLiteral(" Waiting for the internet."),
         false},
        {"waiting without a message", {1, true, QString()}, en().photosWaitingForUpload(1), true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(adminSyncBannerText(row.snapshot, en()), row.text);
        // No parent is passed, so the test owns the banner and frees it at the end of each round.
        std::unique_ptr<QWidget> banner(adminSyncBanner(row.snapshot, en()));
        EXPECT_EQ(banner->findChild<QLabel*>(QStringLiteral("adminSyncBannerText"))
                      ->property("fullText")
                      .toString(),
                  row.text);
        EXPECT_EQ(banner->findChild<QWidget*>(QStringLiteral("adminSyncBannerSpinner")) != nullptr,
                  row.spinner);
        // Checked together with the spinner above: exactly one of the two indicators may be
        // present.
        EXPECT_EQ(banner->findChild<QWidget*>(QStringLiteral("adminSyncBannerIcon")) != nullptr,
                  !row.spinner);
    }
}

// Builds a sidebar for each area. Templates, for example, belong to the event group, so the events
// button must be lit and the settings button not.
TEST_F(AdminWidgetsTest, TheSidebarLightsTheEntryOfTheAreasGroup) {
    for (const AdminArea area : kAdminAreas) {
        SCOPED_TRACE(adminAreaKey(area).toStdString());
        // Starts at an area neither button reports, so a click that calls nothing can't pass. It
        // is declared before the sidebar, whose callback refers to it.
        AdminArea tapped = AdminArea::other;
        AdminSidebar::Values values;
        values.area = area;
        values.onArea = [&](AdminArea target) { tapped = target; };
        AdminSidebar sidebar(std::move(values), en(), &tour_);
        auto* events = sidebar.findChild<QAbstractButton*>(QStringLiteral("sidebarEvents"));
        auto* settings = sidebar.findChild<QAbstractButton*>(QStringLiteral("sidebarSettings"));
        const bool eventGroup = adminAreaGroup(area) == AdminAreaGroup::event;
        EXPECT_EQ(events->property("selected").toBool(), eventGroup);
        EXPECT_EQ(settings->property("selected").toBool(), !eventGroup);
        // Settings is clicked first and events second, so each expectation needs a new value from
        // its own click. The settings button reports the hardware area, whichever area is showing.
        settings->click();
        EXPECT_EQ(tapped, AdminArea::hardware);
        events->click();
        EXPECT_EQ(tapped, AdminArea::events);
        EXPECT_FALSE(
            sidebar.findChild<QAbstractButton*>(QStringLiteral("sidebarSupportChat"))->isEnabled())
            << "the support chat is not there yet";
        EXPECT_EQ(sidebar.findChild<QLabel*>(QStringLiteral("adminUserSecondLine"))->text(),
                  QStringLiteral("Local mode"));
    }
}

// Checks the summary line first, then the tile in four states.
TEST_F(AdminWidgetsTest, TheEventTileSummarisesAndOpens) {
    storage::BoothEventConfig event;
    event.id = QStringLiteral("event_1");
    event.name = QStringLiteral("Ples");
    event.countdownSeconds = 5;
    event.autoPrintCopies = 2;
    event.manualPrintDefaultCopies = 1;
    event.manualPrintMaxCopies = 4;
    event.printEnabled = true;
    event.qrEnabled = false;
    // The values trace straight into the text: 5 seconds, 2 automatic copies, and the manual
    // default 1 with the maximum 4 as "1-4". The two flags end the line, one on and one off, so
    // both wordings are covered.
    EXPECT_EQ(eventSummary(event, en()),
              QStringLiteral("Countdown: 5s \u00B7 Auto: 2 \u00B7 Extra: 1-4 \u00B7 printing on "
                             "\u00B7 QR off"));

    struct Row {
        const char* name;
        bool current;
        bool opening;
        bool withOpen;
        QString openLabel;
        bool openEnabled;
    };
    // The last two rows disable the button for different reasons. While opening, the callback is
    // given, yet the button must be disabled and lose its text to the spinner; in the last row the
    // callback is empty, and the text stays without a spinner. The current event keeps an enabled
    // button with another label.
    const Row rows[] = {
        {"another event", false, false, true, en().hwOpenEventAction(), true},
        {"the current event", true, false, true, en().hwEventOpened(), true},
        {"being opened: a spinner and no tap", false, true, true, QString(), false},
        {"while an action runs", false, false, false, en().hwOpenEventAction(), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Both counters start afresh for each row and outlive the tile that refers to them.
        int opened = 0;
        int duplicated = 0;
        EventListTile tile(
            event, row.current, row.opening,
            row.withOpen ? std::function<void()>([&] { ++opened; }) : std::function<void()>(),
            [&] { ++duplicated; }, en());
        // The tile is never shown, so it gets its size here; the click at x 20, y 45 then lands
        // near the left edge at half the height.
        tile.resize(900, 90);
        auto* open = tile.findChild<QPushButton*>(QStringLiteral("eventListTileOpen"));
        EXPECT_EQ(open->text(), row.openLabel);
        EXPECT_EQ(open->isEnabled(), row.openEnabled);
        EXPECT_EQ(tile.findChild<AdminSpinner*>() != nullptr, row.opening);
        EXPECT_EQ(tile.property("current").toBool(), row.current);
        QTest::mouseClick(&tile, Qt::LeftButton, {}, QPoint(20, 45));
        // The open button itself isn't clicked in this test, so the count comes from the tap on
        // the row alone. Where the button is disabled the row must ignore the tap too.
        EXPECT_EQ(opened, row.openEnabled ? 1 : 0) << "a tap on the row opens too";
        tile.findChild<QPushButton*>(QStringLiteral("eventListTileDuplicate"))->click();
        // Expected in every row, so duplicating must keep working while opening is disabled.
        // Exactly 1 also shows that the tap on the row didn't duplicate.
        EXPECT_EQ(duplicated, 1);
    }
}

TEST_F(AdminWidgetsTest, BuildingBlocksShowWhatTheyAreGiven) {
    bool value = false;
    AdminSettingSwitch live(QStringLiteral("Print"), QStringLiteral("Every photo"), false,
                            [&](bool on) { value = on; });
    // The switch starts off, so one click turns it on and the callback carries true into value.
    live.toggle()->click();
    EXPECT_TRUE(value);
    // An empty callback disables the switch, but it must still show the value it was given; the
    // empty subtitle takes the path that adds no second label.
    AdminSettingSwitch fixed(QStringLiteral("Print"), QString(), true, {});
    EXPECT_FALSE(fixed.toggle()->isEnabled()) << "no callback disables the switch";
    EXPECT_TRUE(fixed.toggle()->isChecked());

    std::unique_ptr<QWidget> empty(
        emptyAdminState(en().adminNoEventsTitle(), en().adminNoEventsText()));
    // The title is found under the card's own label name, as the state hands it to the card and
    // adds only the text itself.
    EXPECT_EQ(empty->findChild<QLabel*>(QStringLiteral("adminSectionTitle"))->text(),
              en().adminNoEventsTitle());
    EXPECT_EQ(empty->findChild<QLabel*>(QStringLiteral("emptyAdminStateText"))->text(),
              en().adminNoEventsText());
    std::unique_ptr<QWidget> loading(adminLoadingState(en().adminLoading()));
    // An assertion, not an expectation, because the next line dereferences the spinner.
    ASSERT_NE(loading->findChild<AdminSpinner*>(), nullptr);
    // The diameter is set as a fixed size in the constructor, so it holds without showing the
    // widget or running a layout.
    EXPECT_EQ(loading->findChild<AdminSpinner*>()->size(), QSize(34, 34));
}

} // namespace
} // namespace mivo::admin
