#include "core/cameras/gphoto_shell.h"
#include "core/cameras/shell_dialogue.h"
#include "core/cameras/tests/gphoto_test_runtime.h"

#include <fstream>
#include <gtest/gtest.h>

// The shell dialogue against Debian's own gphoto2, with its "Directory Browse" camera standing in
// for a body on USB.
namespace nativecore::cameras {
namespace {

using namespace std::chrono_literals;
using testing::TestRuntime;

class RealGphotoShell : public ::testing::Test {
  protected:
    void SetUp() override {
        runtime = TestRuntime::withRealGphoto();
        if (!runtime) {
            GTEST_SKIP() << "Debian's gphoto2 is not installed (apt-get install gphoto2)";
        }
        std::ofstream(runtime->cameraFolder / "photo.jpg") << "not really a jpeg";
        auto shell = start_gphoto_shell(runtime->context, session);
        ASSERT_TRUE(shell) << shell.error();
    }

    std::unique_ptr<TestRuntime> runtime;
    std::unique_ptr<GphotoShell> session;
};

TEST_F(RealGphotoShell, PromptEchoAndAnswers) {
    // The settings of a new shell are refused by a camera without configuration, and skipped.
    EXPECT_TRUE(runtime->logHas("gphoto shell setup capture skipped unsupported setting: "
                                "set-config /main/settings/capturetarget=0"));
    EXPECT_TRUE(runtime->logHas("gphoto shell setup capture complete"));

    const auto listing = session->command("ls", 10s);
    ASSERT_TRUE(listing) << listing.error();
    EXPECT_TRUE(listing->starts_with("ls\n")) << *listing; // gphoto2 echoes the command
    EXPECT_TRUE(listing->ends_with(" /> ")) << *listing;
    // The prompt names the shell's folder (gphoto2 shortens a long one from the front).
    EXPECT_TRUE(listing->ends_with("mivobox-gphoto-shell} /> ")) << *listing;
    EXPECT_NE(listing->find("photo.jpg"), std::string::npos) << *listing;

    const auto config = session->command("get-config /main/settings/capturetarget", 10s);
    ASSERT_FALSE(config);
    EXPECT_NE(config.error().find("*** Error"), std::string::npos) << config.error();
    EXPECT_TRUE(runtime->logHas("gphoto shell command failed after "));

    // An unknown command is reported on standard error only, so its reply carries no marker.
    const auto unknown = session->command("no-such-command", 10s);
    ASSERT_TRUE(unknown) << unknown.error();
    EXPECT_TRUE(unknown->starts_with("no-such-command\n"));
}

TEST_F(RealGphotoShell, QuitEndsGphotoAndItsStandardErrorIsLogged) {
    ASSERT_TRUE(session->command("no-such-command", 10s));
    const auto status = session->close();
    EXPECT_EQ(status, (platform::ExitStatus{platform::ExitStatus::Kind::exited, 0}));
    session.reset();
    EXPECT_TRUE(runtime->logHas("gphoto shell stderr: "));
    EXPECT_TRUE(runtime->logHas("ERROR: Invalid command."));
}

} // namespace
} // namespace nativecore::cameras
