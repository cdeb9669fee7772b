/*
 * Checks the gallery's thumbnails with real picture files: the naming and sizing functions are
 * called directly, the rest goes through a cache whose folder lies inside the test's temporary
 * directory. One helper carries a request to its answer before the test goes on, while startTask
 * leaves requests under way, which the queue test needs to see who runs and who waits. An answer
 * may be a thumbnail, the source itself or none, so the tests compare paths and look into the
 * source's thumbnail folder to tell whether anything was written.
 */
#include "app/admin/gallery_test_support.h"
#include "app/admin/gallery_thumbnail_cache.h"
#include "app/admin/gallery_thumbnail_job.h"
#include "testing/run_task.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <vector>

namespace mivo::admin {
namespace {

using mivo::testing::runTask;
using mivo::testing::startTask;

// Real photo files in a folder of the test's own, and a cache whose thumbnails go beside them.
class GalleryThumbnailCacheTest : public ::testing::Test {
  protected:
    QString photo(const QString& name, QSize size, QColor colour = QColor(200, 40, 60)) {
        return testing::writePhoto(dir_.filePath(name), size, colour);
    }
    QString file(const QString& name, const QByteArray& bytes) {
        return testing::writeFile(QDir(dir_.path()).filePath(name), bytes);
    }

    std::optional<QString> load(const QString& path) {
        return runTask(cache_.load(path, [] { return true; }));
    }

    // The folder part of a thumbnail's path depends on the source path alone, so an empty stamp is
    // enough to find it. A folder that was never made lists as empty, which is how a test sees
    // that nothing was written.
    QStringList thumbnailsOf(const QString& source) const {
        const QString expected = galleryThumbnailPath(cache_.folder(), source, {});
        return QDir(QFileInfo(expected).path()).entryList(QDir::Files, QDir::Name);
    }

    // Must stay above cache_, whose initialiser takes its folder from this directory; the order
    // also makes the cache end before the directory is deleted.
    QTemporaryDir dir_;
    GalleryThumbnailCache cache_{dir_.filePath(QStringLiteral("thumbnails"))};
};

TEST_F(GalleryThumbnailCacheTest, ALargePhotoGetsASmallPngAndASmallOneIsShownItself) {
    const QString large = photo(QStringLiteral("large.jpg"), QSize(1800, 1200));
    const QString small = photo(QStringLiteral("small.jpg"), QSize(600, 400));

    const std::optional<QString> thumbnail = load(large);
    ASSERT_TRUE(thumbnail);
    const std::optional<GallerySourceStamp> stamp = gallerySourceStamp(large);
    ASSERT_TRUE(stamp);
    EXPECT_EQ(*thumbnail, galleryThumbnailPath(cache_.folder(), large, *stamp));
    EXPECT_TRUE(thumbnail->endsWith(
        QStringLiteral("/%1-%2.png").arg(stamp->modifiedMicros).arg(stamp->size)));
    QImageReader reader(*thumbnail);
    EXPECT_EQ(reader.format(), "png");
    // The longer side becomes 640 and the other follows: 1200 * 640 / 1800 = 426.67, rounded to
    // 427.
    EXPECT_EQ(reader.size(), QSize(640, 427));
    const QImage decoded(*thumbnail);
    // The tolerance leaves room for the small colour shifts of lossy encoding and scaling.
    EXPECT_NEAR(decoded.pixelColor(320, 200).red(), 200, 8);

    // The longer side, 600, is within the limit of 640, so the photo's own path comes back and its
    // thumbnail folder stays empty.
    EXPECT_EQ(load(small), small);
    EXPECT_TRUE(thumbnailsOf(small).isEmpty());
}

TEST_F(GalleryThumbnailCacheTest, TheFolderIsNamedAfterTheAbsolutePathAndTheFileAfterItsState) {
    const GallerySourceStamp stamp{1718000000123456, 2048};
    const QString relative = QStringLiteral("photos/a.jpg");
    const QString absolute = QDir::current().absoluteFilePath(relative);
    // SHA-256 of the UTF-8 bytes of "/photos/a.jpg".
    EXPECT_EQ(
        galleryThumbnailPath(QStringLiteral("/tmp/cache"), QStringLiteral("/photos/a.jpg"), stamp),
        QStringLiteral("/tmp/cache/"
                       "3a9ecb83c83c4d14a2ab4405fd310b78a877453c7e58bd9c8281901016f33010/"
                       "1718000000123456-2048.png"));
    // A relative path is resolved against the current directory before it is hashed, so both
    // spellings share one thumbnail folder.
    EXPECT_EQ(galleryThumbnailPath(QStringLiteral("/c"), relative, stamp),
              galleryThumbnailPath(QStringLiteral("/c"), absolute, stamp));
}

TEST_F(GalleryThumbnailCacheTest, ThumbnailSidesAreRoundedAndNeverZero) {
    EXPECT_EQ(galleryThumbnailSize(QSize(1800, 1200), 640), QSize(640, 427));
    EXPECT_EQ(galleryThumbnailSize(QSize(1200, 1800), 640), QSize(427, 640));
    // 3 * 640 / 5000 = 0.384 would round to 0, and a picture with a zero side is empty, so the
    // short side is raised to 1.
    EXPECT_EQ(galleryThumbnailSize(QSize(5000, 3), 640), QSize(640, 1));
}

TEST_F(GalleryThumbnailCacheTest, AnUnchangedPhotoIsAnsweredFromTheCacheWithoutDecoding) {
    const QString path = photo(QStringLiteral("print.jpg"), QSize(1800, 1200));
    const auto modified = testing::modifiedTime(path);
    const std::optional<QString> first = load(path);
    ASSERT_TRUE(first);

    // The same size and time with bytes that no decoder reads: a decode would fail and answer
    // the photo itself, so the cached PNG can only come from the cache.
    QFile source(path);
    // Taken before the file is rewritten, since the stamp holds the length as well as the time and
    // both must match for the cached name to be found.
    const qint64 size = source.size();
    file(QStringLiteral("print.jpg"), QByteArray(size, 'x'));
    // Has to follow the write, which itself sets a new modification time.
    testing::setModifiedTime(path, modified);
    EXPECT_EQ(load(path), first);
}

TEST_F(GalleryThumbnailCacheTest, AChangedPhotoGetsANewThumbnailAndTheOldOneGoes) {
    const QString path = photo(QStringLiteral("print.jpg"), QSize(1800, 1200), Qt::blue);
    // Moves the first state two minutes into the past, so that the second write surely has another
    // time even when both happen within one tick of the file system's clock or give equally long
    // files.
    testing::setModifiedTime(path, testing::modifiedTime(path) - std::chrono::minutes(2));
    const std::optional<QString> old = load(path);
    ASSERT_TRUE(old);
    // A file of another kind in the source's folder is not the cache's to delete.
    const QString note = QFileInfo(*old).path() + QStringLiteral("/note.txt");
    file(note, "note");

    photo(QStringLiteral("print.jpg"), QSize(1800, 1200), Qt::green);
    const std::optional<QString> renewed = load(path);
    ASSERT_TRUE(renewed);
    EXPECT_NE(*renewed, *old);
    EXPECT_FALSE(QFileInfo::exists(*old));
    EXPECT_NEAR(QImage(*renewed).pixelColor(10, 10).green(), 255, 24);
    // The list is sorted by name: the PNG's name starts with a digit and so comes before
    // "note.txt".
    EXPECT_EQ(thumbnailsOf(path),
              QStringList({QFileInfo(*renewed).fileName(), QStringLiteral("note.txt")}));
}

TEST_F(GalleryThumbnailCacheTest, RequestsRunTwoAtATimeInOrderAndUnwantedOnesNeverStart) {
    struct Card {
        bool shown = true;
        int asked = 0;
    };
    // Sized once and never grown, because the callbacks below reach into it by reference until the
    // last request has finished.
    std::vector<Card> cards(10);
    std::vector<int> firstAsked; // the cards in the order their turn came
    int mostRunning = 0;
    std::vector<mivo::testing::StartedTask<std::optional<QString>>> requests;
    for (int index = 0; index < 10; ++index) {
        const QString path = photo(QStringLiteral("photo-%1.jpg").arg(index), QSize(1800, 1200));
        requests.push_back(startTask(cache_.load(path, [&, index] {
            if (cards[index].asked++ == 0) {
                firstAsked.push_back(index);
            }
            // Sampled whenever a request is asked, which is while requests start and between their
            // steps, so an excess over two would show here.
            mostRunning = std::max(mostRunning, cache_.runningJobs());
            return cards[index].shown;
        })));
    }
    // All ten requests have been started and none has been finished yet, so the first two hold the
    // running places and the other eight wait.
    EXPECT_EQ(cache_.runningJobs(), 2);
    EXPECT_EQ(cache_.waitingJobs(), 8);
    // Scrolled out of view before their turn.
    cards[5].shown = false;
    cards[8].shown = false;

    std::vector<std::optional<QString>> answers;
    for (auto& request : requests) {
        // Finished in the order they were started, so that answers[index] belongs to cards[index].
        answers.push_back(request.finish());
    }
    // Cards 5 and 8 are in the list too: a hidden card keeps its place in the queue and is asked
    // when its turn comes, not removed at the moment it disappears.
    EXPECT_EQ(firstAsked, std::vector<int>({0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_LE(mostRunning, 2);
    EXPECT_EQ(cache_.runningJobs(), 0);
    for (int index = 0; index < 10; ++index) {
        const bool unwanted = index == 5 || index == 8;
        EXPECT_EQ(answers[index].has_value(), !unwanted) << index;
        // An unwanted request was asked once, at its turn, and did no work.
        if (unwanted) {
            EXPECT_EQ(cards[index].asked, 1) << index;
            EXPECT_TRUE(
                thumbnailsOf(dir_.filePath(QStringLiteral("photo-%1.jpg").arg(index))).isEmpty());
        } else {
            EXPECT_TRUE(answers[index]->endsWith(QStringLiteral(".png"))) << index;
        }
    }
}

TEST_F(GalleryThumbnailCacheTest, ARequestGivenUpWhileRunningStopsAtItsNextCheck) {
    const QString path = photo(QStringLiteral("print.jpg"), QSize(1800, 1200));
    int asked = 0;
    // Wanted at its turn and at the first step, gone by the check before the decode.
    EXPECT_EQ(runTask(cache_.load(path, [&] { return ++asked <= 2; })), std::nullopt);
    // The first question is the queue's, the second follows the reading of the stamp, and the
    // third follows the failed look into the cache. That third answer is false, so the source is
    // not even read.
    EXPECT_EQ(asked, 3);
    EXPECT_TRUE(thumbnailsOf(path).isEmpty());
}

TEST_F(GalleryThumbnailCacheTest, NothingToShowGivesNoneAndAnUnreadablePictureGivesItself) {
    auto request = startTask(cache_.load(QString(), [] { return true; }));
    EXPECT_TRUE(request.done()); // at once, never queued
    EXPECT_EQ(request.finish(), std::nullopt);

    const QString deleted = photo(QStringLiteral("deleted.jpg"), QSize(1800, 1200));
    QFile::remove(deleted);
    EXPECT_EQ(load(deleted), std::nullopt);
    // A folder exists but has no stamp, since stamps are given to regular files alone, so it
    // counts as a missing source.
    EXPECT_EQ(load(dir_.path()), std::nullopt); // a folder

    const QString corrupt = file(QStringLiteral("corrupt.jpg"), QByteArray(4096, '\x5a'));
    // The bytes carry no picture header, so no size is found; the file does exist, and its own
    // path is the answer.
    EXPECT_EQ(load(corrupt), corrupt);
}

} // namespace
} // namespace mivo::admin
