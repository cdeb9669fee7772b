// The AI style picture cache against a picture host on the loopback interface (cpp-httplib,
// with chunked and declared bodies, a count of requests in flight and answers it holds back).
#include "app/admin/prompt_image_cache.h"
#include "app/design/errors.h"
#include "app/support/http_client.h"
#include "platform/scoped_temp_folder.h"
#include "testing/run_task.h"

#include <QBuffer>
#include <QImage>
#include <QTest>
#include <atomic>
#include <condition_variable>
#include <fstream>
#include <gtest/gtest.h>
#include <httplib.h>
#include <mutex>
#include <thread>

namespace mivo::admin {
namespace {

using namespace std::chrono_literals;
using mivo::testing::runTask;
using mivo::testing::startTask;

// Encodes an 8 by 6 picture in memory. The tests rely on these proportions: a full-size load must
// give 8 by 6, and a load at width 4 must give 4 by 3.
QByteArray pngBytes() {
    QImage picture(8, 6, QImage::Format_RGB32);
    picture.fill(Qt::darkMagenta);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return bytes;
}

// A picture of exactly `size` bytes: a real PNG followed by padding (the decoders' header check
// reads only its start).
std::string pictureOfSize(std::size_t size) {
    std::string bytes = pngBytes().toStdString();
    // Resizing also cuts, so `size` must be at least the length of the PNG for the picture to stay
    // whole.
    bytes.resize(size, '\0');
    return bytes;
}

// Chunked answers, 64 KiB a part.
void sendChunked(httplib::Response& response, std::string body, const char* type = "image/png") {
    // The body sits behind a shared pointer because the provider runs after the route handler has
    // returned, when this function's own argument is gone.
    auto shared = std::make_shared<std::string>(std::move(body));
    response.set_chunked_content_provider(
        type, [shared](std::size_t offset, httplib::DataSink& sink) {
            if (offset >= shared->size()) {
                sink.done();
                return true;
            }
            // The offset is the number of body bytes already sent. A body of 33554433 bytes goes
            // out as 512 parts of 65536 bytes and a last part of one byte, and the next call then
            // ends the answer.
            const std::size_t part = std::min<std::size_t>(64 * 1024, shared->size() - offset);
            return sink.write(shared->data() + offset, part);
        });
}

// A local HTTP server whose handlers run on the server's own threads while the test runs its
// tasks. The counters are therefore atomic, and the releases and the stop flag are changed under
// the mutex that the waiting handlers use.
class PictureHost {
  public:
    // `stall` is the silence of the two stalling routes. It has to be longer than the time limits
    // under test: the fixture passes 3000 ms against limits of 400 to 1000 ms.
    explicit PictureHost(std::chrono::milliseconds stall) {
        const std::string png = pngBytes().toStdString();
        server_.Get(R"(/pic/(\w+))", [this, png](const httplib::Request&, httplib::Response& res) {
            countIn();
            sendChunked(res, png);
            // For chunked answers this runs before the body is sent, so the in-flight count covers
            // the handler and not the transfer. The held route waits inside its handler, which
            // makes the count dependable there.
            countOut();
        });
        server_.Get(R"(/held/(\w+))", [this, png](const httplib::Request&, httplib::Response& res) {
            countIn();
            std::unique_lock lock(mutex_);
            // Releases are counted, so one given before a request arrives still lets that request
            // through. The stop flag is the second way out, without which the destructor would
            // wait for a handler that nobody releases.
            released_.wait(lock, [this] { return releases_ > 0 || stopping_; });
            // A handler woken by the stop flag may find no release left, and the count must not
            // fall below zero.
            if (releases_ > 0) {
                --releases_;
            }
            lock.unlock();
            res.set_content(png, "image/png");
            countOut();
        });
        server_.Get(R"(/sized/(\d+))", [this](const httplib::Request& req, httplib::Response& res) {
            countIn();
            std::string body = pictureOfSize(std::stoul(req.matches[1]));
            // `set_content` announces the length in the headers, so a client can refuse the
            // picture before reading it. The chunked answer has no declared length, so its size
            // shows only as the parts are counted.
            if (req.has_param("declared")) {
                res.set_content(std::move(body), "image/png");
            } else {
                sendChunked(res, std::move(body));
            }
            countOut();
        });
        server_.Get("/missing", [this](const httplib::Request&, httplib::Response& res) {
            countIn();
            res.status = 404;
            res.set_content("<html>not here</html>", "text/html");
            countOut();
        });
        server_.Get("/page", [this](const httplib::Request&, httplib::Response& res) {
            countIn();
            res.set_content("<!doctype html><html><body>Sign in</body></html>", "text/html");
            countOut();
        });
        server_.Get("/stall-head", [this, stall](const httplib::Request&, httplib::Response& res) {
            countIn();
            sleepUnlessStopping(stall);
            res.set_content("late", "image/png");
            countOut();
        });
        // A first part, then nothing for a while.
        server_.Get(
            "/stall-part", [this, stall, png](const httplib::Request&, httplib::Response& res) {
                countIn();
                res.set_chunked_content_provider(
                    "image/png", [this, stall, png](std::size_t offset, httplib::DataSink& sink) {
                        // The first call sends 16 bytes, so the client already has a good head and
                        // the start of a body. The next call comes with offset 16, stays silent
                        // for the stall and ends the answer.
                        if (offset == 0) {
                            return sink.write(png.data(), 16);
                        }
                        sleepUnlessStopping(stall);
                        sink.done();
                        return true;
                    });
                countOut();
            });
        // Small parts that keep coming, each soon after the one before (100 ms), for longer
        // than the whole body may take.
        server_.Get("/trickle", [this, png](const httplib::Request&, httplib::Response& res) {
            countIn();
            res.set_chunked_content_provider(
                "image/png", [this, png](std::size_t offset, httplib::DataSink& sink) {
                    if (offset >= png.size() || stopping_) {
                        sink.done();
                        return true;
                    }
                    // One byte every 100 ms keeps each gap far below the 1000 ms limit between
                    // parts, yet after about six bytes the 600 ms for the whole body are used up.
                    sleepUnlessStopping(100ms);
                    return sink.write(png.data() + offset, 1);
                });
            countOut();
        });
        // The port is picked by the system and bound before the thread starts, so `url()` has the
        // real number once the constructor returns. The loop below waits until the server runs, so
        // a test can send its first request at once.
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) {
            std::this_thread::sleep_for(1ms);
        }
    }
    // The order matters: the flag is set and the sleepers are woken before the server stops,
    // because the listening thread can be joined only after its handlers have returned. Setting
    // the flag under the mutex keeps a handler that is just about to wait from missing the
    // wake-up.
    ~PictureHost() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        released_.notify_all();
        server_.stop();
        thread_.join();
    }

    QString url(const std::string& path) const {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(QString::fromStdString(path));
    }
    int requests() const { return requests_; }
    int inFlight() const { return inFlight_; }
    void release(int count) {
        {
            std::lock_guard lock(mutex_);
            releases_ += count;
        }
        // All waiters are woken because the stalling routes sleep on the same condition variable,
        // and a single wake-up could go to one of them. Each held handler then takes one release,
        // and the rest go back to waiting.
        released_.notify_all();
    }

  private:
    void countIn() {
        ++requests_;
        ++inFlight_;
    }
    void countOut() { --inFlight_; }
    void sleepUnlessStopping(std::chrono::milliseconds time) {
        std::unique_lock lock(mutex_);
        // A wake-up meant for the held route does not shorten this sleep: the predicate is still
        // false, so the wait goes on for the remaining time.
        released_.wait_for(lock, time, [this] { return stopping_; });
    }

    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
    std::atomic<int> requests_{0};
    std::atomic<int> inFlight_{0};
    std::mutex mutex_;
    std::condition_variable released_;
    int releases_ = 0;
    bool stopping_ = false;
};

// Limits short enough to run out within the host's 3000 ms stall. The body limit is below the one
// between parts, so the trickle case can fail on the total time alone. The size limits keep their
// defaults.
PromptImageCacheLimits shortLimits() {
    PromptImageCacheLimits limits;
    limits.head = 400ms;
    limits.betweenParts = 1000ms;
    limits.body = 600ms;
    limits.refusedBetweenParts = 400ms;
    return limits;
}

// Each test gets its own folder, host and cache, so request counts start at zero and no picture is
// left from another test.
class PromptImageCacheTest : public ::testing::Test {
  protected:
    std::filesystem::path folder() const { return temp_.path() / "prompt-image-cache-v1"; }
    std::filesystem::path fileOf(const QString& url) const {
        return folder() / PromptImageCache::fileNameFor(url).toStdString();
    }
    // The failure a load ends with, as its text; "" when it succeeded.
    std::string failureOf(const QString& url) { return failureOf(cache_, url); }
    static std::string failureOf(PromptImageCache& cache, const QString& url) {
        try {
            runTask(cache.load(url));
        } catch (const std::exception& error) {
            return error.what();
        }
        return "";
    }
    std::vector<std::string> leftovers() const {
        std::vector<std::string> names;
        std::error_code error;
        // With the error code, a folder that does not exist gives an empty list instead of an
        // exception. Finished pictures are listed as well as temporary files.
        for (const auto& entry : std::filesystem::directory_iterator(folder(), error)) {
            names.push_back(entry.path().filename().string());
        }
        return names;
    }

    // The declaration order is needed: the cache is built from the temporary folder's path, and
    // destruction runs backwards, so the cache goes first, then the host, then the folder.
    platform::ScopedTempFolder temp_{"prompt-images"};
    PictureHost host_{3000ms};
    // The booth's limits; the time-limit cases use short ones of their own.
    PromptImageCache cache_{folder()};
};

TEST_F(PromptImageCacheTest, TwoCallersOfANewAddressShareOneDownload) {
    const QString url = host_.url("/pic/one");
    // Both loads are started before either is finished. Finishing the first one here would let the
    // second be served from the disk, and the sharing would go untested.
    auto first = startTask(cache_.load(url));
    auto second = startTask(cache_.load(url));
    const std::filesystem::path a = first.finish();
    const std::filesystem::path b = second.finish();
    EXPECT_EQ(a, b);
    EXPECT_EQ(a, fileOf(url));
    EXPECT_EQ(host_.requests(), 1);
    EXPECT_EQ(QImage(QString::fromStdString(a.string())).size(), QSize(8, 6));
    // Later calls are served from the disk.
    EXPECT_EQ(runTask(cache_.load(url)), a);
    EXPECT_EQ(host_.requests(), 1);
    EXPECT_EQ(PromptImageCache::fileNameFor(url).size(), 64 + 6);
}

TEST_F(PromptImageCacheTest, AFifthDownloadWaitsUntilOneOfFourEnds) {
    std::vector<mivo::testing::StartedTask<std::filesystem::path>> loads;
    for (int i = 0; i < 5; ++i) {
        loads.push_back(startTask(cache_.load(host_.url("/held/p" + std::to_string(i)))));
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return host_.inFlight() == 4; }, 5000));
    // Four requests in flight do not yet prove that the fifth waits. This pause gives a wrongly
    // started one time to reach the host and be counted.
    QTest::qWait(300);
    EXPECT_EQ(host_.requests(), 4) << "the fifth waits";
    host_.release(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return host_.requests() == 5; }, 5000));
    // Together with the single release above this makes five: three for the first downloads still
    // held and one each for the others.
    host_.release(4);
    for (auto& load : loads) {
        EXPECT_TRUE(std::filesystem::exists(load.finish()));
    }
}

TEST_F(PromptImageCacheTest, PicturesOverThirtyTwoMebibytesAreRefusedDeclaredOrNot) {
    // 32 times 1048576 bytes. The limit itself is allowed, and one byte more is refused.
    const std::size_t limit = 33554432;
    const struct {
        std::size_t size;
        bool declared;
        std::string failure;
    } cases[] = {
        {limit, false, ""},
        {limit, true, ""},
        {limit + 1, false, "Preview image is too large"},
        {limit + 1, true, "Preview image is too large"},
    };
    for (const auto& c : cases) {
        // The query is part of the address and so of the file name, which keeps the declared and
        // chunked cases of one size from sharing a cached file.
        const std::string path =
            "/sized/" + std::to_string(c.size) + (c.declared ? "?declared=1" : "");
        SCOPED_TRACE(path);
        const QString url = host_.url(path);
        EXPECT_EQ(failureOf(url), c.failure);
        if (c.failure.empty()) {
            EXPECT_EQ(std::filesystem::file_size(fileOf(url)), c.size);
        } else {
            EXPECT_FALSE(std::filesystem::exists(fileOf(url)));
        }
    }
    // The two accepted pictures rightly stay in the folder, so the check looks for temporary names
    // and not for an empty folder.
    for (const std::string& name : leftovers()) {
        EXPECT_EQ(name.find(".partial"), std::string::npos) << name;
    }
}

TEST_F(PromptImageCacheTest, FailedDownloadsLeaveNoFileAndAreTriedAgain) {
    PromptImageCache timed(folder(), shortLimits());
    const struct {
        const char* name;
        std::string path;
        std::string failure;
    } cases[] = {
        {"404", "/missing", "Preview request failed (404)"},
        {"an HTML page at 200", "/page", "Unsupported image format"},
        {"no head in time", "/stall-head", ""},
        {"no part in time", "/stall-part", ""},
        {"the body too slow as a whole", "/trickle", "Preview download timed out"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString url = host_.url(c.path);
        const int before = host_.requests();
        try {
            runTask(timed.load(url));
            ADD_FAILURE() << "loaded";
        } catch (const support::HttpTimeoutError& error) {
            EXPECT_TRUE(c.path != "/missing" && c.path != "/page") << error.what();
            if (!c.failure.empty()) {
                EXPECT_STREQ(error.what(), c.failure.c_str());
            }
        } catch (const std::exception& error) {
            EXPECT_EQ(error.what(), c.failure);
        }
        EXPECT_FALSE(std::filesystem::exists(fileOf(url)));
        EXPECT_TRUE(leftovers().empty());
        // Exactly one request more: the load itself does not retry.
        EXPECT_EQ(host_.requests(), before + 1);
        if (c.path == "/missing") {
            EXPECT_EQ(failureOf(timed, url), c.failure);
            EXPECT_EQ(host_.requests(), before + 2) << "the next call asks again";
        }
    }
}

TEST_F(PromptImageCacheTest, OnlyHttpAddressesAndNothingOnTheDisk) {
    for (const char* url : {"data:image/png;base64,iVBORw0KGgo=", "file:///etc/hostname",
                            "ftp://127.0.0.1/a.png", "HTTP://127.0.0.1:1/a.png"}) {
        SCOPED_TRACE(url);
        const std::string failure = failureOf(QString::fromLatin1(url));
        // This address stands last because it passes the scheme check and may create the folder,
        // which the other addresses must find absent. Its load still fails, for a reason other
        // than the scheme.
        if (QString::fromLatin1(url).startsWith(QStringLiteral("HTTP:"))) {
            EXPECT_NE(failure, "Expected an HTTP image URL") << "the scheme in any case";
            continue;
        }
        EXPECT_EQ(failure, "Expected an HTTP image URL");
        EXPECT_FALSE(std::filesystem::exists(folder())) << "the disk untouched";
    }
}

TEST_F(PromptImageCacheTest, APartialFileIsNeverServedAndAServedFileIsTouched) {
    const QString url = host_.url("/pic/partial");
    std::filesystem::create_directories(folder());
    std::filesystem::path partial = fileOf(url);
    // `+=` extends the file name itself, where `/` would add a folder level.
    partial += ".partial";
    std::ofstream(partial) << "half a picture";
    std::ofstream(fileOf(url)); // empty: counts as missing
    const std::filesystem::path file = runTask(cache_.load(url));
    EXPECT_EQ(host_.requests(), 1);
    EXPECT_FALSE(std::filesystem::exists(partial));
    EXPECT_GT(std::filesystem::file_size(file), 0u);

    const auto old = std::filesystem::file_time_type::clock::now() - 48h;
    std::filesystem::last_write_time(file, old);
    EXPECT_EQ(runTask(cache_.load(url)), file);
    // A use must bring the time close to now, or pruning would go by the download date. The hour
    // of slack allows for clock and file system rounding.
    EXPECT_GT(std::filesystem::last_write_time(file), old + 47h);
    EXPECT_EQ(host_.requests(), 1);
}

TEST_F(PromptImageCacheTest, TheFirstDownloadPrunesTheOldestToFiveHundredTwelveMebibytes) {
    std::filesystem::create_directories(folder());
    const std::int64_t mebibyte = 1 << 20;
    const auto now = std::filesystem::file_time_type::clock::now();
    // Twelve sparse files of 50 MiB, the first the least recently used.
    const auto make = [&](int index, std::chrono::hours age) {
        const auto path = folder() / ("old-" + std::to_string(index) + ".image");
        std::ofstream(path).close();
        std::filesystem::resize_file(path, 50 * mebibyte);
        std::filesystem::last_write_time(path, now - age);
        return path;
    };
    std::vector<std::filesystem::path> files;
    for (int i = 0; i < 12; ++i) {
        // Ages run from 100 hours down to 89. The twelve files hold 600 MiB; deleting the first
        // leaves 550, still over 512, and deleting the second leaves 500 plus the small new
        // picture.
        files.push_back(make(i, std::chrono::hours(100 - i)));
    }
    // A temporary file is not counted and not deleted.
    std::filesystem::path partial = folder() / "x.image.partial";
    std::ofstream(partial).close();
    // If this file counted, the total would be 800 MiB and six old pictures would have to go,
    // which the loop below would notice.
    std::filesystem::resize_file(partial, 200 * mebibyte);

    runTask(cache_.load(host_.url("/pic/first")));
    // The load may return before the pruning is done, so the test waits for the second deletion,
    // then a little longer to catch one too many.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !std::filesystem::exists(files[1]); }, 5000));
    QTest::qWait(50);
    EXPECT_FALSE(std::filesystem::exists(files[0]));
    for (int i = 2; i < 12; ++i) {
        EXPECT_TRUE(std::filesystem::exists(files[i])) << i;
    }
    EXPECT_TRUE(std::filesystem::exists(partial));

    // Not again in the same run.
    files.push_back(make(12, 200h));
    files.push_back(make(13, 199h));
    runTask(cache_.load(host_.url("/pic/second")));
    QTest::qWait(300);
    for (int i = 2; i < 14; ++i) {
        EXPECT_TRUE(std::filesystem::exists(files[i])) << i;
    }
}

TEST_F(PromptImageCacheTest, ACachedPictureIsDecodedAtItsWidthAndAFailureIsNotKept) {
    const CachedPromptImage picture(host_.url("/pic/shown"), cache_);
    EXPECT_EQ(picture, CachedPromptImage(host_.url("/pic/shown"), cache_));
    EXPECT_FALSE(picture == CachedPromptImage(host_.url("/pic/other"), cache_));
    // The small size is asked for first, so a memory entry kept without its width would show up as
    // a wrong full-size result.
    EXPECT_EQ(runTask(picture.loadImage(4)).size(), QSize(4, 3));
    EXPECT_EQ(runTask(picture.loadImage()).size(), QSize(8, 6));

    const CachedPromptImage missing(host_.url("/missing"), cache_);
    for (int attempt = 1; attempt <= 2; ++attempt) {
        const int before = host_.requests();
        EXPECT_THROW(runTask(missing.loadImage(256)), PromptImageHttpError);
        EXPECT_EQ(host_.requests(), before + 1) << "attempt " << attempt << " loads again";
    }
}

} // namespace
} // namespace mivo::admin
