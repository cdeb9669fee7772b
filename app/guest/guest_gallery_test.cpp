// The guest gallery among the screen's real peers: the store's photos in the dark grid, the idle
// watch on real presses and drags with hand-fired timers, and printing to the fake native core,
// which records the sheets and the cut flag of every print call.
#include "app/admin/gallery_photo_preview.h"
#include "app/devices/boundary_bytes_for_test.h"
#include "app/guest/guest_gallery_fixture_for_test.h"
#include "app/guest/guest_gallery_recent.h"
#include "app/l10n/app_localizations.h"
#include "testing/screenshots.h"

#include <QFile>
#include <QLabel>
#include <QScrollArea>
#include <QToolButton>
#include <gtest/gtest.h>

namespace mivo::guest {
namespace {

using namespace testing;
using mivo::testing::grabScreenshot;

// The tests fire timers by this interval, so the idle time runs out without a real wait.
const std::chrono::milliseconds kIdle = GuestGallery::kIdleTimeout;

TEST_F(GuestGalleryTest, TheGalleryShowsTheEventsPhotosAndClosesAMinuteAfterTheLastTouch) {
    createEvent();
    // Saved oldest first, so the order expected in the grid is the reverse of the order of saving.
    const storage::GalleryPhotoRecord older = storePhoto(QColor(40, 160, 60));
    const storage::GalleryPhotoRecord newer = storePhoto(QColor(40, 90, 200));
    GuestBoothScreen& screen = showStart();
    GuestGalleryView& view = openGallery(screen);
    GuestBoothScreenState& state = screen.state();
    EXPECT_EQ(state.phase(), GuestBoothPhase::gallery);
    EXPECT_TRUE(state.gallery().idleWatchActive());
    ASSERT_EQ(cards(view).size(), 2u);
    // Newest first, in the dark style, with a print on every tile.
    EXPECT_EQ(view.grid().inputs().photos[0].id, newer.id);
    EXPECT_EQ(view.grid().inputs().photos[1].id, older.id);
    EXPECT_TRUE(view.grid().inputs().dark);
    EXPECT_TRUE(cardPrint(cards(view)[0])->isEnabled());
    EXPECT_EQ(view.findChild<QLabel*>(QStringLiteral("guest-gallery-title"))->text(),
              state.strings().guestGalleryTitle());
    EXPECT_EQ(view.findChild<QToolButton*>(QStringLiteral("guest-gallery-back"))->toolTip(),
              state.strings().guestGalleryBackAction());
    EXPECT_TRUE(view.findChild<QToolButton*>(QStringLiteral("guest-gallery-refresh"))->isEnabled());
    // The refresh button loads what the store holds now.
    const storage::GalleryPhotoRecord newest = storePhoto(QColor(200, 60, 140));
    QTest::mouseClick(view.findChild<QToolButton*>(QStringLiteral("guest-gallery-refresh")),
                      Qt::LeftButton);
    // The third photo was stored after the gallery opened, so a count of three shows that the list
    // was read again.
    ASSERT_TRUE(waitFor([&] { return cards(view).size() == 3; }));
    EXPECT_EQ(view.grid().inputs().photos[0].id, newest.id);
    // The operator's button is not over the gallery.
    EXPECT_FALSE(screen.findChild<QWidget*>(QStringLiteral("guest-operator-menu"))->isVisible());

    // The thumbnails are decoded off the UI thread: both are drawn before the grab.
    ASSERT_TRUE(waitFor([&] {
        // Each photo is one plain colour, so the share of the picture in that colour tells whether
        // its thumbnail is drawn. Both older photos need more than 2 per cent of the whole grab;
        // the newest is not waited for.
        const QImage now = navigator_->grab().toImage();
        return mivo::testing::shareOfColour(now, now.rect(), QColor(40, 90, 200)) > 0.02 &&
               mivo::testing::shareOfColour(now, now.rect(), QColor(40, 160, 60)) > 0.02;
    }));
    const QImage shot =
        grabScreenshot(*navigator_, kScreen, QStringLiteral("guest"), QStringLiteral("gallery"));
    // A point 4 pixels from the left and bottom edges lies clear of the tiles and shows that the
    // black ground reaches the corner.
    EXPECT_TRUE(mivo::testing::sameColour(
        mivo::testing::colourAt(shot, QPoint(4, kScreen.height() - 4)), Qt::black));
    EXPECT_GT(mivo::testing::shareOfColour(shot, shot.rect(), QColor(40, 90, 200)), 0.02);
    EXPECT_GT(mivo::testing::shareOfColour(shot, shot.rect(), QColor(40, 160, 60)), 0.02);

    // A press anywhere, and a drag, start the minute again.
    QWidget* grid = view.grid().scrollArea()->viewport();
    // Counts timers started, not timers running: a restart swaps one timer for another and would
    // leave the running number unchanged.
    const long before = idleTimersStarted();
    QTest::mousePress(grid, Qt::LeftButton, {}, QPoint(40, 40));
    QTest::mouseRelease(grid, Qt::LeftButton, {}, QPoint(40, 40));
    EXPECT_GT(idleTimersStarted(), before);
    const long afterPress = idleTimersStarted();
    // A move has no button that caused it, so the first button argument is none; the left button
    // in the set of held buttons is what makes this a drag and not a hover.
    QMouseEvent drag(QEvent::MouseMove, QPointF(60, 90), grid->mapToGlobal(QPointF(60, 90)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(grid, &drag);
    EXPECT_GT(idleTimersStarted(), afterPress);
    EXPECT_EQ(state.phase(), GuestBoothPhase::gallery);

    // The phase is read right after the firing, so the gallery has to close within that call.
    timers_->fire(kIdle);
    EXPECT_EQ(state.phase(), GuestBoothPhase::start);
    // The log gives the time in seconds, so this also pins the length of the timeout to one
    // minute.
    EXPECT_NE(guestFlowLog().find("gallery idle_timeout seconds=60"), std::string::npos);
    EXPECT_FALSE(state.gallery().idleWatchActive());
    EXPECT_FALSE(view.isVisible());
    // Touches on the start screen no longer keep a gallery timer.
    const long closed = idleTimersStarted();
    QTest::mouseClick(screen.stage().viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(idleTimersStarted(), closed);
}

// Each row opens the gallery afresh and leaves it by another path. The running minute timers are
// counted before, during and after the visit and must go n, n + 1, n; without the middle count, a
// watch that never started would pass as one that was removed.
TEST_F(GuestGalleryTest, EveryWayOutOfTheGalleryRemovesItsWatch) {
    createEvent();
    storePhoto(Qt::darkCyan);
    struct Row {
        const char* name;
        // Takes the screen as an argument because the table is built before any row has one.
        std::function<void(GuestBoothScreen&)> leave;
    };
    const std::vector<Row> rows{
        {"back button",
         [](GuestBoothScreen& screen) {
             QTest::mouseClick(screen.galleryView()->findChild<QToolButton*>(
                                   QStringLiteral("guest-gallery-back")),
                               Qt::LeftButton);
         }},
        {"return to start", [](GuestBoothScreen& screen) { screen.state().returnToStart(); }},
        {"screen closes", [](GuestBoothScreen& screen) { screen.state().dispose(); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        GuestBoothScreen& screen = showStart();
        // Other steps of the screen may keep minute timers of their own.
        const auto runningMinutes = [&] {
            // Kept in a local so that begin and end belong to the same container.
            const auto running = timers_->runningIntervals();
            return std::count(running.begin(), running.end(), kIdle);
        };
        const long before = runningMinutes();
        openGallery(screen);
        ASSERT_TRUE(screen.state().gallery().idleWatchActive());
        EXPECT_EQ(runningMinutes(), before + 1);
        row.leave(screen);
        // Read with no wait in between: the watch has to be gone when the leaving call returns.
        EXPECT_FALSE(screen.state().gallery().idleWatchActive());
        EXPECT_EQ(runningMinutes(), before);
        // The phase is checked only for the rows that leave the screen alive.
        if (!screen.state().disposed()) {
            EXPECT_EQ(screen.state().phase(), GuestBoothPhase::start);
        }
        // The next row starts without this row's navigator; nothing uses the screen reference past
        // this point.
        navigator_.reset();
    }
}

// Fires the idle time twice over: first with dialogs open, which it closes without printing, then
// with a print kept running by the fake core, which it must not interrupt.
TEST_F(GuestGalleryTest, ARunningPrintHoldsOffTheTimeoutAndTheCopiesDialogClosesWithIt) {
    createEvent([](storage::EventSettingsUpdate& u) { u.manualPrintDefaultCopies = 1; });
    const storage::GalleryPhotoRecord photo = storePhoto(Qt::darkMagenta);
    GuestBoothScreen& screen = showStart();
    GuestGalleryView& view = openGallery(screen);
    GuestBoothScreenState& state = screen.state();

    // A time-out while the preview and the copies dialog over it are open closes both and
    // returns to start.
    QTest::mouseClick(cards(view)[0], Qt::LeftButton, {}, cards(view)[0]->rect().center());
    ASSERT_TRUE(waitFor([&] { return dialog<admin::GalleryPhotoPreviewDialog>() != nullptr; }));
    QTest::mouseClick(dialog<admin::GalleryPhotoPreviewDialog>()->findChild<QPushButton*>(
                          QStringLiteral("galleryPreviewPrint")),
                      Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return dialog<admin::PrintCopiesDialog>() != nullptr; }));
    // Two shows that asking for a print left the preview open, so the timeout has a stack of
    // dialogs to close and not just one.
    EXPECT_EQ(navigator_->dialogs().size(), 2u);
    timers_->fire(kIdle);
    EXPECT_TRUE(waitFor([&] { return navigator_->dialogs().empty(); }));
    EXPECT_EQ(state.phase(), GuestBoothPhase::start);
    // No print is expected, so there is no condition to wait for. The fixed pause gives a wrongly
    // started one time to reach the core before the list of calls is read.
    QTest::qWait(50);
    EXPECT_TRUE(printCalls().empty());

    // While a print runs the gallery stays.
    openGallery(screen);
    // The core's answer is held back, which keeps the print running for as long as the test needs
    // to fire the idle time.
    core_.hold(kPrintPhotoOp, true);
    QTest::mouseClick(cardPrint(cards(*screen.galleryView())[0]), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return dialog<admin::PrintCopiesDialog>() != nullptr; }));
    confirmCopies();
    // Both conditions matter: the call has reached the core, and the screen still counts the print
    // as running.
    ASSERT_TRUE(waitFor([&] { return printCalls().size() == 1 && state.printing(); }));
    EXPECT_EQ(printCalls()[0].path, photo.path);
    EXPECT_FALSE(screen.galleryView()
                     ->findChild<QToolButton*>(QStringLiteral("guest-gallery-refresh"))
                     ->isEnabled());
    // The grid is blocked along with the header's button, as the view hands a running print on to
    // it as busy.
    EXPECT_TRUE(screen.galleryView()->grid().inputs().busy);
    // Three rounds show that a timeout that is put off stays armed. Had the first firing ended the
    // watch, the one after the print would have nothing left to close the gallery with.
    for (int round = 0; round < 3; ++round) {
        timers_->fire(kIdle);
        EXPECT_EQ(state.phase(), GuestBoothPhase::gallery);
    }
    core_.hold(kPrintPhotoOp, false);
    ASSERT_TRUE(waitFor([&] { return !state.printing(); }));
    // With the print over, the same interval that was put off three times now ends the visit.
    timers_->fire(kIdle);
    EXPECT_EQ(state.phase(), GuestBoothPhase::start);
}

// Each row turns one of the two print settings off and leaves the other on, so the text shown
// tells which of them stopped the print.
TEST_F(GuestGalleryTest, WithPrintingOffNothingOffersAPrintAndARequestTellsWhy) {
    struct Row {
        const char* name;
        bool printEnabled;
        bool manualPrint;
        // A pointer to the accessor and not the text itself, since the strings are taken from a
        // screen that does not exist yet when the table is built.
        QString (l10n::AppLocalizations::*text)() const;
    };
    const std::vector<Row> rows{
        {"printing off", false, true, &l10n::AppLocalizations::guestPrintingUnavailable},
        {"manual printing off", true, false, &l10n::AppLocalizations::guestExtraCopiesUnavailable},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The event carries the row's settings, so it is created anew before the row's screen is
        // shown.
        createEvent([&](storage::EventSettingsUpdate& u) {
            u.printEnabled = row.printEnabled;
            u.manualPrintEnabled = row.manualPrint;
        });
        const storage::GalleryPhotoRecord photo = storePhoto(Qt::darkYellow);
        GuestBoothScreen& screen = showStart();
        GuestGalleryView& view = openGallery(screen);
        GuestBoothScreenState& state = screen.state();
        EXPECT_FALSE(state.gallery().printingAllowed());
        EXPECT_FALSE(cardPrint(cards(view)[0])->isEnabled());

        // The preview has no print either.
        QTest::mouseClick(cards(view)[0], Qt::LeftButton, {}, cards(view)[0]->rect().center());
        ASSERT_TRUE(waitFor([&] { return dialog<admin::GalleryPhotoPreviewDialog>() != nullptr; }));
        auto* preview = dialog<admin::GalleryPhotoPreviewDialog>();
        EXPECT_FALSE(
            preview->findChild<QPushButton*>(QStringLiteral("galleryPreviewPrint"))->isEnabled());
        // The preview is closed first, so the request below starts with no dialog open.
        preview->reject();
        ASSERT_TRUE(waitFor([&] { return navigator_->dialogs().empty(); }));

        // With the buttons disabled no tap can ask for a print, so the gallery is asked directly.
        // The task has to end by itself, as no copies dialog opens that could be confirmed.
        runTask(state.gallery().printPhoto(photo));
        // Applies the row's accessor to this screen's strings: for the first row it reads
        // guestPrintingUnavailable().
        const QString expected = (state.strings().*row.text)();
        ASSERT_TRUE(state.status());
        EXPECT_EQ(state.status()->text, expected);
        // Neutral and not an error: a setting rules the print out, and nothing has failed.
        EXPECT_EQ(state.status()->tone, GuestStatusTone::neutral);
        EXPECT_EQ(snackText(), expected);
        EXPECT_EQ(dialog<admin::PrintCopiesDialog>(), nullptr);
        EXPECT_TRUE(printCalls().empty());
        // The gallery's time-out takes its message with it.
        timers_->fire(kIdle);
        EXPECT_EQ(state.phase(), GuestBoothPhase::start);
        EXPECT_EQ(snackText(), QString());
        navigator_.reset();
    }
}

// The layout's sheets are cut and give two copies each, so four copies need 4 / 2 = 2 sheets. The
// second half asks for a photo whose file is gone and checks that no further call reaches the
// core.
TEST_F(GuestGalleryTest, FourCutCopiesAreTwoSheetsAndAMissingFileIsAPrinterProblem) {
    const design::NamedPrintLayout cutLayout = qrLayout(false, true);
    createEvent([](storage::EventSettingsUpdate& u) {
        u.manualPrintDefaultCopies = 4;
        u.manualPrintMaxCopies = 10;
    });
    // Makes the cut layout the event's current one; both photos below are stored under its id.
    repository_->events().updateCurrentLayoutSet(
        design::PrintLayoutSet({cutLayout}, cutLayout.id()));
    // The reply is in place before the screen is shown, because the test does not ask for the
    // snapshot itself and only waits until the state has one.
    core_.ok(kHardwareSnapshotOp, hardwareSnapshotReply(false, true));
    const storage::GalleryPhotoRecord missing = storePhoto(Qt::darkRed, cutLayout.id());
    const storage::GalleryPhotoRecord photo = storePhoto(Qt::darkGreen, cutLayout.id());
    GuestBoothScreen& screen = showStart();
    GuestBoothScreenState& state = screen.state();
    ASSERT_TRUE(waitFor([&] { return state.hardwareSnapshot().has_value(); }));
    openGallery(screen);

    // Started but not awaited: the task stops at the copies dialog, and finish() can only return
    // once the test has confirmed it.
    auto printing = mivo::testing::startTask(state.gallery().printPhoto(photo));
    ASSERT_TRUE(waitFor([&] { return dialog<admin::PrintCopiesDialog>() != nullptr; }));
    auto* copies = dialog<admin::PrintCopiesDialog>();
    // The dialog counts copies, not sheets: the 4 shown here reaches the core as 2.
    EXPECT_EQ(copies->findChild<QLabel*>(QStringLiteral("printCopiesCount"))->text(),
              QStringLiteral("4"));
    EXPECT_EQ(copies->findChild<QLabel*>(QStringLiteral("printCopiesTitle"))->text(),
              state.strings().guestPrintPhotoDialogTitle());
    confirmCopies();
    printing.finish();
    ASSERT_EQ(printCalls().size(), 1u);
    EXPECT_EQ(printCalls()[0].path, photo.path);
    EXPECT_EQ(printCalls()[0].sheets, 2u);
    EXPECT_TRUE(printCalls()[0].cut);
    EXPECT_FALSE(state.printing());

    // The file goes after its record was stored, so the record still looks complete while its path
    // leads nowhere.
    ASSERT_TRUE(QFile::remove(missing.path));
    auto refused = mivo::testing::startTask(state.gallery().printPhoto(missing));
    // The missing file does not keep the dialog from opening; the refusal comes only after the
    // copies are confirmed.
    ASSERT_TRUE(waitFor([&] { return dialog<admin::PrintCopiesDialog>() != nullptr; }));
    confirmCopies();
    refused.finish();
    // Still the single call of the first photo, so the second print stopped before the core.
    EXPECT_EQ(printCalls().size(), 1u);
    ASSERT_TRUE(state.status());
    EXPECT_EQ(state.status()->text, state.strings().guestPrinterProblem());
    EXPECT_EQ(state.status()->tone, GuestStatusTone::error);
    EXPECT_EQ(snackText(), state.strings().guestPrinterProblem());
}

// Breaks the store after one good load of both lists and then reloads them: the gallery keeps its
// photo and says so with an error, while the strip gives its photo up.
TEST_F(GuestGalleryTest, AFailedLoadTellsTheGuestAndKeepsTheLastPhotos) {
    createEvent();
    storePhoto(Qt::darkCyan);
    GuestBoothScreen& screen = showStart();
    GuestGalleryView& view = openGallery(screen);
    GuestBoothScreenState& state = screen.state();
    // Filled first, so that the empty strip at the end is the result of the failed reload and not
    // its initial state.
    state.recentPhotos().refreshRecentStrip();
    ASSERT_EQ(state.recentPhotos().photos().size(), 1u);
    {
        // The block ends the test's own connection before the screen reads the store again.
        SQLite::Database database = store_.inspect();
        // Only the table's name changes, so the database can still be opened and it is the query
        // for photos that fails.
        database.exec("alter table photos rename to photos_gone");
    }
    QTest::mouseClick(view.findChild<QToolButton*>(QStringLiteral("guest-gallery-refresh")),
                      Qt::LeftButton);
    // Read without a wait: the failed load is already over when the click returns.
    EXPECT_FALSE(state.gallery().loading());
    ASSERT_TRUE(state.status());
    EXPECT_EQ(state.status()->text, state.strings().guestGalleryLoadFailed());
    EXPECT_EQ(state.status()->tone, GuestStatusTone::error);
    EXPECT_EQ(snackText(), state.strings().guestGalleryLoadFailed());
    EXPECT_EQ(state.gallery().photos().size(), 1u);
    // The button is free again after the failure, so the guest can try once more.
    EXPECT_TRUE(view.findChild<QToolButton*>(QStringLiteral("guest-gallery-refresh"))->isEnabled());

    // The recent strip, reloaded from the same store, is empty.
    state.recentPhotos().refreshRecentStrip();
    EXPECT_TRUE(state.recentPhotos().photos().empty());
}

// Here the core answers the call and its reply refuses the job. That is another path than a
// missing file, which stops the print before the core is called, yet the guest reads the same
// text.
TEST_F(GuestGalleryTest, ARefusedJobIsTheStatusAndAGalleryMessage) {
    createEvent();
    core_.ok(kPrintPhotoOp, printJobReply(false));
    const storage::GalleryPhotoRecord photo = storePhoto(Qt::darkBlue);
    GuestBoothScreen& screen = showStart();
    openGallery(screen);
    GuestBoothScreenState& state = screen.state();
    auto printing = mivo::testing::startTask(state.gallery().printPhoto(photo));
    ASSERT_TRUE(waitFor([&] { return dialog<admin::PrintCopiesDialog>() != nullptr; }));
    confirmCopies();
    printing.finish();
    // The call was made, so the message checked next stems from the reply and not from a check
    // ahead of it.
    ASSERT_EQ(printCalls().size(), 1u);
    EXPECT_EQ(state.status()->text, state.strings().guestPrinterProblem());
    EXPECT_EQ(snackText(), state.strings().guestPrinterProblem());
    EXPECT_FALSE(state.printing());
    // The refusal does not end the visit: the guest stays in the gallery and can choose again.
    EXPECT_EQ(state.phase(), GuestBoothPhase::gallery);
}

} // namespace
// What a guest reads when a step fails under them: the step's own text in the event's language,
// whatever the failure was, and never the failure's own text. Each row breaks what its step needs
// and then does what the guest does; the screen then tells the guest in its status and a gallery
// message.
TEST_F(GuestGalleryTest, AFailureShowsTheGuestItsStepsTextInTheEventsLanguage) {
    using Act = std::function<void(GuestGalleryView&)>;
    const Act refreshWithoutPhotosTable = [&](GuestGalleryView& view) {
        SQLite::Database database = store_.inspect();
        database.exec("alter table photos rename to photos_gone");
        QTest::mouseClick(view.findChild<QToolButton*>(QStringLiteral("guest-gallery-refresh")),
                          Qt::LeftButton);
        // The name is put back because the next row creates an event and stores a photo in the
        // same store. This can follow the click directly, since the load has finished when the
        // click returns.
        database.exec("alter table photos_gone rename to photos");
    };
    const Act printWithFailingPrinter = [&](GuestGalleryView& view) {
        // The reply's text holds the word "unreachable", which the row then looks for in what the
        // guest sees.
        core_.reply(kPrintPhotoOp,
                    devices::testing::Bytes().u8(1).text("printer unreachable").data());
        QTest::mouseClick(cardPrint(cards(view)[0]), Qt::LeftButton);
        // A failed ASSERT leaves only this lambda; the checks in the row's loop still run.
        ASSERT_TRUE(waitFor([&] { return dialog<admin::PrintCopiesDialog>() != nullptr; }));
        confirmCopies();
        // The message has to be there before the good reply is restored on the next line, or the
        // print under test could pick up that reply and succeed.
        ASSERT_TRUE(waitFor([&] { return !snackText().isEmpty(); }));
        core_.ok(kPrintPhotoOp, printJobReply(true));
    };
    struct Row {
        const char* name;
        QString language;
        Act act;
        // Written out in full and not read from the strings class, so a wrong choice of language
        // fails the row too.
        QString shown;
        // A text of the failure itself, which the guest must not read.
        QString notShown;
    };
    // The last column takes a word from each failure: "photos" is the name of the table that is
    // gone, and "unreachable" is part of the printer's reply. The first two rows differ in
    // language alone.
    const std::vector<Row> rows{
        {"the list cannot be read", QStringLiteral("cs"), refreshWithoutPhotosTable,
         QStringLiteral("Galerie se nenačetla."), QStringLiteral("photos")},
        {"the list cannot be read, in English", QStringLiteral("en"), refreshWithoutPhotosTable,
         QStringLiteral("The gallery didn't load."), QStringLiteral("photos")},
        {"the printer call fails", QStringLiteral("de"), printWithFailingPrinter,
         QStringLiteral(
             "Der Drucker braucht Aufmerksamkeit. Bitte wenden Sie sich an das Personal."),
         QStringLiteral("unreachable")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The language is set with the event, before the screen that has to speak it is shown.
        createEvent([&](storage::EventSettingsUpdate& update) { update.language = row.language; });
        storePhoto(Qt::darkGreen);
        GuestBoothScreen& screen = showStart();
        GuestGalleryView& view = openGallery(screen);
        row.act(view);
        GuestBoothScreenState& state = screen.state();
        ASSERT_TRUE(state.status());
        EXPECT_EQ(state.status()->text, row.shown);
        EXPECT_EQ(state.status()->tone, GuestStatusTone::error);
        EXPECT_EQ(snackText(), row.shown);
        EXPECT_FALSE(snackText().contains(row.notShown));
        // A failed print has to clear this as well, because the refresh button stays disabled
        // while a print runs.
        EXPECT_FALSE(state.printing());
        EXPECT_EQ(state.phase(), GuestBoothPhase::gallery);
    }
}

} // namespace mivo::guest
