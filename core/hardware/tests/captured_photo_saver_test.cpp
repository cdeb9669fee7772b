/*
 * Saves encoded camera pictures with saveCapturedJpeg and checks the files, the log line and the
 * errors that result. The fixture directs the helper log and the mirror setting into a temporary
 * folder through environment variables, so the tests decide each input that the saver looks up by
 * itself. A replacement of fsync records each flush of the process, and inotify counts how often a
 * file is written. The last test covers only the lookup of the mirror setting's path.
 */
#include "core/hardware/camera_mirror_setting.h"
#include "core/hardware/captured_photo_saver.h"
#include "core/hardware/image_codec.h"
#include "core/hardware/photo_error.h"
#include "core/hardware/tests/photo_fixtures.h"
#include "platform/known_folders.h"
#include "platform/scoped_temp_folder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <mutex>
#include <poll.h>
#include <regex>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// Every fsync of this test program passes here first (the program's own definition wins over
// the C library's at link time), so the tests can see which files were flushed and how large
// each was at that moment.
struct Flush {
    // As the kernel reports it: absolute and with links resolved. Empty when it could not be read.
    std::string path;
    long long size;
};
// Guards the list below, because fsync may be called from any thread of the program.
std::mutex flushesMutex;
std::vector<Flush> flushes;

} // namespace

// Finds the file's name through the link in /proc/self/fd and its size with fstat, notes both,
// then performs the real flush. The record is made before the flush, so it shows what the file
// held when the saver considered it complete.
extern "C" int fsync(int fd) {
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char target[4096];
    // readlink adds no terminating zero, so the string is built from the returned length; a
    // failure gives -1 and an empty path.
    const ssize_t length = ::readlink(link, target, sizeof target - 1);
    struct stat info {};
    ::fstat(fd, &info);
    {
        std::lock_guard lock(flushesMutex);
        flushes.push_back({std::string(target, length > 0 ? static_cast<std::size_t>(length) : 0),
                           static_cast<long long>(info.st_size)});
    }
    // Goes straight to the kernel, since a call to fsync from here would end up in this same
    // function again.
    return static_cast<int>(::syscall(SYS_fsync, fd));
}

namespace nativecore::hardware {
namespace {

using namespace testing;
namespace fs = std::filesystem;

class SaveCapturedJpegTest : public ::testing::Test {
  protected:
    // Declared first, because the variables below are set to paths inside it.
    fs::path root_ = platform::makePrivateTempFolder("captured-photo");
    ScopedEnvironment programData_{"PROGRAMDATA", (root_ / "programdata").string()};
    // No file exists at this path until setMirror makes one, so tests that leave it alone run
    // without mirroring.
    ScopedEnvironment mirrorPath_{"MIVOBOX_CAMERA_MIRROR_PATH",
                                  (root_ / "settings" / "camera-mirror.txt").string()};
    std::vector<std::uint8_t> camera_ = encodeCameraJpeg(quadrantImage(96, 64));

    void TearDown() override { fs::remove_all(root_); }

    std::string path(const std::string& relative) const { return (root_ / relative).string(); }

    // Writes the text as the setting, or with nullopt makes sure that there is no file; removing a
    // file that is not there is no error.
    void setMirror(const std::optional<std::string>& text) {
        fs::create_directories(root_ / "settings");
        if (text) {
            writeText(root_ / "settings" / "camera-mirror.txt", *text);
        } else {
            fs::remove(root_ / "settings" / "camera-mirror.txt");
        }
    }

    std::string cameraLog() const {
        const auto bytes = fileBytes(root_ / "programdata" / "Mivobox" / "gphoto-helper.log");
        return {bytes.begin(), bytes.end()};
    }
};

TEST_F(SaveCapturedJpegTest, WritesOriginalAndFinalIntoNewFolders) {
    const std::string original = path("event/session/originals/photo-1.jpg");
    const std::string final = path("event/session/finals/photo-1.jpg");
    const CapturedPhoto photo = saveCapturedJpeg(camera_, original, final, false);
    EXPECT_EQ(photo.path, final);
    EXPECT_EQ(photo.mime_type, "image/jpeg");
    // An upright compliant camera photo is stored unchanged.
    EXPECT_EQ(fileBytes(original), camera_);
    // Comparing bytes, not pixels, shows that the picture was copied and not encoded a second
    // time.
    EXPECT_EQ(fileBytes(final), camera_);
    EXPECT_EQ(photo.jpeg_bytes, camera_);
}

TEST_F(SaveCapturedJpegTest, FlushesEachFileWhenItIsComplete) {
    {
        // Flushes of earlier tests in the same process are in the list too, so it is emptied just
        // before the call under test.
        std::lock_guard lock(flushesMutex);
        flushes.clear();
    }
    const std::string original = path("flush/o.jpg");
    const std::string final = path("flush/f.jpg");
    // Black and white makes the final differ from the original, so each recorded size can be tied
    // to its own file. A flush made before the last write would show a smaller size.
    const CapturedPhoto photo = saveCapturedJpeg(camera_, original, final, true);
    std::lock_guard lock(flushesMutex);
    ASSERT_EQ(flushes.size(), 2u);
    // Made canonical because the recorded path has its links resolved, while the temporary folder
    // may lie behind one.
    EXPECT_EQ(flushes[0].path, fs::canonical(original).string());
    EXPECT_EQ(flushes[0].size, static_cast<long long>(camera_.size()));
    EXPECT_EQ(flushes[1].path, fs::canonical(final).string());
    EXPECT_EQ(flushes[1].size, static_cast<long long>(photo.jpeg_bytes.size()));
}

TEST_F(SaveCapturedJpegTest, LogsTheNormalisationLine) {
    saveCapturedJpeg(camera_, path("a/o.jpg"), path("a/f.jpg"), false);
    // Matched against the whole log, so a single save must write exactly one line. Nothing is
    // changed in this picture, hence equal sizes and byte counts on both sides.
    const std::regex line("timestamp_ms=[0-9]+ photo normalization source=96x64 source_bytes=" +
                          std::to_string(camera_.size()) + " output=96x64 output_bytes=" +
                          std::to_string(camera_.size()) + " reencoded=false\n");
    EXPECT_TRUE(std::regex_match(cameraLog(), line)) << cameraLog();

    // Orientation 6 asks for a quarter turn: 96x64 goes in and 64x96 comes out, which needs a new
    // encoding.
    const auto turned = withExifOrientation(camera_, 6);
    const CapturedPhoto photo = saveCapturedJpeg(turned, path("b/o.jpg"), path("b/f.jpg"), false);
    // The log now holds the line of the first save as well, so only a part of it is compared.
    EXPECT_THAT(cameraLog(), ::testing::HasSubstr(
                                 " photo normalization source=96x64 source_bytes=" +
                                 std::to_string(turned.size()) + " output=64x96 output_bytes=" +
                                 std::to_string(photo.jpeg_bytes.size()) + " reencoded=true\n"));
}

TEST_F(SaveCapturedJpegTest, SamePathWithoutBlackAndWhiteIsWrittenOnce) {
    fs::create_directories(root_ / "one");
    // Non-blocking, so that the reading loop below ends with an error once the queue is empty
    // instead of waiting for more.
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    // The watch needs an existing folder and sees only later events, so the folder is made and
    // watched before the save. Each close of a file opened for writing gives one event.
    ASSERT_GE(inotify_add_watch(watch, (root_ / "one").c_str(), IN_CLOSE_WRITE), 0);
    const std::string both = path("one/photo.jpg");
    saveCapturedJpeg(camera_, both, both, false);
    int closes = 0;
    // The bytes are read as inotify_event structures, so the buffer needs their alignment.
    alignas(inotify_event) char buffer[4096];
    for (ssize_t got; (got = ::read(watch, buffer, sizeof buffer)) > 0;) {
        for (char* p = buffer; p < buffer + got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(p);
            closes += (event->mask & IN_CLOSE_WRITE) ? 1 : 0;
            // Events vary in length: the file name follows the fixed part and takes len bytes, so
            // both have to be skipped.
            p += sizeof(inotify_event) + event->len;
        }
    }
    ::close(watch);
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(fileBytes(both), camera_);
}

TEST_F(SaveCapturedJpegTest, BlackAndWhiteGoesToTheFinalOnly) {
    const CapturedPhoto photo = saveCapturedJpeg(camera_, path("o/p.jpg"), path("f/p.jpg"), true);
    EXPECT_EQ(fileBytes(path("o/p.jpg")), camera_);
    EXPECT_EQ(fileBytes(path("f/p.jpg")), photo.jpeg_bytes);
    EXPECT_TRUE(jpegFacts(photo.jpeg_bytes).grey);

    // With one path for both, the black and white final has to be what remains in the file.
    const std::string both = path("same/p.jpg");
    saveCapturedJpeg(camera_, both, both, true);
    EXPECT_TRUE(jpegFacts(fileBytes(both)).grey);
}

TEST_F(SaveCapturedJpegTest, MirrorsOnlyWhenTheSettingIsOne) {
    struct Case {
        std::optional<std::string> setting;
        bool mirrored;
    };
    // White space around the 1 is ignored, but the rest must be exactly that one character: 11 and
    // yes leave the picture as it is, like an empty or missing file.
    const Case cases[] = {{"1\n", true},  {" 1 ", true}, {"1", true}, {"0", false},
                          {"yes", false}, {"11", false}, {"", false}, {std::nullopt, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting ? "\"" + *c.setting + "\"" : "no file");
        setMirror(c.setting);
        const CapturedPhoto photo =
            saveCapturedJpeg(camera_, path("m/o.jpg"), path("m/f.jpg"), false);
        const RasterImage image = decodeImage(fileBytes(path("m/o.jpg")));
        // The point is red in the camera's picture and green in its mirror image. The tolerance of
        // 12 allows for the loss of JPEG encoding.
        EXPECT_TRUE(near(colourAt(image, 10, 10), c.mirrored ? green : red, 12));
        // Mirroring changes the pixels and therefore the bytes; without it the camera's bytes must
        // pass through untouched.
        EXPECT_EQ(photo.jpeg_bytes == camera_, !c.mirrored);
    }
}

TEST_F(SaveCapturedJpegTest, NotAnImageWritesNoFileButMakesTheFolders) {
    const std::vector<std::uint8_t> text{'n', 'o', 't', ' ', 'a', ' ', 'p', 'h', 'o', 't', 'o'};
    try {
        saveCapturedJpeg(text, path("x/o.jpg"), path("y/f.jpg"), false);
        // Reached only when nothing was thrown; FAIL also leaves the test function, so the checks
        // below are skipped.
        FAIL() << "no error";
    } catch (const PhotoError& error) {
        EXPECT_EQ(error.kind(), PhotoErrorKind::unknownFormat);
    }
    // Both folders are made before the bytes are decoded, so they remain after the refusal.
    EXPECT_TRUE(fs::is_directory(root_ / "x"));
    EXPECT_TRUE(fs::is_directory(root_ / "y"));
    EXPECT_FALSE(fs::exists(root_ / "x" / "o.jpg"));
    EXPECT_FALSE(fs::exists(root_ / "y" / "f.jpg"));
}

TEST_F(SaveCapturedJpegTest, FinalFolderThatCannotBeMadeStopsBeforeAnyFile) {
    // A plain file cannot have a folder below it, so making blocker/finals fails.
    writeText(root_ / "blocker", "a file where a folder should be");
    try {
        saveCapturedJpeg(camera_, path("ok/o.jpg"), path("blocker/finals/f.jpg"), false);
        FAIL() << "no error";
    } catch (const PhotoError& error) {
        EXPECT_EQ(error.kind(), PhotoErrorKind::fileFailed);
        EXPECT_THAT(error.what(), ::testing::HasSubstr("blocker"));
    }
    // The original's folder was already made when the final's failed, yet no original was written:
    // both folders come before either file.
    EXPECT_TRUE(fs::is_directory(root_ / "ok"));
    EXPECT_FALSE(fs::exists(root_ / "ok" / "o.jpg"));
}

TEST_F(SaveCapturedJpegTest, OriginalThatCannotBeWrittenIsAnError) {
    fs::create_directories(root_ / "taken" / "o.jpg"); // a folder in the file's place
    EXPECT_THROW(saveCapturedJpeg(camera_, path("taken/o.jpg"), path("f/f.jpg"), false),
                 PhotoError);
    // The original is written first, and its failure ends the save before the final is begun.
    EXPECT_FALSE(fs::exists(root_ / "f" / "f.jpg"));
}

TEST_F(SaveCapturedJpegTest, MirrorSettingReaderCanBeGiven) {
    int asked = 0;
    saveCapturedJpeg(camera_, path("r/o.jpg"), path("r/f.jpg"), false, [&] {
        ++asked;
        return true;
    });
    // One answer serves the whole save, so original and final cannot disagree even if the setting
    // changes meanwhile.
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(near(colourAt(decodeImage(fileBytes(path("r/o.jpg"))), 10, 10), green, 12));
}

} // namespace
} // namespace nativecore::hardware

namespace nativecore::hardware {
namespace {

// Each row takes away the variable that won in the row before, while the lower ones stay set, so
// the order of precedence is tested and not just each source alone.
TEST(CameraMirrorSettingPath, FollowsTheOverrideThenLocalAppDataThenHome) {
    const platform::ScopedTempFolder root("mirror-path");
    const std::string override = (root.path() / "elsewhere" / "mirror.txt").string();
    const std::string local = (root.path() / "local").string();
    const std::string home = (root.path() / "home").string();
    struct Case {
        std::optional<std::string> overridePath, localAppData, homeFolder;
        std::filesystem::path expected;
    };
    const Case cases[] = {
        {override, local, home, override},
        {std::nullopt, local, home, std::filesystem::path(local) / "Mivobox" / "camera-mirror.txt"},
        {std::nullopt, std::nullopt, home,
         std::filesystem::path(home) / "Mivobox" / "camera-mirror.txt"},
    };
    for (const auto& c : cases) {
        // These three objects live until the end of the loop body, so they cover the lookup below.
        testing::ScopedEnvironment a("MIVOBOX_CAMERA_MIRROR_PATH", c.overridePath);
        testing::ScopedEnvironment b("LOCALAPPDATA", c.localAppData);
        testing::ScopedEnvironment d("HOME", c.homeFolder);
        EXPECT_EQ(cameraMirrorSettingPath(), c.expected);
    }
}

} // namespace
} // namespace nativecore::hardware
