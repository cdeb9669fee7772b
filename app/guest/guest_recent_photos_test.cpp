// The result's strip of recent photos among the screen's real peers: what the store holds after
// earlier sessions, the tiles on the stage tapped like a guest, and what a recent photo on the
// result changes (its print, its download link, the filter strip and the retry button gone).
#include "app/design/errors.h"
#include "app/guest/guest_filter_choice.h"
#include "app/guest/guest_gallery_fixture_for_test.h"
#include "app/guest/guest_gallery_recent.h"
#include "app/guest/guest_session_upload.h"
#include "app/guest/recent_photo_strip.h"
#include "app/l10n/app_localizations.h"
#include "app/storage/session_code_store.h"
#include "testing/screenshots.h"

#include <QFile>
#include <QLabel>
#include <gtest/gtest.h>

namespace mivo::guest {
namespace {

using namespace testing;
using mivo::testing::grabScreenshot;

// The picture of the stored photo that the tests open. They recognise it on the result by the
// colour of the preview's centre pixel, so it must differ clearly from the other colours stored
// beside it.
const QColor kOlderColour(30, 170, 90);

// The helpers keep no pointers: each looks the strip and its tiles up by object name at the time
// of the call. A wait runs the event loop, in which the stage may replace its elements, so a test
// should look a tile up again after waiting.
class GuestRecentStripTest : public GuestGalleryTest {
  protected:
    // The default design with a strip of at most maxPhotos, the filter strip shown and a retry
    // button beside the others.
    void useDesign(int maxPhotos) {
        // Starts from the default design and changes single keys, so box, spacing and selection
        // colour of the strip stay at their defaults, which later checks count on. The tests call
        // this after createEvent and before the screen is shown.
        design::Json document = design::ScreenDesignConfig::defaults().json();
        design::Json& sharing = document["sharing"];
        sharing["recent_strip"]["max_photos"] = maxPhotos;
        sharing["filter_strip"]["hidden"] = false;
        sharing["buttons"].push_back({{"id", "retry"},
                                      {"text", "Retry"},
                                      {"action", "retry_upload"},
                                      {"box", {{"x", 1280}, {"y", 900}, {"w", 420}, {"h", 86}}}});
        repository_->events().updateScreenDesignJson(QString::fromStdString(document.dump()));
    }
    static RecentPhotoStrip* strip(GuestBoothScreen& screen) {
        // Null when the stage has no such element or it is of another type. Tests use that null as
        // the proof that no strip is offered.
        return qobject_cast<RecentPhotoStrip*>(
            screen.stage().element(QStringLiteral("result-recent-strip")));
    }
    // Null both without a strip and without a tile for this id, so a wait can poll it while the
    // stage is still being rebuilt.
    static RecentPhotoTile* tile(GuestBoothScreen& screen, const QString& id) {
        RecentPhotoStrip* shown = strip(screen);
        if (!shown) {
            return nullptr;
        }
        for (RecentPhotoTile* candidate : shown->tiles()) {
            if (candidate->objectName() == QStringLiteral("recent-photo-") + id) {
                return candidate;
            }
        }
        return nullptr;
    }
    // The tiles on screen, every picture decoded.
    bool stripDrawn(GuestBoothScreen& screen, std::size_t count) {
        return waitFor([&] {
            RecentPhotoStrip* shown = strip(screen);
            if (!shown || shown->tiles().size() != count) {
                // The count is compared before the pictures are looked at, because all_of is true
                // for an empty list: a strip without tiles would otherwise pass as drawn.
                return false;
            }
            screen.stage().viewport()->repaint();
            return std::all_of(shown->tiles().begin(), shown->tiles().end(),
                               [](RecentPhotoTile* t) { return !t->picture().isNull(); });
        });
    }
    void tapTile(GuestBoothScreen& screen, const QString& id) {
        // The click goes to the stage's viewport and not to the tile itself, so it takes the way
        // of a guest's tap through the scene. A missing tile ends only this helper; the test goes
        // on to its own wait for the effect of the tap.
        RecentPhotoTile* target = tile(screen, id);
        ASSERT_NE(target, nullptr) << id.toStdString();
        QTest::mouseClick(screen.stage().viewport(), Qt::LeftButton, {},
                          screen.stage().viewCentre(target));
    }
    static QString shownPath(GuestBoothScreen& screen) {
        // An empty path stands for no photo shown, so a comparison with a real file's path simply
        // fails instead of reading an empty optional.
        const auto shown = screen.state().shownResultPhoto();
        return shown ? shown->path() : QString();
    }
    // Keeps the order of the list, as the tests compare the order as well as the ids.
    static std::vector<QString> stripIds(const GuestBoothScreenState& state) {
        std::vector<QString> ids;
        for (const storage::GalleryPhotoRecord& photo : state.recentPhotos().photos()) {
            ids.push_back(photo.id);
        }
        return ids;
    }
};

TEST_F(GuestRecentStripTest, TheStripHoldsTheNewestLocalPhotosWhoseFilesExist) {
    createEvent();
    useDesign(3);
    const storage::GalleryPhotoRecord oldest = storePhoto(Qt::darkRed);
    const storage::GalleryPhotoRecord gone = storePhoto(Qt::darkGray);
    const storage::GalleryPhotoRecord newer = storePhoto(kOlderColour);
    // Only the file goes; its record stays in the store, so the strip has to look at the disk to
    // leave this photo out.
    ASSERT_TRUE(QFile::remove(gone.path));
    // A photo that exists only in the cloud, newer than all of them.
    const QString thumb = QString::fromStdString((store_.root() / "cloud-thumb.png").string());
    // The thumbnail really exists on disk and the record below belongs to the current event. The
    // photo is therefore left out for having no local original, and not for lack of a picture or
    // for another event.
    writeFile(thumb, pngOf(Qt::yellow));
    repository_->galleries().upsertRemotePhoto(
        {.downloadCode = QStringLiteral("cloudcode"),
         .eventId = repository_->events().loadAdminSnapshot().currentEvent->id,
         .photoId = QStringLiteral("cloud-photo"),
         .sessionId = QStringLiteral("cloud-session"),
         .thumbUrl = QStringLiteral("https://example.invalid/t.png"),
         .thumbPath = thumb,
         .fullUrl = QStringLiteral("https://example.invalid/f.png"),
         .contentType = QStringLiteral("image/png"),
         .createdAt = QStringLiteral("2030-01-01T00:00:00.000Z")});

    GuestBoothScreen& screen = showFinished(false);
    GuestBoothScreenState& state = screen.state();
    const QString session = state.session().resultRecord->photoId;
    // Newest first the store has cloud, session, newer, gone and oldest. The limit of three counts
    // only the photos that can be shown: cutting to three before dropping the cloud and the gone
    // one would leave just session and newer.
    EXPECT_EQ(stripIds(state), (std::vector<QString>{session, newer.id, oldest.id}));
    ASSERT_TRUE(stripDrawn(screen, 3));
    // The session's own tile is the selected one, drawn from the photo in memory.
    EXPECT_TRUE(tile(screen, session)->inputs().selected);
    EXPECT_EQ(tile(screen, session)->inputs().memory, state.resultPhoto()->bytes());
    EXPECT_FALSE(tile(screen, newer.id)->inputs().selected);
    // A tile read from a file holds a picture of the fixed decode width, whatever the size of the
    // photo.
    EXPECT_EQ(tile(screen, newer.id)->picture().width(), RecentPhotoTile::kDecodeWidth);
}

// Walks one finished session through the whole life of a selection: open an older photo, use its
// link and its print, go back to the session's photo, drag the strip, and return to the start. The
// steps build on each other, so their order matters.
TEST_F(GuestRecentStripTest, ARecentPhotoTakesTheResultsPlaceWithItsOwnPrintAndLink) {
    createEvent([](storage::EventSettingsUpdate& u) {
        u.emailEnabled = true;
        u.manualPrintDefaultCopies = 1;
    });
    useDesign(10);
    // More than the strip's box holds: it scrolls.
    for (const QColor colour : {QColor(200, 150, 40), QColor(120, 60, 170), QColor(40, 150, 200)}) {
        storePhoto(colour);
    }
    const storage::GalleryPhotoRecord older = storePhoto(kOlderColour);
    const QString link = QStringLiteral("https://photos.example/f/olderCode");
    // Queueing gives the photo its download code, and marking it uploaded then stores its link.
    // The next test stops after the first step to get a photo with a code and no link.
    repository_->sessionPhotos().queuePhotoUpload(older.id, QStringLiteral("olderCode"), older.path,
                                                  QStringLiteral("original"));
    repository_->sessionPhotos().markPhotoUploaded(older.id, link);

    GuestBoothScreen& screen = showFinished(false);
    GuestBoothScreenState& state = screen.state();
    const QString sessionPath = state.resultPhoto()->path();
    // Three coloured photos, the older one and the session's own make five, well within the limit
    // of ten.
    ASSERT_TRUE(stripDrawn(screen, 5));
    // The filter strip and the retry button have to be there first; otherwise finding them gone
    // after the tap would prove nothing.
    ASSERT_TRUE(state.filterChoice().session());
    EXPECT_NE(screen.stage().element(QStringLiteral("result-filter-strip")), nullptr);
    EXPECT_NE(resultButton(screen, QStringLiteral("retry")), nullptr);
    EXPECT_FALSE(state.resultViewInputs().canSendEmail); // not signed in: no code of its own

    tapTile(screen, older.id);
    ASSERT_TRUE(waitFor([&] { return shownPath(screen) == older.path; }));
    // The state changes first and the drawing follows, so the selected tile and the preview's
    // pixel get a wait of their own. Tile and preview are looked up in every round and may be null
    // in between.
    EXPECT_TRUE(waitFor([&] {
        auto* preview = resultPreview(screen);
        return preview && tile(screen, older.id) && tile(screen, older.id)->inputs().selected &&
               mivo::testing::sameColour(
                   preview->shownImage().pixelColor(preview->shownImage().rect().center()),
                   kOlderColour);
    }));
    // Filters and the retry belong to the session's own photo, so both go while another one is
    // shown.
    EXPECT_EQ(screen.stage().element(QStringLiteral("result-filter-strip")), nullptr);
    EXPECT_EQ(resultButton(screen, QStringLiteral("retry")), nullptr);
    const ResultViewInputs inputs = state.resultViewInputs();
    EXPECT_EQ(inputs.downloadUrl, link);
    // This was false before the tap. The session still has no code; it is the older photo's code
    // that makes the e-mail possible.
    EXPECT_TRUE(inputs.canSendEmail);
    EXPECT_NE(resultButton(screen, QStringLiteral("send_email")), nullptr);
    EXPECT_EQ(inputs.downloadMessage, std::nullopt);
    EXPECT_FALSE(inputs.canRegenerateAi);
    const QImage shot = grabScreenshot(*navigator_, kScreen, QStringLiteral("guest"),
                                       QStringLiteral("result-recent-strip"));
    // The opened photo's tile is framed in the selection colour, the session's is not.
    const auto leftEdgeOf = [&](const QString& id) {
        // Samples a point two units in from the left edge at half the height, which lies on the
        // tile's frame and not on its picture. It is mapped from the tile to the viewport and on
        // to the screen, since the screenshot is read in screen coordinates.
        RecentPhotoTile* shownTile = tile(screen, id);
        // The stage may lie lower than the screen's top, clear of the operator's button.
        return mivo::testing::colourAt(
            shot, screen.stage().viewport()->mapTo(
                      &screen, screen.stage().viewPoint(
                                   shownTile, QPointF(2, shownTile->size().height() / 2))));
    };
    EXPECT_TRUE(mivo::testing::sameColour(leftEdgeOf(older.id), QColor(0x25, 0x63, 0xEB), 24));
    // The counterpart of the check above: the session's tile must lack the colour, or a frame
    // drawn around every tile would pass too.
    EXPECT_FALSE(mivo::testing::sameColour(leftEdgeOf(state.session().resultRecord->photoId),
                                           QColor(0x25, 0x63, 0xEB), 24));

    // The QR dialog carries the recent photo's own link.
    tap(screen, QStringLiteral("qr"));
    ASSERT_TRUE(waitFor([&] { return qrDialog() != nullptr; }));
    EXPECT_EQ(qrDialog()->findChild<QrCodePanel*>()->url(), link);
    qrDialog()->reject();
    // The dialog has to be gone before the next tap, which is meant for a button of the screen
    // below it.
    ASSERT_TRUE(waitFor([&] { return navigator_->dialogs().empty(); }));

    // Its print sends its own file.
    tap(screen, QStringLiteral("print"));
    ASSERT_TRUE(waitFor([&] { return dialog<admin::PrintCopiesDialog>() != nullptr; }));
    confirmCopies();
    // Waits for the end of the printing as well as for the call, so no print is still running when
    // the test goes on to the next tap.
    ASSERT_TRUE(waitFor([&] { return printCalls().size() == 1 && !state.printing(); }));
    EXPECT_EQ(printCalls()[0].path, older.path);

    // The session's own tile brings the session's photo back, and with it the filter strip.
    tapTile(screen, state.session().resultRecord->photoId);
    ASSERT_TRUE(waitFor([&] { return shownPath(screen) == sessionPath; }));
    // The session's photo is shown by clearing the selection, not by selecting its own record. An
    // empty selection therefore means the session's result.
    EXPECT_FALSE(state.session().selectedRecentPhoto.has_value());
    EXPECT_NE(screen.stage().element(QStringLiteral("result-filter-strip")), nullptr);
    EXPECT_NE(resultButton(screen, QStringLiteral("retry")), nullptr);

    // A drag along the strip scrolls it, and is no tap.
    RecentPhotoStrip* shown = strip(screen);
    QWidget* viewport = screen.stage().viewport();
    // Starts on the third tile, a photo that is not shown. If the drag counted as a tap, that
    // photo would open and the path compared below would change.
    const QPoint from = screen.stage().viewCentre(shown->tiles()[2]);
    QTest::mousePress(viewport, Qt::LeftButton, {}, from);
    for (int step = 1; step <= 6; ++step) {
        // Moves up in steps of 20, so the sixth ends at 120, the same point where the button is
        // released.
        QTest::mouseMove(viewport, from - QPoint(0, 20 * step));
    }
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, from - QPoint(0, 120));
    // There is no change to wait for, as the shown photo must stay the same. The short pause lets
    // pending events run, so a late tap would still be noticed.
    QTest::qWait(20);
    EXPECT_GT(shown->scrollOffset(), 0);
    EXPECT_EQ(shownPath(screen), sessionPath);

    // Back at the start nothing of it stays.
    tapTile(screen, older.id);
    ASSERT_TRUE(waitFor([&] { return shownPath(screen) == older.path; }));
    state.returnToStart();
    EXPECT_FALSE(state.session().selectedRecentPhoto.has_value());
}

// Here the session has a link of its own, so every missing or different link below must come from
// the recent photo.
TEST_F(GuestRecentStripTest, TheDownloadOfARecentPhotoIsItsOwnNotTheSessions) {
    createEvent([](storage::EventSettingsUpdate& u) { u.emailEnabled = true; });
    useDesign(10);
    const storage::GalleryPhotoRecord withoutCode = storePhoto(QColor(90, 90, 200));
    const storage::GalleryPhotoRecord withCode = storePhoto(kOlderColour);
    // Queued and never marked as uploaded: the photo has a code, but no stored link.
    repository_->sessionPhotos().queuePhotoUpload(withCode.id, QStringLiteral("olderCode"),
                                                  withCode.path, QStringLiteral("original"));
    GuestBoothScreen& screen = showFinished(true);
    GuestBoothScreenState& state = screen.state();
    ASSERT_TRUE(state.session().downloadCode.has_value());
    EXPECT_TRUE(state.resultViewInputs().downloadUrl.has_value());
    ASSERT_TRUE(stripDrawn(screen, 3));
    // Returns the text of the refusal, or an empty string when the sending went through. It calls
    // the upload directly, so the refusal is tested even where the button is hidden. Errors of
    // other types are not caught.
    const auto emailFailure = [&] {
        try {
            runTask(state.upload().sendPhotoEmail(QStringLiteral("guest@example.test"), false));
        } catch (const design::StateError& error) {
            return std::string(error.what());
        }
        return std::string();
    };

    // A photo that was never uploaded has no link, whatever the session's.
    tapTile(screen, withoutCode.id);
    ASSERT_TRUE(waitFor([&] { return shownPath(screen) == withoutCode.path; }));
    // The session's link must not stand in here: a guest would download another photo than the one
    // on the screen.
    EXPECT_EQ(state.resultViewInputs().downloadUrl, std::nullopt);
    EXPECT_FALSE(state.resultViewInputs().canSendEmail);
    EXPECT_EQ(resultButton(screen, QStringLiteral("send_email")), nullptr);
    EXPECT_EQ(emailFailure(), "Fotky ještě nejsou nahrané.");

    // One with a code and no address yet has the page of its code.
    tapTile(screen, withCode.id);
    ASSERT_TRUE(waitFor([&] { return shownPath(screen) == withCode.path; }));
    // Without a stored link the address is built from the photo's code, so it can be offered
    // before the upload has finished.
    EXPECT_EQ(state.resultViewInputs().downloadUrl,
              state.upload().downloadUrlForCode(QStringLiteral("olderCode")));
    EXPECT_TRUE(state.resultViewInputs().canSendEmail);
}

TEST_F(GuestRecentStripTest, APhotoDeletedAfterTheStripWasBuiltLeavesItOnTap) {
    createEvent();
    useDesign(10);
    const storage::GalleryPhotoRecord older = storePhoto(kOlderColour);
    GuestBoothScreen& screen = showFinished(false);
    GuestBoothScreenState& state = screen.state();
    const QString sessionPath = state.resultPhoto()->path();
    ASSERT_TRUE(stripDrawn(screen, 2));
    // The file goes only after its tile was drawn, so the strip still offers the photo. The loss
    // is found when the tile is tapped.
    ASSERT_TRUE(QFile::remove(older.path));

    tapTile(screen, older.id);
    ASSERT_TRUE(waitFor([&] { return state.recentPhotos().photos().size() == 1; }));
    EXPECT_EQ(stripIds(state), (std::vector<QString>{state.session().resultRecord->photoId}));
    ASSERT_TRUE(state.status());
    EXPECT_EQ(state.status()->text, state.strings().guestPhotoUnavailable());
    EXPECT_EQ(state.status()->tone, GuestStatusTone::error);
    // The failed tap leaves the result as it was; the guest sees the error beside the session's
    // photo.
    EXPECT_EQ(shownPath(screen), sessionPath);
    // The tiles follow the list with a delay, and the strip itself may be missing for a moment
    // while the stage is rebuilt.
    EXPECT_TRUE(waitFor([&] { return strip(screen) && strip(screen)->tiles().size() == 1; }));
}

TEST_F(GuestRecentStripTest, ChargedAndCodedSessionsOfferNeitherGalleryNorStrip) {
    const payments::EventQrPayment qr(
        payments::EventQrPayment::Fields{.mode = payments::EventPaymentMode::paid});
    const payments::EventQrPayment terminal(
        payments::EventQrPayment::Fields{.mode = payments::EventPaymentMode::paid,
                                         .method = payments::EventPaymentMethod::terminal});
    const payments::BoothQrPayment boothOn(
        payments::BoothQrPayment::Fields{.enabled = true, .priceMinor = 8000});
    // One way of running the booth and whether gallery and strip are offered in it. Without a
    // payment the event keeps the settings createEvent gives it.
    struct Row {
        const char* name;
        std::optional<payments::EventQrPayment> payment;
        bool signedIn;
        bool terminalReady;
        bool sessionCodes;
        bool offered;
    };
    // The first and the last row are both signed in and differ in the payment, so it is the charge
    // that closes the gallery there and not the sign-in.
    const std::vector<Row> rows{
        {"free event", std::nullopt, true, false, false, true},
        {"card terminal", terminal, false, true, false, false},
        {"session codes", std::nullopt, false, false, true, false},
        {"QR-charged on a signed-in booth", qr, true, false, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        createEvent([&](storage::EventSettingsUpdate& u) {
            if (row.payment) {
                u.qrPayment = *row.payment;
            }
        });
        const QString eventId = repository_->events().loadAdminSnapshot().currentEvent->id;
        // Both switches are set in every round, also to off, so the session codes of the third row
        // do not carry over into the fourth.
        sessionCodes_.setGlobalEnabled(row.sessionCodes);
        sessionCodes_.setEventEnabled(eventId, row.sessionCodes);
        setBoothQrPayment(row.payment ? boothOn : payments::BoothQrPayment());
        if (row.terminalReady) {
            openReadyTerminal();
        } else {
            openPayments();
        }
        // Every row has a stored photo, so a missing gallery or strip comes from the rule and not
        // from an empty store.
        storePhoto(kOlderColour);

        GuestBoothScreen& screen = showStart(row.signedIn);
        GuestBoothScreenState& state = screen.state();
        EXPECT_EQ(state.offersGallery(), row.offered);
        EXPECT_EQ(galleryButton(screen) != nullptr, row.offered);
        // Nor can the gallery be reached another way.
        state.openGuestGallery();
        EXPECT_EQ(state.phase() == GuestBoothPhase::gallery, row.offered);
        // In the row that offers the gallery the call above has really opened it, so the screen
        // must go back before a session can be finished.
        state.returnToStart();

        runTask(state.finishLayoutSession(captured(state, qrLayout())));
        ASSERT_EQ(state.phase(), GuestBoothPhase::result);
        // Checked in the state as well as on the stage: the refused rows must not even hand the
        // photos to the view.
        EXPECT_EQ(state.resultViewInputs().recentPhotos.empty(), !row.offered);
        EXPECT_EQ(strip(screen) != nullptr, row.offered);
        // Each row builds its own screens and payments. The screens are let go before the payments
        // are shut down, and from here on the references screen and state must not be used.
        navigator_.reset();
        if (payments_) {
            runTask(payments_->shutdown());
            payments_.reset();
        }
    }
}

} // namespace
} // namespace mivo::guest

namespace mivo::guest {
namespace {

// The path leads to no file. That is enough for the layout tests, as the strip makes a tile for
// every record it is given.
storage::GalleryPhotoRecord recordOf(int index) {
    return {.id = QStringLiteral("p%1").arg(index),
            .path = QStringLiteral("/nowhere/p%1.png").arg(index)};
}

TEST(RecentPhotoStripLayout, TilesAreSquaresOfTheCrossExtentAlongTheDirection) {
    struct Row {
        const char* direction;
        QSizeF box;
        double spacing;
        QString colour;
        std::vector<QPointF> positions;
        QColor selection;
    };
    // A tile's side is the box's extent across the direction, and the next one starts after side
    // plus spacing: 200 + 16 = 216, or 100 + 10 = 110. An unknown direction is laid out
    // vertically. A colour name such as "red" falls back to the default blue, while a doubled hash
    // is still read as a hex colour.
    const std::vector<Row> rows{
        {"vertical", {200, 920}, 16, "#10B981", {{0, 0}, {0, 216}, {0, 432}}, {0x10, 0xB9, 0x81}},
        {"horizontal", {600, 100}, 10, "red", {{0, 0}, {110, 0}, {220, 0}}, {0x25, 0x63, 0xEB}},
        {"diagonal", {100, 250}, 0, "##00ff00", {{0, 0}, {0, 100}, {0, 200}}, {0, 255, 0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.direction);
        design::RecentPhotoStripDesign design;
        design.direction = QString::fromLatin1(row.direction);
        design.spacing = row.spacing;
        design.selectedColor = row.colour;
        design.hidden = false;
        // No session photo is given, so the selection rests on the path alone: the shown path is
        // that of record 1, and only the tile at index 1 may be selected.
        RecentPhotoStrip strip({.design = design,
                                .records = {recordOf(0), recordOf(1), recordOf(2)},
                                .shownPhotoPath = recordOf(1).path,
                                .sessionPhoto = std::nullopt,
                                .onSelect = {}},
                               row.box);
        ASSERT_EQ(strip.tiles().size(), 3u);
        const double side =
            design.direction == QStringLiteral("horizontal") ? row.box.height() : row.box.width();
        for (std::size_t index = 0; index < 3; ++index) {
            RecentPhotoTile* tile = strip.tiles()[index];
            EXPECT_EQ(tile->pos(), row.positions[index]) << index;
            EXPECT_EQ(tile->size(), QSizeF(side, side));
            EXPECT_EQ(tile->objectName(), QStringLiteral("recent-photo-p%1").arg(index));
            EXPECT_EQ(tile->inputs().selected, index == 1);
            EXPECT_EQ(tile->inputs().selectionColour, row.selection);
        }
        // Holds for the overflowing row too: three tiles of 100 need 300 in a box of 250, yet the
        // strip begins at its first tile.
        EXPECT_EQ(strip.scrollOffset(), 0);
    }
}

TEST(RecentPhotoStripLayout, ANewListKeepsTheTilesOfTheSameRecords) {
    design::RecentPhotoStripDesign design;
    design.hidden = false;
    RecentPhotoStripInputs inputs{.design = design,
                                  .records = {recordOf(0), recordOf(1)},
                                  .shownPhotoPath = {},
                                  .sessionPhoto = std::nullopt,
                                  .onSelect = {}};
    RecentPhotoStrip strip(inputs, QSizeF(200, 920));
    RecentPhotoTile* kept = strip.tiles()[0];
    // Record 0 moves from the first place to the second, record 1 leaves and record 2 is new. This
    // covers a kept, a removed and an added tile in one change.
    inputs.records = {recordOf(2), recordOf(0)};
    strip.setInputs(inputs, QSizeF(200, 920));
    ASSERT_EQ(strip.tiles().size(), 2u);
    // Compares the pointers: the tile must be the same object moved to its new place, not a new
    // one for the same record.
    EXPECT_EQ(strip.tiles()[1], kept);
    EXPECT_EQ(strip.tiles()[1]->pos(), QPointF(0, 216));
    EXPECT_EQ(strip.tiles()[0]->objectName(), QStringLiteral("recent-photo-p2"));
    // A tile left behind for record 1 would make this four.
    EXPECT_EQ(strip.childItems().size(), 3u); // two tiles and the scroll thumb
}

TEST_F(GuestRecentStripTest, TheStripLiesClearOfTheOperatorsButtonAtBothScreenSizes) {
    createEvent();
    useDesign(10);
    for (const QColor colour : {QColor(200, 150, 40), QColor(120, 60, 170), kOlderColour}) {
        storePhoto(colour);
    }
    GuestBoothScreen& screen = showFinished(false);
    auto* gear = screen.findChild<QWidget*>(QStringLiteral("guest-operator-menu"));
    ASSERT_NE(gear, nullptr);
    // The same screen is resized, so the strip must also stay clear of the button when the layout
    // changes while it is shown.
    for (const QSize size : {QSize(1280, 720), QSize(1920, 1080)}) {
        SCOPED_TRACE(size.width());
        navigator_->resize(size);
        ASSERT_TRUE(stripDrawn(screen, 4));
        const QImage shot = grabScreenshot(
            *navigator_, size, QStringLiteral("guest"),
            QStringLiteral("result-recent-strip-%1x%2").arg(size.width()).arg(size.height()));
        ASSERT_TRUE(stripDrawn(screen, 4));
        ASSERT_TRUE(gear->isVisible());
        for (RecentPhotoTile* shownTile : strip(screen)->tiles()) {
            // Only the part of a tile inside the viewport counts, since a tile that has run past
            // its edge cannot cover anything.
            const QRect onView =
                screen.stage().mapFromScene(shownTile->sceneBoundingRect()).boundingRect() &
                screen.stage().viewport()->rect();
            if (onView.isEmpty()) {
                continue; // scrolled out of the strip's box
            }
            const QRect onScreen(screen.stage().viewport()->mapTo(&screen, onView.topLeft()),
                                 onView.size());
            EXPECT_FALSE(onScreen.intersects(gear->geometry()))
                << shownTile->objectName().toStdString();
        }
        // The first tile's picture shows beside the button, not under it.
        RecentPhotoTile* first = strip(screen)->tiles().front();
        // The pixel comes from the screenshot, which also holds the widgets lying over the stage,
        // so a button covering the picture would show here.
        EXPECT_FALSE(mivo::testing::sameColour(
            mivo::testing::colourAt(
                shot, screen.stage().viewport()->mapTo(&screen, screen.stage().viewCentre(first))),
            Qt::black, 8));
    }
}

} // namespace
} // namespace mivo::guest
