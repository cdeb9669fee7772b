// Starts that end before the application runs; they hold for the delivered program as well.
#include "host/tests/host_process_fixture.h"

namespace mivo::host::test {
namespace {

// One suite name for each program this file is built for (HOST_EARLY_EXIT_SUITE).
using HOST_EARLY_EXIT_SUITE = HostProcessTest;

TEST_F(HOST_EARLY_EXIT_SUITE, RunningInstallerSendsTheHostAwayTouchingNothing) {
    writeMarkers();
    LockHolder installer(installerLock());
    EXPECT_EQ(run({}), 0);
    expectMarkersKept();
    EXPECT_FALSE(fs::exists(instanceLock()));
    EXPECT_FALSE(fs::exists(touchLog())) << "nothing after the gate may run";
}

TEST_F(HOST_EARLY_EXIT_SUITE, InstallerLockThatMayNotBeOpenedSendsTheHostAway) {
    writeMarkers();
    writeFileText(installerLock(), "");
    fs::permissions(installerLock(), fs::perms::none);
    const bool asNobody = ::geteuid() == 0;
    if (asNobody) {
        // Permissions do not bind the superuser: the host runs as another user, who owns every
        // folder of the test but the installer's lock.
        for (const auto& entry : fs::recursive_directory_iterator(temp_.path())) {
            ASSERT_EQ(::lchown(entry.path().c_str(), kNobody, kNobody), 0);
        }
        ASSERT_EQ(::chown(temp_.path().c_str(), kNobody, kNobody), 0);
        ASSERT_EQ(::chown(installerLock().c_str(), 0, 0), 0);
    }
    EXPECT_EQ(run({}, asNobody), 0) << stderr_;
    expectMarkersKept();
    EXPECT_FALSE(fs::exists(instanceLock()));
    EXPECT_FALSE(fs::exists(touchLog()));
}

TEST_F(HOST_EARLY_EXIT_SUITE, PaymentCheckThatCannotRunIsNoPassedCheck) {
    const fs::path result = folder("home") / "result.json";
    const std::vector<std::string> check{"--payment-check", "/dev/ttyUSB0", result.string()};
    {
        LockHolder installer(installerLock());
        writeFileText(result, "an older report");
        EXPECT_EQ(run(check), 1);
        EXPECT_EQ(readFileText(result), kErrorReport);
    }
    {
        LockHolder firstInstance(instanceLock());
        fs::remove(result);
        EXPECT_EQ(run(check), 1);
        EXPECT_EQ(readFileText(result), kErrorReport);
    }
    // Not the payment check (four arguments): an ordinary early exit.
    LockHolder installer(installerLock());
    fs::remove(result);
    EXPECT_EQ(run({"--payment-check", "/dev/ttyUSB0", result.string(), "--fullscreen"}), 0);
    EXPECT_FALSE(fs::exists(result));
}

TEST_F(HOST_EARLY_EXIT_SUITE, NoScreenEndsWithOne) {
    display_ = false;
    writeMarkers();
    EXPECT_EQ(run({}), 1);
    extraEnvironment_ = {"DISPLAY=:93"};
    EXPECT_EQ(run({}), 1) << stderr_;
}

} // namespace
} // namespace mivo::host::test
