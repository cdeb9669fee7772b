/*
 * Checks the heartbeat and the update handoff against real files in a temporary folder, with a
 * manual clock and manual timers in place of real time. Paths are resolved from a made-up
 * environment, so the variables of the machine play no part. Each writer is tested for its normal
 * content, for a missing path and for a path that cannot be written, where the two differ: the
 * heartbeat carries on, the handoff throws.
 */
#include "app/devices/booth_heartbeat.h"
#include "app/devices/booth_update_handoff.h"
#include "platform/scoped_temp_folder.h"
#include "testing/file_text.h"
#include "testing/run_task.h"

#include <QCoro/QCoroTask>
#include <QTest>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <sstream>

namespace mivo::devices {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;
using mivo::testing::runTask;

// The lambda keeps its own copy of the map, so the result may outlive the argument. A name that is
// not in the map reads as unset.
platform::KnownFolders foldersOf(std::map<std::string, std::string> environment) {
    return platform::KnownFolders(
        [environment](const std::string& name) -> std::optional<std::string> {
            auto it = environment.find(name);
            return it == environment.end() ? std::nullopt : std::optional(it->second);
        });
}

// This is 2024-02-29T13:05:09.123Z; the expected texts below are all derived from it.
const support::Clock::TimePoint kInstant = support::Clock::TimePoint(milliseconds(1709211909123));

class WatchdogTest : public ::testing::Test {
  protected:
    platform::ScopedTempFolder folder_{"watchdog"};
    std::shared_ptr<support::ManualClock> clock_ = std::make_shared<support::ManualClock>(kInstant);
    std::shared_ptr<support::ManualTimerFactory> timers_ =
        std::make_shared<support::ManualTimerFactory>();
};

TEST_F(WatchdogTest, TheFilesLiveInTheWatchdogFolderOfTheLocalApplicationData) {
    const std::string root = folder_.path().string();
    EXPECT_EQ(BoothHeartbeat::resolveDefaultFile(foldersOf({{"LOCALAPPDATA", root + "/local"}})),
              fs::path(root + "/local/Mivobox/watchdog/heartbeat.txt"));
    // LOCALAPPDATA unset, as on Linux: the XDG default stands in, so the files are written there
    // rather than not at all.
    EXPECT_EQ(BoothUpdateHandoff::defaultFile(foldersOf({{"XDG_DATA_HOME", root + "/xdg"}})),
              fs::path(root + "/xdg/Mivobox/watchdog/update-until.txt"));
    // With HOME alone the base is .local/share below it, the last step of the fallback.
    EXPECT_EQ(BoothHeartbeat::resolveDefaultFile(foldersOf({{"HOME", root + "/home"}})),
              fs::path(root + "/home/.local/share/Mivobox/watchdog/heartbeat.txt"));
}

TEST_F(WatchdogTest, HeartbeatWritesAtStartAndOnEveryTickIntoAFreshFolder) {
    const auto file =
        BoothHeartbeat::resolveDefaultFile(foldersOf({{"XDG_DATA_HOME", folder_.path().string()}}));
    ASSERT_TRUE(file.has_value());
    BoothHeartbeat heartbeat(file, clock_, timers_);
    // Constructing the heartbeat must not touch the disk; the folder appears with the first write
    // in start.
    ASSERT_FALSE(fs::exists(file->parent_path()));

    heartbeat.start();
    EXPECT_EQ(mivo::testing::readFileText(*file), "2024-02-29T13:05:09.123Z");
    EXPECT_EQ(timers_->runningIntervals(), (std::vector<milliseconds>{seconds(30)}));

    // A second start makes no second timer.
    heartbeat.start();
    EXPECT_EQ(timers_->runningIntervals().size(), 1u);

    // 30 s and 250 µs after 09.123 is 39.123250: the text takes six decimals once the time has a
    // part below the millisecond, and three otherwise.
    clock_->advance(microseconds(30000250));
    timers_->fireAll();
    EXPECT_EQ(mivo::testing::readFileText(*file), "2024-02-29T13:05:39.123250Z");

    heartbeat.dispose();
    EXPECT_TRUE(timers_->runningIntervals().empty());
    EXPECT_FALSE(heartbeat.running());
}

TEST_F(WatchdogTest, HeartbeatWithoutAFileStartsNoTimer) {
    BoothHeartbeat heartbeat(std::nullopt, clock_, timers_);
    heartbeat.start();
    heartbeat.write();
    EXPECT_FALSE(heartbeat.running());
    EXPECT_TRUE(timers_->runningIntervals().empty());
}

TEST_F(WatchdogTest, AHeartbeatThatCannotBeWrittenIsSkipped) {
    // The temporary stream closes at the end of the statement, leaving a plain file named
    // "blocked", so no folder of that name can be created.
    std::ofstream(folder_.path() / "blocked") << "a file where the folder should be";
    BoothHeartbeat heartbeat(folder_.path() / "blocked" / "heartbeat.txt", clock_, timers_);
    EXPECT_NO_THROW(heartbeat.start());
    // The timer keeps running after the failed first write, so later ticks still occur.
    EXPECT_TRUE(heartbeat.running());
}

TEST_F(WatchdogTest, HandoffWritesTheEpochMillisecondsFifteenMinutesAheadAndCancelDeletesThem) {
    const fs::path file = folder_.path() / "local" / "Mivobox" / "watchdog" / "update-until.txt";
    BoothUpdateHandoff handoff(file, clock_);

    runTask(handoff.begin());
    // Fifteen minutes are 900000 ms, and 1709211909123 + 900000 = 1709212809123.
    EXPECT_EQ(mivo::testing::readFileText(file), "1709212809123");

    runTask(handoff.cancel());
    EXPECT_FALSE(fs::exists(file));
    // Cancel without a marker does nothing and raises nothing.
    EXPECT_NO_THROW(runTask(handoff.cancel()));
}

TEST_F(WatchdogTest, AHandoffThatCannotBeWrittenFailsToItsCaller) {
    std::ofstream(folder_.path() / "blocked") << "a file where the folder should be";
    BoothUpdateHandoff handoff(folder_.path() / "blocked" / "update-until.txt", clock_);
    EXPECT_ANY_THROW(runTask(handoff.begin()));

    // Having no path is not a failure: begin and cancel both finish without an exception.
    BoothUpdateHandoff none(std::nullopt, clock_);
    EXPECT_NO_THROW(runTask(none.begin()));
    EXPECT_NO_THROW(runTask(none.cancel()));
}

} // namespace
} // namespace mivo::devices
