/*
 * Checks the picture cache from outside: file pictures through temporary PNGs with set
 * modification times, web pictures through a local test cloud whose request journal shows how
 * often each object was downloaded. Shared pixels are told by QImage's cacheKey, so a repeated
 * decode shows even when the colours match. The web tests depend on the event loop, because a
 * fetch finishes only while a spy or a QTest wait lets it run.
 */
#include "app/editor/layout_thumbnail.h"
#include "app/editor/picture_cache.h"
#include "devcloud/test_cloud.h"

#include <QBuffer>
#include <QDateTime>
#include <QFile>
#include <QGraphicsScene>
#include <QPainter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <httplib.h>

namespace mivo::editor {
namespace {

// RGB32 and PNG both keep a plain colour exactly, so the tests can compare decoded pixels with
// equality.
QByteArray pngOf(QColor color, QSize size = QSize(8, 6)) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Returns void because a fatal ASSERT needs it. The file closes when the helper returns, so the
// bytes are on disk before the cache looks at size and time.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Sets the time by hand, since two quick writes may otherwise get the same timestamp. ReadWrite
// leaves the content as it is, where Truncate would empty it.
void setModified(const QString& path, const QDateTime& when) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(when, QFileDevice::FileModificationTime));
}

TEST(PictureCacheTest, AFileIsDecodedOnceUntilItChanges) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("background.png"));
    writeFile(path, pngOf(Qt::red));
    const QDateTime first = QDateTime::currentDateTime().addSecs(-60);
    setModified(path, first);
    PictureCache cache;

    const auto decoded = cache.picture(PictureSource::file(path));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->pixelColor(0, 0), QColor(Qt::red));
    // Asked again as a rebuilt canvas asks: the very same pixels, nothing decoded anew.
    for (int rebuild = 0; rebuild < 5; ++rebuild) {
        const auto again = cache.picture(PictureSource::file(path));
        ASSERT_TRUE(again);
        // Copies of a QImage that share pixels have one cacheKey, while a second decode would give
        // a new one.
        EXPECT_EQ(again->cacheKey(), decoded->cacheKey());
    }

    // Written anew with the same size: only the modification time tells.
    writeFile(path, pngOf(Qt::blue));
    // The file goes from 60 to 55 seconds ago, a gap wide enough for file systems with coarse
    // timestamps.
    setModified(path, first.addSecs(5));
    const auto changed = cache.picture(PictureSource::file(path));
    ASSERT_TRUE(changed);
    EXPECT_NE(changed->cacheKey(), decoded->cacheKey());
    EXPECT_EQ(changed->pixelColor(0, 0), QColor(Qt::blue));
    // The new decode has replaced the old entry and is itself kept.
    EXPECT_EQ(cache.picture(PictureSource::file(path))->cacheKey(), changed->cacheKey());
}

TEST(PictureCacheTest, MissingAndUndecodableFilesGiveNone) {
    QTemporaryDir dir;
    PictureCache cache;
    // A missing file, an empty path and a directory are each turned away before any decoding.
    EXPECT_FALSE(cache.picture(PictureSource::file(dir.filePath(QStringLiteral("none.png")))));
    EXPECT_FALSE(cache.picture(PictureSource::file(QString())));
    EXPECT_FALSE(cache.picture(PictureSource::file(dir.path())));

    const QString broken = dir.filePath(QStringLiteral("broken.png"));
    writeFile(broken, "not a picture");
    // The first ask keeps an entry without an image; the second is answered from it while size and
    // time stay the same.
    EXPECT_FALSE(cache.picture(PictureSource::file(broken)));
    EXPECT_FALSE(cache.picture(PictureSource::file(broken)));
    // Mended, it is read again.
    writeFile(broken, pngOf(Qt::green));
    setModified(broken, QDateTime::currentDateTime().addSecs(30));
    const auto mended = cache.picture(PictureSource::file(broken));
    ASSERT_TRUE(mended);
    EXPECT_EQ(mended->pixelColor(0, 0), QColor(Qt::green));
}

// The library's template thumbnails are stored objects of the cloud, fetched by their tokened
// download address.
class WebPictureTest : public ::testing::Test {
  protected:
    // Uploads the bytes and returns their download address with its token. The name must come
    // percent-encoded (%2F for a slash), as it is pasted into both the query and the path. The
    // type is image/png whatever the bytes are, which lets a test store something undecodable.
    QUrl storeObject(const std::string& name, const QByteArray& bytes) {
        httplib::Client client(cloud.baseUrl());
        const std::string bucket = cloud.settings().bucket;
        const auto uploaded = client.Post("/v0/b/" + bucket + "/o?uploadType=media&name=" + name,
                                          {{"Authorization", "Bearer " + cloud.account().idToken}},
                                          bytes.toStdString(), "image/png");
        EXPECT_TRUE(uploaded && uploaded->status == 200);
        const auto meta = devcloud::Json::parse(uploaded->body);
        return QUrl(QString::fromStdString(
            cloud.baseUrl() + "/v0/b/" + bucket + "/o/" + name +
            "?alt=media&token=" + meta["downloadTokens"].get<std::string>()));
    }

    // Counts downloads only: the upload is a POST, and alt=media must be in the target. The name
    // matches as a substring, so it must be unique among a test's objects.
    int downloadsOf(const std::string& name) {
        int count = 0;
        for (const auto& entry : cloud.journal()) {
            const std::string target = entry["target"];
            count += entry["method"] == "GET" && target.find(name) != std::string::npos &&
                     target.find("alt=media") != std::string::npos;
        }
        return count;
    }

    devcloud::TestCloud cloud;
};

TEST_F(WebPictureTest, AWebPictureIsFetchedOnceAndAnnouncedWhenItArrives) {
    const QUrl url = storeObject("templates%2Ft1%2Fthumb.png", pngOf(Qt::magenta, QSize(4, 4)));
    PictureCache cache;
    QSignalSpy arrived(&cache, &PictureCache::pictureArrived);

    // The first ask leaves a placeholder and starts the fetch; the second finds the placeholder
    // and starts none.
    EXPECT_FALSE(cache.picture(PictureSource::web(url)));
    EXPECT_FALSE(cache.picture(PictureSource::web(url)));
    ASSERT_TRUE(arrived.wait(20000));
    EXPECT_EQ(arrived.takeFirst().at(0).toUrl(), url);
    const auto picture = cache.picture(PictureSource::web(url));
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->pixelColor(1, 1), QColor(Qt::magenta));
    cache.picture(PictureSource::web(url));
    // One download has served all four asks, two before the arrival and two after.
    EXPECT_EQ(downloadsOf("thumb.png"), 1);
}

TEST_F(WebPictureTest, AThumbnailRepaintsWhenItsWebTilePictureArrives) {
    const QUrl url = storeObject("templates%2Ft4%2Fthumb.png", pngOf(Qt::darkYellow));
    PictureCache cache;
    LayoutThumbnailInputs inputs;
    inputs.tileImage = PictureSource::web(url);
    QGraphicsScene scene(0, 0, 90, 60);
    // The scene owns the thumbnail and is declared after the cache, so the thumbnail is destroyed
    // before the cache it uses.
    scene.addItem(new LayoutThumbnail(inputs, QSizeF(90, 60), nullptr, &cache));
    const auto render = [&] {
        QImage image(90, 60, QImage::Format_RGB32);
        QPainter painter(&image);
        scene.render(&painter);
        return image;
    };
    // Until the picture comes, the page is drawn.
    EXPECT_NE(render().pixelColor(45, 30), QColor(Qt::darkYellow));
    QCoreApplication::processEvents(); // the scene's own first change
    QSignalSpy repainted(&scene, &QGraphicsScene::changed);
    QSignalSpy arrived(&cache, &PictureCache::pictureArrived);
    ASSERT_TRUE(repainted.wait(20000));
    // Ties the repaint to the arrival: a scene change with another cause would leave this count at
    // zero.
    EXPECT_EQ(arrived.size(), 1);
    EXPECT_EQ(render().pixelColor(45, 30), QColor(Qt::darkYellow));
}

TEST_F(WebPictureTest, AWebPictureThatCannotBeHadStaysNoneAndIsNotFetchedAgain) {
    // This one downloads but does not decode, while the missing one has no object behind it. Both
    // must end as settled entries without an image.
    const QUrl url = storeObject("templates%2Ft2%2Fthumb.png", "not a picture");
    const QUrl missing(QString::fromStdString(cloud.baseUrl() + "/v0/b/none/o/gone.png?alt=media"));
    PictureCache cache;
    EXPECT_FALSE(cache.picture(PictureSource::web(url)));
    EXPECT_FALSE(cache.picture(PictureSource::web(missing)));
    QTest::qWait(0);
    // Failure emits no pictureArrived, so the test watches the journal instead.
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return downloadsOf("t2") == 1 && downloadsOf("gone") == 1; }, 20000));
    // The journal shows that a request reached the cloud, not that the cache has handled the
    // reply, so the reply gets a little more time.
    QTest::qWait(200);
    EXPECT_FALSE(cache.picture(PictureSource::web(url)));
    EXPECT_FALSE(cache.picture(PictureSource::web(missing)));
    EXPECT_EQ(downloadsOf("t2"), 1);
    EXPECT_EQ(downloadsOf("gone"), 1);
}

TEST_F(WebPictureTest, ACacheEndedWhileFetchingEndsQuietly) {
    const QUrl url = storeObject("templates%2Ft3%2Fthumb.png", pngOf(Qt::cyan));
    // The one-second delay keeps the fetch running when the cache is destroyed about 100 ms after
    // the ask.
    cloud.delayNext("GET", "t3", std::chrono::seconds(1));
    auto cache = std::make_unique<PictureCache>();
    EXPECT_FALSE(cache->picture(PictureSource::web(url)));
    QTest::qWait(100);
    // The sanitizers see to it that the ended fetch touches nothing and leaks nothing.
    cache.reset();
    // Runs the event loop so that the ended fetch can resume and the client's queued deletion can
    // take place.
    QTest::qWait(100);
    EXPECT_TRUE(QTest::qWaitFor([&] { return downloadsOf("t3") == 1; }, 20000));
}

} // namespace
} // namespace mivo::editor
