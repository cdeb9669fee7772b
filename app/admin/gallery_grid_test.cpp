// The photo grid: its geometry rules as tables, then the grid driven like a user over real photo
// files, a thumbnail cache of the test's own and cloud thumbnails from a loopback web server, and
// its dark screenshot.
#include "app/admin/gallery_grid.h"
#include "app/admin/gallery_grid_metrics.h"
#include "app/admin/gallery_photo_card.h"
#include "app/admin/gallery_test_support.h"
#include "app/admin/gallery_thumbnail_cache.h"
#include "app/editor/picture_cache.h"
#include "app/l10n/localizations.h"
#include "app/shell/theme.h"
#include "testing/screenshots.h"
#include "testing/shown_widget.h"

#include <QApplication>
#include <QBuffer>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <chrono>
#include <gtest/gtest.h>
#include <httplib.h>
#include <memory>
#include <thread>

namespace mivo::admin {
namespace {

using storage::GalleryPhotoRecord;

TEST(GalleryGridMetricsTest, ColumnsFollowTheWidth) {
    // Each threshold is tried on its exact value and one pixel below it, so a comparison changed
    // from >= to > fails here.
    const std::pair<double, int> rows[] = {{1920, 6}, {1500, 6}, {1499, 5}, {1400, 5},
                                           {1180, 5}, {1179, 4}, {900, 4},  {899, 3},
                                           {640, 3},  {639, 2},  {320, 2}};
    for (const auto& [width, columns] : rows) {
        EXPECT_EQ(galleryColumnCount(width), columns) << width;
    }
    EXPECT_DOUBLE_EQ(galleryTileWidth(1400, 5), 275.2);
    // The two 8s are the outer margins (2 * 4) and the two gaps between three columns (2 * 4),
    // which gives 208.
    EXPECT_DOUBLE_EQ(galleryTileWidth(640, 3), (640 - 8 - 8) / 3.0);
}

TEST(GalleryGridMetricsTest, DecodeSizesAreFewMultiplesOf64) {
    struct Row {
        double length;
        double ratio;
        int size;
    };
    // The last rows pin the upper end: 480 * 2 = 960 is exactly 15 steps and stays 960, 481 * 2 =
    // 962 needs a 16th step and gives 1024, and 900 * 2 = 1800 would round to 1856 but is held at
    // 1024. A length of 0 gives 0 steps and is lifted to 64.
    const Row rows[] = {
        {275.2, 1.25, 384},        // 344 rounded up
        {275.2 / 0.72, 1.25, 512}, // 477.8 rounded up
        {275.2, 1.0, 320},         {64, 1.0, 64},    {0, 1.0, 64},     {1, 1.0, 64},
        {480, 2.0, 960},           {481, 2.0, 1024}, {900, 2.0, 1024},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(galleryDecodeSize(row.length, row.ratio), row.size)
            << row.length << "@" << row.ratio;
    }
}

TEST(GalleryGridMetricsTest, TimesAreLocalHoursAndMinutes) {
    // A QDateTime built without a time specification is already local, so the conversion changes
    // nothing. The 59 seconds are dropped, not rounded up to 09:06.
    EXPECT_EQ(formatGalleryTime(QDateTime(QDate(2025, 6, 1), QTime(9, 5, 59))), "09:05");
    EXPECT_EQ(formatGalleryTime(QDateTime(QDate(2025, 6, 1), QTime(23, 0))), "23:00");
    // The expected text comes from Qt's own conversion, so the check holds in whatever time zone
    // the test runs.
    const QDateTime utc(QDate(2025, 6, 1), QTime(12, 30), Qt::UTC);
    EXPECT_EQ(formatGalleryTime(utc), utc.toLocalTime().toString("HH:mm"));
}

QByteArray pngOf(QColor colour, QSize size) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    // The buffer writes straight into bytes, which therefore holds the whole PNG once save
    // returns.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Cloud thumbnails as the storage serves them: by address, 404 for one it does not have.
class ThumbnailSite {
  public:
    // Binds first, so that the port is known for url(), then serves on a thread of its own. The
    // constructor returns only when the server reports that it is running.
    ThumbnailSite() {
        port_ = server_.bind_to_any_port("127.0.0.1");
        // One request a connection, so that stopping waits for no idle keep-alive.
        server_.set_keep_alive_max_count(1);
        server_.Get(R"(/thumbs/(\w+)\.png)", [this](const httplib::Request& request,
                                                    httplib::Response& response) {
            // The handler runs on a server thread while the test reads the count from its own,
            // hence the atomic. It counts before choosing the answer, so a 404 is a request too.
            ++requests_;
            if (request.matches[1] == "green") {
                response.set_content(pngOf(QColor(40, 200, 90), QSize(320, 440)).toStdString(),
                                     "image/png");
            } else {
                response.status = 404;
            }
        });
        serving_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    // stop() makes listen_after_bind return, which lets join() finish. The join cannot be left
    // out: destroying a std::thread that is still joinable terminates the program.
    ~ThumbnailSite() {
        server_.stop();
        serving_.join();
    }
    QString url(const QString& name) const {
        return QStringLiteral("http://127.0.0.1:%1/thumbs/%2.png").arg(port_).arg(name);
    }
    int requests() const { return requests_; }

  private:
    httplib::Server server_;
    int port_ = 0;
    std::atomic<int> requests_ = 0;
    std::thread serving_;
};

// Holds what a grid only refers to: the strings, both caches and the lists its callbacks write to.
// A grid must therefore be gone before the fixture is, which the tests ensure by keeping theirs in
// local variables.
class GalleryGridTest : public ::testing::Test {
  protected:
    void SetUp() override { shell::applyTheme(*qApp); }

    QString photoFile(int index) {
        return testing::writeSamplePhoto(dir_.filePath(QStringLiteral("photo-%1.jpg").arg(index)),
                                         QSize(1200, 1800), index);
    }
    // Ids run p0, p1, ... and codes C0, C1, ..., so two calls with the same count describe the
    // same photos. The tests that call setInputs and expect to find the same tile again rely on
    // this.
    std::vector<GalleryPhotoRecord> localPhotos(int count) {
        std::vector<GalleryPhotoRecord> photos;
        for (int index = 0; index < count; ++index) {
            photos.push_back(testing::localPhoto(QStringLiteral("p%1").arg(index), photoFile(index),
                                                 QStringLiteral("C%1").arg(index)));
        }
        return photos;
    }
    GalleryGridInputs inputs(std::vector<GalleryPhotoRecord> photos) {
        GalleryGridInputs made;
        made.photos = std::move(photos);
        // The callbacks append and never clear, so the lists show how often a photo was opened or
        // printed as well as which one.
        made.onOpen = [this](const GalleryPhotoRecord& photo) { opened_.push_back(photo.id); };
        made.onPrint = [this](const GalleryPhotoRecord& photo) { printed_.push_back(photo.id); };
        return made;
    }
    // The grid gets no parent, so the returned pointer is its only owner. A failed showExposed is
    // recorded as a test failure but the grid is still returned.
    std::unique_ptr<GalleryGrid> grid(GalleryGridInputs made, QSize size) {
        auto built = std::make_unique<GalleryGrid>(std::move(made), strings_, nullptr, &thumbnails_,
                                                   &pictures_);
        EXPECT_TRUE(mivo::testing::showExposed(*built, size));
        return built;
    }
    // Searches only the tiles that exist now, so a photo whose row is out of reach gives nullptr
    // just as an unknown id does.
    static GalleryPhotoCard* card(const GalleryGrid& grid, const QString& id) {
        for (GalleryPhotoCard* card : grid.cards()) {
            if (card->photo().id == id) {
                return card;
            }
        }
        return nullptr;
    }
    // Keeps the event loop running until the tile shows either a picture or the missing sign, and
    // gives false after 15 seconds. A true result does not tell which of the two it is, so callers
    // check shows() afterwards.
    static bool settled(GalleryPhotoCard* card) {
        return QTest::qWaitFor([card] { return card->shows() != GalleryPhotoCard::Shows::nothing; },
                               15000);
    }
    static QPushButton* printOf(GalleryPhotoCard* card) {
        return card->findChild<QPushButton*>(QStringLiteral("galleryPhotoPrint"));
    }
    // Clicks a third of the way down the tile. The tests expect this point to open the photo and
    // not to press Print.
    static void tap(GalleryPhotoCard* card) {
        QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(card->width() / 2, card->height() / 3));
    }

    const l10n::AppLocalizations& strings_ = l10n::lookupAppLocalizations(u"en");
    QTemporaryDir dir_;
    // Declared after dir_ because it is built from a path inside it; members are destroyed in
    // reverse order, so the cache also goes before its folder is removed.
    GalleryThumbnailCache thumbnails_{dir_.filePath(QStringLiteral("thumbnails"))};
    editor::PictureCache pictures_;
    std::vector<QString> opened_;
    std::vector<QString> printed_;
};

TEST_F(GalleryGridTest, LoadingAndEmptyShowOnlyTheirSign) {
    // There are two photos here, so the test shows that loading takes precedence over having
    // something to show.
    GalleryGridInputs loading = inputs(localPhotos(2));
    loading.loading = true;
    auto shown = grid(loading, QSize(800, 600));
    auto* pages = shown->findChild<QStackedLayout*>();
    EXPECT_EQ(pages->currentWidget()->objectName(), QStringLiteral("galleryLoading"));
    EXPECT_TRUE(shown->cards().empty());

    for (const bool dark : {false, true}) {
        GalleryGridInputs empty = inputs({});
        empty.dark = dark;
        // The same grid goes from loading to empty, and then from light to dark, so the style has
        // to follow new inputs and not just those of the constructor.
        shown->setInputs(empty);
        auto* text = shown->findChild<QLabel*>(QStringLiteral("galleryEmpty"));
        EXPECT_EQ(pages->currentWidget(), text);
        EXPECT_EQ(text->text(), strings_.uiGalleryEmpty());
        EXPECT_TRUE(text->font().bold());
        // Compares two booleans: the text must be white when dark is set and must not be white
        // otherwise.
        EXPECT_EQ(text->palette().color(QPalette::WindowText) == QColor(Qt::white), dark);
    }
}

TEST_F(GalleryGridTest, FiveColumnsAt1400AndOnlyTheRowsInReachAreBuilt) {
    auto shown = grid(inputs(localPhotos(40)), QSize(1400, 800));
    EXPECT_EQ(shown->columnCount(), 5);
    EXPECT_DOUBLE_EQ(shown->tileWidth(), 275.2);
    // Rows 0 to 2 are in view (the third starts at 776.4), and one more is built ahead.
    const std::vector<GalleryPhotoCard*> built = shown->cards();
    // A tile is 275.2 / 0.72 = 382.2 high, so rows start 386.2 apart: at 4, 390.2, 776.4 and
    // 1162.7. In a height of 800 three are visible, and with the row ahead that makes 4 * 5 = 20
    // tiles of the 40.
    ASSERT_EQ(built.size(), 20u);
    for (int index = 0; index < 5; ++index) {
        const QRect box = built[std::size_t(index)]->geometry();
        // One column step is the tile and its gap, 275.2 + 4 = 279.2. Widget geometry is in whole
        // pixels, hence the tolerances.
        EXPECT_NEAR(box.left(), 4 + index * 279.2, 0.5) << index;
        EXPECT_NEAR(box.width(), 275.2, 1) << index;
        EXPECT_NEAR(box.height(), 275.2 / 0.72, 1) << index;
        EXPECT_EQ(box.top(), 4);
    }
    EXPECT_NEAR(built[5]->geometry().top(), 4 + 275.2 / 0.72 + 4, 0.5);
    // QRect::right() is the last pixel inside the rectangle, one less than left plus width, so the
    // final column ends at 1395 and leaves the 4 pixel margin.
    EXPECT_EQ(built[19]->geometry().right(), 1400 - 4 - 1);
    // At a pixel ratio of 1, the width 275.2 rounds up to 320 and the height 382.2 to 384.
    EXPECT_EQ(built[0]->decodeSize(), QSize(320, 384));

    // The wheel scrolls though no bar is shown.
    QWidget* viewport = shown->scrollArea()->viewport();
    const QPointF at(700, 400);
    // An angle delta of -120 is one notch of an ordinary wheel, turned to scroll down.
    QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &wheel);
    EXPECT_GT(shown->scrollArea()->verticalScrollBar()->value(), 0);

    // A QPointer turns null when its object is deleted, so the tile's end can be checked without
    // touching a dead pointer.
    QPointer<GalleryPhotoCard> first = built[0];
    // This is past the end on purpose of reaching the last row: eight rows are about 3094 high,
    // which leaves about 2294 to scroll in a height of 800, and the scroll bar clamps the value to
    // its maximum.
    shown->scrollArea()->verticalScrollBar()->setValue(3000);
    // Lets pending events and deferred deletions run before the old tile is looked at.
    QTest::qWait(0);
    EXPECT_TRUE(first.isNull()) << "a tile scrolled away is gone";
    const std::vector<GalleryPhotoCard*> later = shown->cards();
    ASSERT_FALSE(later.empty());
    EXPECT_EQ(later.back()->photo().id, QStringLiteral("p39"));
    EXPECT_LE(later.size(), 20u);
}

TEST_F(GalleryGridTest, TapsOpenAndPrintUnlessBusyOrPrintingIsOff) {
    auto shown = grid(inputs(localPhotos(3)), QSize(900, 700));
    GalleryPhotoCard* second = card(*shown, "p1");
    ASSERT_NE(second, nullptr);
    ASSERT_TRUE(settled(second));
    EXPECT_EQ(second->shows(), GalleryPhotoCard::Shows::picture);
    EXPECT_TRUE(second->isReady());
    EXPECT_EQ(second->findChild<QLabel*>(QStringLiteral("galleryPhotoTime"))->text(), "14:03");
    EXPECT_FALSE(second->findChild<QWidget*>(QStringLiteral("galleryCloudBadge"))->isVisible());
    tap(second);
    QTest::mouseClick(printOf(second), Qt::LeftButton);
    EXPECT_EQ(opened_, std::vector<QString>{"p1"});
    EXPECT_EQ(printed_, std::vector<QString>{"p1"});

    GalleryGridInputs busy = inputs(localPhotos(3));
    busy.busy = true;
    shown->setInputs(busy);
    // Compares pointers, so a new tile for the same photo would fail. The checks below depend on
    // it, since they go on using second.
    ASSERT_EQ(card(*shown, "p1"), second) << "the tile is kept by id and code";
    tap(second);
    EXPECT_FALSE(printOf(second)->isEnabled());
    QTest::mouseClick(printOf(second), Qt::LeftButton);
    // The counts still include the one tap and the one print from before; busy must add nothing to
    // either.
    EXPECT_EQ(opened_.size(), 1u);
    EXPECT_EQ(printed_.size(), 1u);

    // These inputs start afresh with busy off, so only printing is blocked and the next tap opens
    // p1 a second time.
    GalleryGridInputs noPrinting = inputs(localPhotos(3));
    noPrinting.printAllowed = false;
    shown->setInputs(noPrinting);
    EXPECT_FALSE(printOf(second)->isEnabled());
    tap(second);
    // The extra parentheses keep the macro from splitting its arguments at the comma inside the
    // braces.
    EXPECT_EQ(opened_, (std::vector<QString>{"p1", "p1"}));
}

TEST_F(GalleryGridTest, ALocalPhotoWhoseFileIsGoneShowsTheSignAndDoesNotOpen) {
    std::vector<GalleryPhotoRecord> photos = localPhotos(1);
    // localPhotos has written a real file, but the record now names one that was never made.
    photos[0].path = dir_.filePath(QStringLiteral("deleted.jpg"));
    auto shown = grid(inputs(photos), QSize(900, 700));
    GalleryPhotoCard* gone = card(*shown, "p0");
    ASSERT_TRUE(settled(gone));
    EXPECT_EQ(gone->shows(), GalleryPhotoCard::Shows::missingSign);
    EXPECT_FALSE(gone->isReady());
    EXPECT_FALSE(printOf(gone)->isEnabled());
    tap(gone);
    EXPECT_TRUE(opened_.empty());
}

TEST_F(GalleryGridTest, CloudPhotosShowTheirNetworkThumbnailOrTheSignAndStillOpenAndPrint) {
    ThumbnailSite site;
    // The three cases are a thumbnail that is served, a record with no address at all, and an
    // address the site answers with 404.
    const std::vector<GalleryPhotoRecord> photos = {
        testing::cloudPhoto("web", "W1", site.url("green")),
        testing::cloudPhoto("none", "W2", QString()),
        testing::cloudPhoto("lost", "W3", site.url("lost")),
    };
    auto shown = grid(inputs(photos), QSize(900, 700));
    GalleryPhotoCard* web = card(*shown, "web");
    GalleryPhotoCard* none = card(*shown, "none");
    GalleryPhotoCard* lost = card(*shown, "lost");
    for (GalleryPhotoCard* cloud : {web, none, lost}) {
        ASSERT_TRUE(settled(cloud));
        auto* badge = cloud->findChild<QWidget*>(QStringLiteral("galleryCloudBadge"));
        EXPECT_TRUE(badge->isVisible());
        EXPECT_EQ(badge->toolTip(), strings_.uiGalleryPhotoInCloud());
    }
    ASSERT_EQ(web->shows(), GalleryPhotoCard::Shows::picture);
    // Four columns of 220 by 305.6 decode at 256 by 320; the 320 by 440 thumbnail is scaled to
    // cover that box.
    EXPECT_EQ(web->decodeSize(), QSize(256, 320));
    // Covering takes the larger of the two factors, 256 / 320 = 0.8 and 320 / 440 = 0.73, so the
    // picture is 256 by 352 and stands 32 pixels taller than the box, uncropped.
    EXPECT_EQ(web->picture().size(), QSize(256, 352));
    EXPECT_NEAR(web->picture().pixelColor(10, 10).green(), 200, 6);
    EXPECT_EQ(none->shows(), GalleryPhotoCard::Shows::missingSign);
    EXPECT_EQ(lost->shows(), GalleryPhotoCard::Shows::missingSign);
    // One request each for "green" and "lost". The record without an address causes none, and the
    // 404 has not been asked for again by now.
    EXPECT_EQ(site.requests(), 2);

    // Unlike a local photo whose file is gone, a cloud photo that shows the sign can still be
    // opened and printed.
    tap(none);
    QTest::mouseClick(printOf(none), Qt::LeftButton);
    EXPECT_EQ(opened_, std::vector<QString>{"none"});
    EXPECT_EQ(printed_, std::vector<QString>{"none"});
}

// The guest screen's gallery: the dark style on the guest's black page.
TEST_F(GalleryGridTest, ScreenshotDark) {
    ThumbnailSite site;
    std::vector<GalleryPhotoRecord> photos = localPhotos(7);
    // The second insert counts the first one, so the order is p0, web, p1, none, p2 and on to p6:
    // nine tiles, which fill two rows of five columns but for one place.
    photos.insert(photos.begin() + 1, testing::cloudPhoto("web", "W1", site.url("green")));
    photos.insert(photos.begin() + 3, testing::cloudPhoto("none", "W2", QString()));
    GalleryGridInputs dark = inputs(photos);
    dark.dark = true;
    QWidget page;
    QPalette black = page.palette();
    black.setColor(QPalette::Window, Qt::black);
    page.setPalette(black);
    page.setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(&page);
    // Without margins, and with the grid not scrolled, a tile's geometry can be used directly as a
    // position in the screenshot, as the colour checks below do.
    layout->setContentsMargins(0, 0, 0, 0);
    // The page owns this grid as its child and deletes it when the test ends.
    auto* shown = new GalleryGrid(dark, strings_, &page, &thumbnails_, &pictures_);
    layout->addWidget(shown);
    ASSERT_TRUE(mivo::testing::showExposed(page, QSize(1280, 800)));
    // Both rows fit into the height of 800, so this waits for all nine photos. Grabbing earlier
    // could catch tiles that show nothing yet.
    for (GalleryPhotoCard* tile : shown->cards()) {
        ASSERT_TRUE(settled(tile)) << tile->photo().id.toStdString();
    }
    const QImage image = mivo::testing::grabScreenshot(
        page, QSize(1280, 800), QStringLiteral("admin"), QStringLiteral("gallery-grid-dark"));
    EXPECT_EQ(shown->columnCount(), 5);
    // Black gaps between the tiles and round them.
    EXPECT_GT(mivo::testing::shareOfColour(image, QRect(0, 0, 1280, 3), Qt::black), 0.99);
    const QRect firstTile = shown->cards()[0]->geometry();
    // Two pixels past the last pixel of the tile is inside the 4 pixel gap, clear of both
    // neighbours.
    EXPECT_GT(
        mivo::testing::shareOfColour(image, QRect(firstTile.right() + 2, 100, 1, 200), Qt::black),
        0.99);
    // The network thumbnail's green fills its tile; the tile without one shows the pale sign
    // on the dark backdrop.
    const QRect webTile = card(*shown, "web")->geometry();
    EXPECT_GT(mivo::testing::shareOfColour(image, webTile.adjusted(20, 50, -20, -80),
                                           QColor(40, 200, 90), 12),
              0.9);
    const QRect noneTile = card(*shown, "none")->geometry();
    // This is the pale colour that paintGalleryMissingPreview draws with; finding a single
    // matching area inside the tile is enough.
    EXPECT_TRUE(mivo::testing::boundingBoxOf(image, QColor(0xB4, 0xB4, 0xBC), 12, noneTile));
    // The tile is about 349 high, so this area runs from 60 to about 149 below its top. A 42 pixel
    // sign centred in the tile begins at about 153, so only the backdrop is measured.
    EXPECT_GT(mivo::testing::shareOfColour(image, noneTile.adjusted(10, 60, -10, -200),
                                           QColor(0x1F, 0x1F, 0x23), 4),
              0.9);
}

} // namespace
} // namespace mivo::admin
