#include "platform/replace_state_file.h"
#include "platform/scoped_temp_folder.h"
#include "testing/file_text.h"

#include <csignal>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <random>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace platform {
namespace {

namespace fs = std::filesystem;
using mivo::testing::readFileText;
using mivo::testing::writeFileText;

// A state file of many printers, large enough that writing it takes many pages.
std::string stateText(int printers, int threshold) {
    nlohmann::json state = nlohmann::json::object();
    for (int i = 0; i < printers; ++i) {
        state["serial:printer-" + std::to_string(i)] = {threshold};
    }
    return state.dump();
}

TEST(ReplaceStateFile, WritesTheTextAndCreatesTheFolder) {
    ScopedTempFolder folder("state-file");
    const fs::path file = folder.path() / "a" / "b" / "state.json";
    replaceStateFile(file, "{\"x\":[1]}");
    replaceStateFile(file, "{}");
    EXPECT_EQ(readFileText(file), "{}");
    EXPECT_FALSE(fs::exists(file.string() + ".tmp"));
}

TEST(ReplaceStateFile, FailsWhenTheFolderCannotBeMade) {
    ScopedTempFolder folder("state-file");
    writeFileText(folder.path() / "blocker", "x");
    EXPECT_THROW(replaceStateFile(folder.path() / "blocker" / "state.json", "{}"),
                 std::system_error);
}

// A file that cannot be replaced keeps its old content and leaves no temporary file behind.
TEST(ReplaceStateFile, AFailedReplaceLeavesNoTemporaryFile) {
    ScopedTempFolder folder("state-file");
    const fs::path target = folder.path() / "taken";
    fs::create_directories(target / "inside");
    EXPECT_THROW(replaceStateFile(target, "{}"), std::system_error);
    EXPECT_FALSE(fs::exists(target.string() + ".tmp"));
    EXPECT_TRUE(fs::is_directory(target / "inside"));
}

// A private file is made readable by its user only, and an exclusive temporary name that is
// taken (a link someone placed there) refuses the write instead of following it.
TEST(ReplaceStateFile, PrivateAndExclusiveTemporaries) {
    ScopedTempFolder folder("state-file");
    const fs::path file = folder.path() / "secret.bin";
    replaceStateFile(
        file, "one",
        {.mode = 0600, .temporary = folder.path() / "secret.new-a", .exclusive = true});
    EXPECT_EQ(readFileText(file), "one");
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);

    const fs::path elsewhere = folder.path() / "elsewhere";
    writeFileText(elsewhere, "keep");
    fs::create_symlink(elsewhere, folder.path() / "secret.new-b");
    EXPECT_THROW(
        replaceStateFile(
            file, "two",
            {.mode = 0600, .temporary = folder.path() / "secret.new-b", .exclusive = true}),
        std::system_error);
    EXPECT_EQ(readFileText(file), "one");
    EXPECT_EQ(readFileText(elsewhere), "keep");
}

// A writer killed at any moment leaves the whole old text or the whole new one, never a torn
// file.
TEST(ReplaceStateFile, AKilledWriterNeverLeavesATornFile) {
    ScopedTempFolder folder("state-file");
    const fs::path file = folder.path() / "printer_media_warnings.json";
    const std::string texts[] = {stateText(6000, 100), stateText(9000, 10)};
    replaceStateFile(file, texts[0]);

    std::mt19937 random(20260101);
    std::uniform_int_distribution<int> pauseMicros(0, 4000);
    constexpr int kKills = 30;
    for (int kill = 0; kill < kKills; ++kill) {
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t writer = ::fork();
        ASSERT_GE(writer, 0);
        if (writer == 0) {
            ::close(ready[0]);
            const char started = 1;
            if (::write(ready[1], &started, 1) != 1) {
                ::_exit(2);
            }
            for (unsigned round = 0;; ++round) {
                replaceStateFile(file, texts[round % 2]);
            }
        }
        ::close(ready[1]);
        char started = 0;
        ASSERT_EQ(::read(ready[0], &started, 1), 1);
        ::close(ready[0]);
        std::this_thread::sleep_for(std::chrono::microseconds(pauseMicros(random)));
        ASSERT_EQ(::kill(writer, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(writer, &status, 0), writer);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself: " << status;

        const std::string text = readFileText(file);
        ASSERT_TRUE(text == texts[0] || text == texts[1])
            << "kill " << kill << ": torn file of " << text.size() << " bytes";
        ASSERT_TRUE(nlohmann::json::accept(text));
    }
}

} // namespace
} // namespace platform
