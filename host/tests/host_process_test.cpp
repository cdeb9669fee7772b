// The host's start-up with the tests' small application (host_start_probe), which reports what
// it was handed and acts on its arguments.
#include "host/tests/host_process_fixture.h"

#include <nlohmann/json.hpp>

namespace mivo::host::test {
namespace {

// Follows one start from both sides: the files on disk show what the host cleared and wrote, and
// the probe's JSON report shows what the application received. The probe ends itself with code 0,
// so the run finishes without a window being closed.
TEST_F(HostProcessTest, NormalStartClearsMarkersAndHandsTheApplicationEverything) {
    writeMarkers();
    const std::vector<std::string> arguments{"--probe-report=" + report().string(), "Fotobudka",
                                             "--fullscreen", "--probe-exit=0"};
    EXPECT_EQ(run(arguments), 0) << stderr_;
    EXPECT_FALSE(fs::exists(watchdog("stopped")));
    EXPECT_FALSE(fs::exists(watchdog("update-until.txt")));
    // The heartbeat is no marker to clear: it must come through the start unchanged.
    EXPECT_EQ(readFileText(watchdog("heartbeat.txt")), "2026-12-19T10:00:00Z");
    EXPECT_EQ(readFileText(touchLog()), "[native] No system touch keyboard on this platform: "
                                        "configuration skipped, edit fields use the booth "
                                        "keyboard\r\n");

    const auto handed = nlohmann::json::parse(readFileText(report()));
    // The whole list must arrive in order, including the host's own --fullscreen and the probe's
    // options.
    EXPECT_EQ(handed["arguments"], nlohmann::json(arguments));
    EXPECT_EQ(handed["channelRegistered"], true);
    EXPECT_EQ(handed["isFullscreen"], true);
    const fs::path runtime = fs::path(HOST_PROGRAM).parent_path() / "vendor" / "gphoto2";
    // The fixture starts the host with PATH=/usr/bin:/bin, so the bin folder beside the program
    // must stand in front of exactly that.
    EXPECT_EQ(handed["environment"]["PATH"], (runtime / "bin").string() + ":/usr/bin:/bin");
    EXPECT_EQ(handed["environment"]["CAMLIBS_PREFIX"], runtime.string());
    EXPECT_EQ(handed["environment"]["IOLIBS_PREFIX"], runtime.string());
    EXPECT_NE(stderr_.find("no input method editor to disable"), std::string::npos);
}

TEST_F(HostProcessTest, ProgramFolderHoldsTheCoreAndItsHelpersWhereTheyAreLookedFor) {
    const fs::path program = fs::path(HOST_PROGRAM).parent_path();
    for (const fs::path& helper :
         {program / "mivobox-printjob", program / "vendor" / "sony-crsdk" / "lenslink"}) {
        // X_OK asks for permission to execute, so a helper that was copied without its executable
        // bit fails here too.
        EXPECT_EQ(::access(helper.c_str(), X_OK), 0) << helper;
    }
    EXPECT_EQ(run({"--probe-report=" + report().string(), "--probe-core", "--probe-exit=0"}), 0);
    // On a failed load the probe puts the error text in this field, so a mismatch prints the
    // reason.
    EXPECT_EQ(nlohmann::json::parse(readFileText(report()))["nativeCore"], "loaded");
}

TEST_F(HostProcessTest, ApplicationExitGivesItsCodeAndLeavesNoMarker) {
    // The code 7 can only come from the application, so it shows that the host passes the code on.
    // The window is shown but never closed by the operator, hence no marker.
    EXPECT_EQ(run({"--probe-show", "--probe-exit=7"}), 7);
    EXPECT_FALSE(fs::exists(watchdog("stopped")));
}

TEST_F(HostProcessTest, OperatorCloseEndsWithZeroAndTheStoppedMarker) {
    // Differs from the test above only in how it ends: the window is closed instead of the
    // application exiting, and that is what writes the marker.
    EXPECT_EQ(run({"--probe-show", "--probe-close"}), 0);
    EXPECT_EQ(readFileText(watchdog("stopped")), "Closed by operator\r\n");
}

TEST_F(HostProcessTest, SecondStartAsksTheFirstForwardAndLeaves) {
    const fs::path ready = folder("home") / "ready";
    const fs::path forward = folder("home") / "forward.log";
    ChildProcess first = start({"--probe-show", "--probe-ready=" + ready.string(),
                                "--probe-forward-log=" + forward.string()});
    // The probe writes this file last, after connecting its forward log, so the second start
    // cannot come too early to be recorded.
    ASSERT_TRUE(waitForFile(ready, 20s));
    // Has to come after the first instance is ready, because its own start-up clears markers. From
    // here on only the second start could remove them.
    writeMarkers();

    const auto started = std::chrono::steady_clock::now();
    // No --probe-exit is given: if this start ran the application, it would stay open until run
    // gives up after 20 seconds and returns -1.
    EXPECT_EQ(run({"--probe-report=" + report().string()}), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
    EXPECT_EQ(readFileText(forward), "forward\n");
    EXPECT_FALSE(fs::exists(report())) << "the second start must not run the application";
    expectMarkersKept();
    EXPECT_TRUE(first.running()) << "the first instance's window stays";

    // SIGTERM ends the first one cleanly, as the end of a session does: no operator's marker.
    fs::remove(watchdog("stopped"));
    const platform::ExitStatus status = first.terminate(10s);
    EXPECT_TRUE(status.success()) << status.text();
    EXPECT_FALSE(fs::exists(watchdog("stopped")));
    // A start that still met a held lock would leave with 0, so 3 proves that the application ran.
    EXPECT_EQ(run({"--probe-exit=3"}), 3) << "the lock is free again";
}

TEST_F(HostProcessTest, AStartReplacesAnInstanceWhoseStartUpFailed) {
    const fs::path ready = folder("home") / "ready";
    const fs::path forward = folder("home") / "forward.log";
    // The first instance stays alive showing the failure notice and still holds the lock, so the
    // next start has to deal with it.
    ChildProcess stuck = start({"--probe-fail", "--probe-ready=" + ready.string(),
                                "--probe-forward-log=" + forward.string()});
    ASSERT_TRUE(waitForFile(ready, 20s));

    // Merely asking the other instance forward would give 0; the 5 comes from the new start's own
    // application.
    EXPECT_EQ(run({"--probe-report=" + report().string(), "--probe-exit=5"}), 5)
        << "the new start runs the application to its own end";
    EXPECT_TRUE(fs::exists(report())) << stderr_;
    EXPECT_NE(stderr_.find("this start replaces it"), std::string::npos) << stderr_;
    EXPECT_FALSE(fs::exists(forward)) << "the failed instance is not brought forward";
    const auto ended = stuck.wait(10s);
    // Without a status there is nothing to dereference below, so the test stops here.
    ASSERT_TRUE(ended) << "the failed instance did not end";
    EXPECT_EQ(ended->kind, platform::ExitStatus::Kind::exited);
    // The replaced instance ends by itself with code 1, neither killed by a signal nor reporting
    // success.
    EXPECT_EQ(ended->value, 1);
    EXPECT_FALSE(fs::exists(watchdog("stopped"))) << "replaced, not closed by the operator";
}

TEST_F(HostProcessTest, LockThatCannotBeMadeLetsTheStartGoOn) {
    // This folder is never created, so no lock file can be made in it.
    runtimeFolder_ = (folder("home") / "no-such-folder").string();
    // An early exit would give 0 or 1, so 4 shows that the application ran without the lock.
    EXPECT_EQ(run({"--probe-report=" + report().string(), "--probe-exit=4"}), 4);
    EXPECT_TRUE(fs::exists(report()));
}

TEST_F(HostProcessTest, WithoutLocalAppDataTheMarkersAreInTheXdgDataFolder) {
    // Leaves LOCALAPPDATA out of the environment entirely, which makes the host fall back to
    // XDG_DATA_HOME.
    localAppData_ = false;
    const fs::path markers = folder("data") / "Mivobox" / "watchdog";
    // The old text differs from what a close writes, so the last check cannot pass on a file that
    // was merely left in place.
    writeFileText(markers / "stopped", "an older marker");
    writeFileText(markers / "update-until.txt", "1766000000000");
    EXPECT_EQ(run({"--probe-show", "--probe-close"}), 0);
    EXPECT_FALSE(fs::exists(markers / "update-until.txt"));
    EXPECT_EQ(readFileText(markers / "stopped"), "Closed by operator\r\n")
        << "written at the close";
}

} // namespace
} // namespace mivo::host::test
