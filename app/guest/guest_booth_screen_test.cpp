// The guest screen as guests see it: its start and pause views, the layers above them, and the
// screenshots people look at.
#include "app/guest/guest_screen_fixture.h"
#include "app/guest/stage/designed_button.h"
#include "app/guest/stage/designed_screen_stage.h"
#include "app/guest/stage/guest_status_bar.h"
#include "app/l10n/localizations.h"
#include "testing/screenshots.h"

#include <QBuffer>
#include <QLabel>
#include <QToolButton>
#include <functional>
#include <gtest/gtest.h>

namespace mivo::guest {
namespace {

using namespace testing;
using mivo::testing::colourAt;
using mivo::testing::grabScreenshot;
using mivo::testing::sameColour;
using mivo::testing::shareOfColour;

// This shape is taller than the 1920 by 1080 canvas, so the width limits the scale: 1280 / 1920 is
// smaller than 1024 / 1080. The bars therefore lie above and below and not at the sides.
const QSize kScreen(1280, 1024);

// Only the id and the name are set; the print layout itself stays at its default, as the picker
// tests tell the layouts apart by id.
design::NamedPrintLayout layoutNamed(const QString& id, const QString& name) {
    return design::NamedPrintLayout({.id = id, .name = name});
}

// The two helpers that change layouts and design write to the repository and not to a screen.
// Tests call them after createEvent and before shownScreen, so that the first snapshot already
// holds the change.
class GuestScreenViewTest : public GuestScreenTest {
  protected:
    // The result is null when the stage has no such element and also when the element is no
    // DesignedButton, so tests can use null for "not shown". A change of state can rebuild the
    // stage, so look the button up again instead of keeping the pointer.
    DesignedButton* button(GuestBoothScreen& screen, const QString& name) {
        return qobject_cast<DesignedButton*>(screen.stage().element(name));
    }
    // The guest options stay at their defaults, and with those both layouts still reach the
    // picker.
    void useTwoLayouts() {
        repository_->events().updateCurrentLayoutSet(design::PrintLayoutSet(
            {layoutNamed(QStringLiteral("classic"), QStringLiteral("Classic")),
             layoutNamed(QStringLiteral("strip"), QStringLiteral("Strip"))},
            QStringLiteral("classic"), {}));
    }
    // The welcome screen of the Czech default design with the start button's text and hidden
    // flag changed.
    void designStartButton(const QString& text, bool hidden) {
        // Starting from the complete default JSON keeps the rest of the design unchanged. The
        // index operator adds a missing key instead of failing, so a misspelt name would leave the
        // design as it was without an error.
        design::Json json = design::ScreenDesignConfig::defaults().json();
        json["welcome"]["start_button"]["text"] = text.toStdString();
        json["welcome"]["start_button"]["hidden"] = hidden;
        repository_->events().updateScreenDesignJson(QString::fromStdString(json.dump()));
    }
};

TEST_F(GuestScreenViewTest, TheDefaultStartViewFitsTheCanvasWithBlackBars) {
    createEvent();
    auto screen = shownScreen(kScreen);
    ASSERT_TRUE(waitFor([&] { return screen->state().snapshotLoaded(); }));
    DesignedButton* start = button(*screen, QStringLiteral("guest-start-button"));
    ASSERT_NE(start, nullptr);
    // No camera is connected, so the button is on the stage but can't be pressed.
    EXPECT_FALSE(start->isButtonEnabled());
    // A single layout needs no picker, and no frame has arrived for a preview.
    EXPECT_EQ(screen->stage().element(QStringLiteral("layout-picker")), nullptr);
    EXPECT_EQ(screen->stage().element(QStringLiteral("live-preview")), nullptr);
    auto* gallery = button(*screen, QStringLiteral("guest-gallery-button"));
    ASSERT_NE(gallery, nullptr);
    auto* operatorButton = screen->findChild<QToolButton*>(QStringLiteral("guest-operator-menu"));
    ASSERT_NE(operatorButton, nullptr);
    EXPECT_TRUE(operatorButton->isVisible());
    EXPECT_EQ(operatorButton->toolTip(), screen->state().strings().guestOperatorMenuTooltip());
    EXPECT_FALSE(
        screen->findChild<QToolButton*>(QStringLiteral("guest-countdown-cancel"))->isVisible());

    // The areas checked are 140 rows high and so end 12 rows before the canvas begins at 152. A
    // soft edge from scaling can't disturb them.
    const QImage image = grabScreenshot(*screen, kScreen, QStringLiteral("guest"),
                                        QStringLiteral("start-default-design"));
    // 1920 by 1080 scaled by 2/3: 720 rows high, 152 black rows above and below.
    EXPECT_GT(shareOfColour(image, QRect(0, 0, 1280, 140), Qt::black, 2), 0.9);
    // The lower bar above the status line (the camera is not there, which the line says).
    EXPECT_GT(shareOfColour(image, QRect(0, 1024 - 140, 1280, 60), Qt::black, 2), 0.9);
    // The start button of the design (#2563EB, shown disabled) at its scaled box.
    const QColor startColour = colourAt(image, QPoint(710 * 2 / 3 + 12, 152 + 770 * 2 / 3));
    // The sample lies at x = 473 + 12 = 485 and y = 152 + 513 = 665, just inside the button's left
    // edge. The design's blue is 235 against a red of 37; a lead of 40 leaves room for the paler
    // look of a disabled button.
    EXPECT_GT(startColour.blue(), startColour.red() + 40);
}

// The preview needs both the design's flag and a stored frame, so each round looks for it before
// and after the frame.
TEST_F(GuestScreenViewTest, TheStartViewShowsTheLivePreviewOnlyWithAFrame) {
    createEvent();
    for (const bool designed : {true, false}) {
        SCOPED_TRACE(designed);
        design::Json json = design::ScreenDesignConfig::defaults().json();
        json["welcome"]["show_live_preview"] = designed;
        repository_->events().updateScreenDesignJson(QString::fromStdString(json.dump()));
        auto screen = shownScreen(kScreen);
        ASSERT_TRUE(waitFor([&] { return screen->state().hardwareSnapshot().has_value(); }));
        EXPECT_EQ(screen->stage().element(QStringLiteral("live-preview")), nullptr);
        // A real picture is encoded because the preview decodes what it gets.
        QImage picture(64, 48, QImage::Format_RGB32);
        picture.fill(Qt::darkGreen);
        QByteArray jpeg;
        // The buffer writes straight into the byte array, so jpeg holds the whole picture once
        // save returns.
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "JPEG");
        screen->state().storePreviewFrame(devices::CameraPreviewFrame(jpeg));
        QGraphicsObject* preview = screen->stage().element(QStringLiteral("live-preview"));
        // There is no wait between storing the frame and this check: the stage must follow a new
        // frame at once.
        EXPECT_EQ(preview != nullptr, designed);
        if (preview) {
            // The next frame reaches the same preview, which keeps its decoded picture.
            screen->state().storePreviewFrame(devices::CameraPreviewFrame(jpeg));
            EXPECT_EQ(screen->stage().element(QStringLiteral("live-preview")), preview);
        }
    }
}

TEST_F(GuestScreenViewTest, TwoGuestLayoutsShowThePickerAndATapChoosesOne) {
    createEvent();
    useTwoLayouts();
    auto screen = shownScreen(kScreen);
    ASSERT_TRUE(waitFor([&] { return screen->state().snapshotLoaded(); }));
    // Both replies are awaited because a late one would rebuild the stage and could remove the
    // tile between the lookup and the click.
    ASSERT_TRUE(waitFor([&] { return screen->state().hardwareSnapshot().has_value(); }));
    ASSERT_NE(screen->stage().element(QStringLiteral("layout-picker")), nullptr);
    grabScreenshot(*screen, kScreen, QStringLiteral("guest"), QStringLiteral("start-two-layouts"));
    // Every change rebuilds the stage: the picker is looked up again after the grab.
    QGraphicsObject* picker = screen->stage().element(QStringLiteral("layout-picker"));
    ASSERT_NE(picker, nullptr);

    // The picker names its tiles after their layouts.
    QGraphicsObject* stripTile = nullptr;
    // Tiles may lie at any depth below the picker, so the search goes through all children. It is
    // a std::function because it calls itself. Plain items give a null object and are only
    // searched, not compared, and stripTile stays null if nothing matches.
    std::function<void(QGraphicsItem*)> find = [&](QGraphicsItem* item) {
        for (QGraphicsItem* child : item->childItems()) {
            QGraphicsObject* object = child->toGraphicsObject();
            if (object && object->objectName() == QStringLiteral("layout-tile-strip")) {
                stripTile = object;
                return;
            }
            find(child);
        }
    };
    find(picker);
    ASSERT_NE(stripTile, nullptr);
    // A graphics item isn't a widget, so the click goes to the stage's viewport at the point where
    // the tile's centre is drawn.
    QTest::mouseClick(screen->stage().viewport(), Qt::LeftButton, {},
                      screen->stage().viewCentre(stripTile));
    ASSERT_TRUE(waitFor(
        [&] { return screen->state().selectedNamedLayout().id() == QStringLiteral("strip"); }));
}

// The design hides the start button and names it "Smile!". Neither may take effect here: guests
// still need the button to start, and its label has to carry the price.
TEST_F(GuestScreenViewTest, TheStartButtonStaysWhenHiddenAndCarriesTheTerminalPrice) {
    createEvent([](storage::EventSettingsUpdate& update) {
        update.qrPayment =
            payments::EventQrPayment({.mode = payments::EventPaymentMode::paid,
                                      .method = payments::EventPaymentMethod::terminal});
    });
    setBoothQrPayment(payments::BoothQrPayment({.enabled = true}));
    designStartButton(QStringLiteral("Smile!"), true);
    openReadyTerminal();
    // The controller's own config is copied and only the price changed, so that the setup of the
    // ready terminal is kept. The update is run to its end before canPay is asked.
    payments::PaymentConfig priced = payments_->config();
    priced.priceMinor = 15000;
    mivo::testing::runTask(payments_->updateConfig(priced));
    // If the terminal couldn't take payments, the badge would say so instead of showing a price,
    // and the checks below would fail for the wrong reason.
    ASSERT_TRUE(payments_->canPay()) << payments_->message();

    auto screen = shownScreen(kScreen, false);
    ASSERT_TRUE(waitFor([&] { return screen->state().snapshotLoaded(); }));
    DesignedButton* start = button(*screen, QStringLiteral("guest-start-button"));
    ASSERT_NE(start, nullptr);
    // 15000 minor units give 150 Kč. The space before the currency is a non-breaking one, so an
    // ordinary space in the expected text wouldn't match.
    EXPECT_EQ(start->label(), QStringLiteral("Začít focení • 150\u00A0Kč"));
    auto* badge = screen->findChild<QLabel*>(QStringLiteral("guest-price-badge"));
    ASSERT_TRUE(badge->isVisible());
    EXPECT_EQ(badge->text(), QStringLiteral("150\u00A0Kč"));
    // A paid event offers no gallery, so its button is missing from the stage and not merely
    // disabled.
    EXPECT_EQ(button(*screen, QStringLiteral("guest-gallery-button")), nullptr);
    EXPECT_FALSE(
        screen->findChild<QLabel*>(QStringLiteral("guest-simulation-notice"))->isVisible());
    grabScreenshot(*screen, kScreen, QStringLiteral("guest"),
                   QStringLiteral("start-terminal-price"));
}

// The wait is for the phase itself, since the screen opens at start and enters the pause once the
// stored flag is loaded.
TEST_F(GuestScreenViewTest, AStoredPauseShowsTheOperatorsPauseScreen) {
    repository_->settings().updateTechnicalPauseActive(true);
    createEvent();
    auto screen = shownScreen(kScreen);
    ASSERT_TRUE(
        waitFor([&] { return screen->state().phase() == GuestBoothPhase::technicalPause; }));
    EXPECT_EQ(button(*screen, QStringLiteral("guest-start-button")), nullptr);
    EXPECT_NE(screen->stage().element(QStringLiteral("custom-element-technical_pause_message")),
              nullptr);
    // The operator menu has to stay during a pause, while the start button and the status bar go.
    EXPECT_TRUE(
        screen->findChild<QToolButton*>(QStringLiteral("guest-operator-menu"))->isVisible());
    EXPECT_FALSE(
        screen->findChild<GuestStatusBar*>(QStringLiteral("guest-status-bar"))->isVisible());
    const QImage image = grabScreenshot(*screen, kScreen, QStringLiteral("guest"),
                                        QStringLiteral("technical-pause"));
    // The operator's message: white text in the middle of the canvas.
    EXPECT_GT(shareOfColour(image, QRect(200, 400, 880, 200), Qt::white, 40), 0.01);
    // This comes last so that it covers the time until after the screenshot: no camera op was
    // sent. Printer polls are left out of the list, so they can't upset it.
    EXPECT_TRUE(coreOpsBesidesPrinterPolls().empty());
}

TEST_F(GuestScreenViewTest, TheControlsAboveTheViewFollowThePhase) {
    createEvent();
    auto screen = shownScreen(kScreen);
    // Startup sets a status of its own, so the hardware reply is awaited before the test sets
    // phases and texts.
    ASSERT_TRUE(waitFor([&] { return screen->state().hardwareSnapshot().has_value(); }));
    // These are child widgets of the screen and not elements of the stage, so the pointers stay
    // valid when a phase change rebuilds the stage.
    auto* operatorButton = screen->findChild<QToolButton*>(QStringLiteral("guest-operator-menu"));
    auto* cancel = screen->findChild<QToolButton*>(QStringLiteral("guest-countdown-cancel"));
    auto* status = screen->findChild<GuestStatusBar*>(QStringLiteral("guest-status-bar"));
    const auto warning = guestStatus(QStringLiteral("Camera?"), GuestStatusTone::warning);

    screen->state().setPhase(GuestBoothPhase::countdown, warning);
    EXPECT_TRUE(operatorButton->isVisible());
    EXPECT_TRUE(cancel->isVisible());
    EXPECT_EQ(cancel->size(), QSize(80, 80));
    // QRect::right() is the last column inside the rectangle, one less than left plus width. A
    // margin of 16 therefore gives 1280 - 16 - 1 = 1263.
    EXPECT_EQ(cancel->geometry().right(), kScreen.width() - 16 - 1);
    EXPECT_EQ(cancel->toolTip(), screen->state().strings().guestCancelCountdownTooltip());
    ASSERT_TRUE(status->isVisible());
    EXPECT_EQ(status->text(), QStringLiteral("Camera?"));
    EXPECT_EQ(status->tone(), GuestStatusTone::warning);

    // The same warning is passed again, so it is the phase that hides the bar and not the tone.
    screen->state().setPhase(GuestBoothPhase::gallery, warning);
    EXPECT_FALSE(operatorButton->isVisible());
    EXPECT_FALSE(cancel->isVisible());
    EXPECT_FALSE(status->isVisible());
}

// The status set at startup is translated again when the language changes. One set later keeps the
// text it was given, whatever the language.
TEST_F(GuestScreenViewTest, ALanguageChangeRenewsOnlyTheInitialStatus) {
    createEvent(
        [](storage::EventSettingsUpdate& update) { update.language = QStringLiteral("en"); });
    auto screen = shownScreen(kScreen);
    GuestBoothScreenState& state = screen->state();
    // The expected texts come from the localization tables, so the test holds when a translation
    // is reworded.
    const auto& english = l10n::lookupAppLocalizations(u"en");
    const auto& german = l10n::lookupAppLocalizations(u"de");
    ASSERT_TRUE(waitFor([&] { return state.statusText() == english.guestPreparingHardware(); }))
        << state.statusText().toStdString();
    EXPECT_EQ(localeController_.boothLocale(), QStringLiteral("en"));

    localeController_.applyEventLanguage(u"de");
    ASSERT_TRUE(waitFor([&] { return state.statusText() == german.guestPreparingHardware(); }));

    // A German text is set while German is active, so that a later renewal in English would show
    // as a difference.
    state.setPhase(GuestBoothPhase::start,
                   guestStatus(german.guestReady(), GuestStatusTone::success));
    localeController_.applyEventLanguage(u"en");
    // The wait makes sure the new language has arrived. Without it the next check could pass
    // simply because nothing had happened yet.
    ASSERT_TRUE(waitFor([&] { return localeScope_.locale() == QStringLiteral("en"); }));
    EXPECT_EQ(state.statusText(), german.guestReady());
}

TEST_F(GuestScreenViewTest, AfterTheNextFrameRunsOnceTheScreenHasPaintedAndNotAfterItClosed) {
    auto screen = shownScreen(kScreen);
    int runs = 0;
    screen->state().runAfterNextFrame([&] { ++runs; });
    // Registering the callback mustn't run it, not even when the screen has already been painted
    // before.
    EXPECT_EQ(runs, 0);
    // The phase is set again to give the screen a reason to paint, and that frame releases the
    // callback.
    screen->state().setPhase(GuestBoothPhase::start, {});
    ASSERT_TRUE(waitFor([&] { return runs == 1; }));

    screen->state().runAfterNextFrame([&] { ++runs; });
    // Disposal comes between registering and painting, so the callback is still waiting when the
    // screen closes.
    screen->state().dispose();
    // This asks for the repaint that would otherwise run the waiting callback. That nothing
    // happens can't be waited for as a condition, so the event loop runs for a fixed 100 ms and
    // the count must still be 1.
    screen->stage().viewport()->update();
    QTest::qWait(100);
    EXPECT_EQ(runs, 1);
}

} // namespace
} // namespace mivo::guest
