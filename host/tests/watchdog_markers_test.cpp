/*
 * Checks on disk when the stopped and update markers are removed and when an operator's close
 * writes the stopped one. Each test builds its own MarkerFolders, and the installer is played by a
 * flock on the lock file.
 */
#include "host/watchdog_markers.h"
#include "platform/scoped_temp_folder.h"
#include "testing/file_text.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

namespace mivo::host {
namespace {

namespace fs = std::filesystem;
using testing::readFileText;
using testing::writeFileText;

// temp comes first because the paths in folders are built from it. Only the lock folder is
// created, so the watchdog folder is absent until something writes into it.
struct MarkerFolders {
    platform::ScopedTempFolder temp;
    HostFolders folders{temp.path() / "locks", temp.path() / "watchdog",
                        temp.path() / "touch-keyboard.log"};

    MarkerFolders() { fs::create_directories(*folders.lockFolder); }
    fs::path marker(const char* name) const { return *folders.watchdogFolder / name; }
};

TEST(WatchdogMarkersTest, StartClearsBothMarkersAndLeavesTheHeartbeat) {
    MarkerFolders f;
    writeFileText(f.marker(kStoppedMarker), "Closed by operator\r\n");
    writeFileText(f.marker(kUpdateUntilMarker), "1766000000000");
    // Markers are removed by name, so other files in the folder must survive.
    writeFileText(f.marker("heartbeat.txt"), "2026-12-19T10:00:00Z");
    clearWatchdogMarkers(f.folders.watchdogFolder);
    EXPECT_FALSE(fs::exists(f.marker(kStoppedMarker)));
    EXPECT_FALSE(fs::exists(f.marker(kUpdateUntilMarker)));
    EXPECT_EQ(readFileText(f.marker("heartbeat.txt")), "2026-12-19T10:00:00Z");
    // Nothing there, or no folder at all: nothing to do, nothing thrown.
    clearWatchdogMarkers(f.folders.watchdogFolder);
    clearWatchdogMarkers(std::nullopt);
}

TEST(WatchdogMarkersTest, OperatorCloseReplacesTheStoppedMarker) {
    MarkerFolders f;
    // Longer than the new text, so a write that did not truncate would leave a tail behind.
    writeFileText(f.marker(kStoppedMarker), "an older, longer marker of another version\r\n");
    writeOperatorStopMarker(f.folders);
    EXPECT_EQ(readFileText(f.marker(kStoppedMarker)), "Closed by operator\r\n");
}

TEST(WatchdogMarkersTest, FreeInstallerLockFileDoesNotStopTheMarker) {
    MarkerFolders f;
    // The file exists but nobody holds its lock: the lock counts, not the file's presence.
    writeFileText(*f.folders.installerLock(), "");
    writeOperatorStopMarker(f.folders);
    EXPECT_EQ(readFileText(f.marker(kStoppedMarker)), "Closed by operator\r\n");
}

TEST(WatchdogMarkersTest, NothingWhileTheInstallerRuns) {
    MarkerFolders f;
    const fs::path lock = *f.folders.installerLock();
    // Held through a separate open file, this lock conflicts even with an attempt from the same
    // process.
    const int installer = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(installer, 0);
    ASSERT_EQ(::flock(installer, LOCK_EX | LOCK_NB), 0);
    writeOperatorStopMarker(f.folders);
    ::close(installer);
    EXPECT_FALSE(fs::exists(f.marker(kStoppedMarker)));
}

TEST(WatchdogMarkersTest, NoFolderOrAnUnwritableOneWritesNothing) {
    MarkerFolders f;
    HostFolders unknown = f.folders;
    unknown.watchdogFolder.reset();
    writeOperatorStopMarker(unknown);
    // With the folder unset, nothing may land in the usual place either.
    EXPECT_FALSE(fs::exists(*f.folders.watchdogFolder));

    // A regular file as the parent makes the watchdog folder impossible to create.
    writeFileText(f.temp.path() / "blocker", "a file where the folder should be");
    HostFolders blocked = f.folders;
    blocked.watchdogFolder = f.temp.path() / "blocker" / "watchdog";
    EXPECT_NO_THROW(writeOperatorStopMarker(blocked));
}

} // namespace
} // namespace mivo::host
