/*
 * Tests the camera helper log by writing real lines with helperLog into a private temporary folder
 * and reading the file back as one string. The fixture points PROGRAMDATA at that folder before
 * each test body, so helperLogPath and helperLog resolve to a file that TearDown deletes. The
 * cases cover the line format, the path without PROGRAMDATA, a folder that cannot be made, and
 * eight threads writing at once.
 */
#include "core/hardware/helper_log.h"
#include "core/hardware/tests/photo_fixtures.h"
#include "platform/known_folders.h"

#include <chrono>
#include <gtest/gtest.h>
#include <regex>
#include <sstream>
#include <thread>

namespace nativecore::hardware {
namespace {

using namespace testing;
namespace fs = std::filesystem;

// Read from the system clock, not the steady one, because the result is compared with the
// wall-clock stamps inside the log.
std::uint64_t nowMs() {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::system_clock::now().time_since_epoch())
                                          .count());
}

class CameraLogTest : public ::testing::Test {
  protected:
    // Declared first because the two members below are initialised from it, in declaration order.
    fs::path root_ = platform::makePrivateTempFolder("camera-log");
    ScopedEnvironment programData_{"PROGRAMDATA", (root_ / "data").string()};
    fs::path log_ = root_ / "data" / "Mivobox" / "gphoto-helper.log";

    void TearDown() override { fs::remove_all(root_); }

    std::string text() const {
        const auto bytes = fileBytes(log_);
        return {bytes.begin(), bytes.end()};
    }
};

TEST_F(CameraLogTest, AppendsTimeStampedLinesInTheProgramDataFolder) {
    EXPECT_EQ(helperLogPath(), log_);
    const std::uint64_t before = nowMs();
    helperLog("first");
    // The line break inside this message is expected back unescaped, so one call may fill two
    // lines of the file.
    helperLog("gphoto done: status=exit code: 0 stdout=a\nb stderr=");
    const std::uint64_t after = nowMs();

    const std::string all = text();
    const std::regex shape("timestamp_ms=([0-9]+) first\n"
                           "timestamp_ms=([0-9]+) gphoto done: status=exit code: 0 stdout=a\nb "
                           "stderr=\n");
    std::smatch match;
    // regex_match has to cover the whole text, so a third entry or a missing final line break
    // fails here.
    ASSERT_TRUE(std::regex_match(all, match, shape)) << all;
    for (int i = 1; i <= 2; ++i) {
        const std::uint64_t stamp = std::stoull(match[i].str());
        EXPECT_GE(stamp, before);
        EXPECT_LE(stamp, after);
    }
}

TEST_F(CameraLogTest, WithoutProgramDataUsesTheFixedFolder) {
    ScopedEnvironment unset("PROGRAMDATA", std::nullopt);
    ScopedEnvironment state("XDG_STATE_HOME", (root_ / "state").string());
    const fs::path expected =
        platform::KnownFolders().fixedProgramData() / "Mivobox" / "gphoto-helper.log";
    EXPECT_EQ(helperLogPath(), expected);
    helperLog("line");
    EXPECT_TRUE(fs::exists(expected));
}

TEST_F(CameraLogTest, AFailedWriteIsSilent) {
    // A plain file named data takes the place of the folder above Mivobox, so the log's folder
    // cannot be created.
    writeText(root_ / "data", "a file, so no folder can be made here");
    EXPECT_NO_THROW(helperLog("dropped"));
    EXPECT_FALSE(fs::exists(log_));
}

TEST_F(CameraLogTest, LinesFromManyThreadsStayWhole) {
    constexpr int threads = 8;
    constexpr int lines = 200;
    std::vector<std::thread> writers;
    for (int t = 0; t < threads; ++t) {
        writers.emplace_back([t] {
            for (int i = 0; i < lines; ++i) {
                // The long run of x makes a line torn by another thread easy to notice, since the
                // pattern below wants exactly 300 of them.
                helperLog("writer " + std::to_string(t) + " line " + std::to_string(i) + " " +
                          std::string(300, 'x'));
            }
        });
    }
    for (auto& writer : writers) {
        writer.join();
    }
    std::istringstream in(text());
    const std::regex whole("timestamp_ms=[0-9]+ writer [0-7] line [0-9]+ x{300}");
    int count = 0;
    for (std::string line; std::getline(in, line); ++count) {
        EXPECT_TRUE(std::regex_match(line, whole)) << line;
    }
    // 8 writers with 200 lines each must give 1600 lines, so a lost line is caught even when the
    // rest are whole.
    EXPECT_EQ(count, threads * lines);
}

} // namespace
} // namespace nativecore::hardware
