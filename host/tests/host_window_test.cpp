/*
 * Drives a real HostWindow through Qt's event loop and checks its window state, geometry, channel
 * replies and marker file. The fixture keeps the lock, watchdog and log paths in one temporary
 * folder, so a test sees only its own files. Fullscreen is asked for either directly or through
 * the window's channel, where call() runs the reply task to its end. showRoot() has to come before
 * any check that needs a visible window, and the tests that skip it check what happens while the
 * window is still hidden.
 */
#include "host/host_window.h"
#include "platform/scoped_temp_folder.h"
#include "testing/file_text.h"
#include "testing/run_task.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

namespace mivo::host {
namespace {

namespace fs = std::filesystem;
using shell::WindowChannelReply;
using testing::runTask;

class HostWindowTest : public ::testing::Test {
  protected:
    HostWindowTest() : window_(folders()) { fs::create_directories(*folders().lockFolder); }

    // Runs already while window_ is being constructed, so it may read temp_ but no member declared
    // after it.
    HostFolders folders() const {
        return {temp_.path() / "locks", temp_.path() / "watchdog", temp_.path() / "tk.log"};
    }
    fs::path stoppedMarker() const { return temp_.path() / "watchdog" / "stopped"; }

    // Without an argument the method receives an invalid QVariant, which setFullscreen refuses and
    // isFullscreen does not mind.
    WindowChannelReply call(const char* method, QVariant argument = {}) {
        return runTask(window_.windowChannel().invoke(QString::fromLatin1(method), argument));
    }

    // The window takes the label over and root_ only borrows it, so an earlier root_ dangles after
    // a second call. A failing ASSERT here leaves this helper, not the test that called it.
    void showRoot() {
        auto root = std::make_unique<QLabel>(QStringLiteral("root"));
        root_ = root.get();
        window_.showRoot(std::move(root));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
    }

    // Must stay above window_, whose construction already uses this folder's path.
    platform::ScopedTempFolder temp_;
    HostWindow window_;
    QLabel* root_ = nullptr;
};

// The type is checked before the value because toBool() converts too: QVariant(1) would pass as
// true.
void expectValue(const WindowChannelReply& reply, bool value) {
    ASSERT_EQ(reply.kind, WindowChannelReply::Kind::value);
    ASSERT_EQ(reply.value.typeId(), QMetaType::Bool);
    EXPECT_EQ(reply.value.toBool(), value);
}

TEST_F(HostWindowTest, MadeHiddenAtItsPlaceAndShownWithTheRoot) {
    EXPECT_EQ(window_.windowTitle(), "Mivobox");
    EXPECT_FALSE(window_.isVisible());
    showRoot();
    EXPECT_TRUE(window_.isVisible());
    EXPECT_FALSE(window_.isFullScreen());
    // The origin is the frame's, the size the content's.
    EXPECT_EQ(window_.frameGeometry().topLeft(), HostWindow::kOrigin);
    EXPECT_EQ(window_.size(), HostWindow::kSize);
    EXPECT_EQ(root_->window(), &window_);
    EXPECT_EQ(root_->size(), HostWindow::kSize);
}

TEST_F(HostWindowTest, SecondRootReplacesTheFirst) {
    showRoot();
    // QPointer turns null when its label is destroyed, which shows that the window deletes the
    // replaced root.
    QPointer<QLabel> first = root_;
    showRoot();
    EXPECT_TRUE(first.isNull());
    EXPECT_TRUE(QTest::qWaitFor([&] { return root_->size() == HostWindow::kSize; }));
}

TEST_F(HostWindowTest, FullscreenAskedAtStartIsShownWithTheRoot) {
    // Taken while the window is still hidden; leaving fullscreen has to bring back exactly this
    // rectangle.
    const QRect windowed = window_.geometry();
    EXPECT_TRUE(window_.enterFullscreen());
    EXPECT_FALSE(window_.isVisible()) << "nothing is seen before the application's root";
    expectValue(call("isFullscreen"), true);
    showRoot();
    EXPECT_TRUE(window_.isFullScreen());
    EXPECT_EQ(window_.geometry(), window_.screen()->geometry());
    // The true in the reply says that the request was carried out, not what the state is now:
    // leaving answers true as well.
    expectValue(call("setFullscreen", false), true);
    EXPECT_FALSE(window_.isFullScreen());
    EXPECT_EQ(window_.geometry(), windowed);
}

TEST_F(HostWindowTest, EnteringTwiceSavesTheWindowedPlaceOnce) {
    showRoot();
    const QRect windowed = window_.geometry();
    expectValue(call("setFullscreen", true), true);
    // Waits until the window really covers the screen. If the second request saved the place
    // again, it would save this full rectangle, and leaving would no longer return to the windowed
    // one.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return window_.geometry() == window_.screen()->geometry(); }));
    expectValue(call("setFullscreen", true), true);
    expectValue(call("isFullscreen"), true);
    expectValue(call("setFullscreen", false), true);
    EXPECT_FALSE(window_.isFullScreen());
    EXPECT_EQ(window_.geometry(), windowed);
    expectValue(call("isFullscreen"), false);
}

TEST_F(HostWindowTest, LeavingWhileWindowedChangesNothing) {
    showRoot();
    // A place unlike the starting one, so that a needless restore would show.
    window_.setGeometry(QRect(40, 30, 1000, 600));
    expectValue(call("setFullscreen", false), true);
    EXPECT_EQ(window_.geometry(), QRect(40, 30, 1000, 600));
    expectValue(call("isFullscreen"), false);
}

TEST_F(HostWindowTest, WrongArgumentsAreRefusedAndChangeNothing) {
    showRoot();
    // The numbers and the text would all convert to a bool, so the refusal must rest on the
    // argument's type; the last one is an argument left out.
    for (const QVariant& argument :
         {QVariant(1), QVariant(0), QVariant(QStringLiteral("true")), QVariant()}) {
        SCOPED_TRACE(argument.toString().toStdString());
        const WindowChannelReply reply = call("setFullscreen", argument);
        EXPECT_EQ(reply.kind, WindowChannelReply::Kind::error);
        EXPECT_EQ(reply.errorCode, "bad-args");
        EXPECT_EQ(reply.errorMessage, "setFullscreen expects a bool");
        EXPECT_FALSE(window_.isFullScreen());
    }
}

// Names match by exact case: "setFullScreen" is not "setFullscreen". Each call carries a valid
// bool, so the name alone decides.
TEST_F(HostWindowTest, OtherMethodsAreNotImplemented) {
    for (const char* method : {"setFullScreen", "isFullScreen", "close", ""}) {
        SCOPED_TRACE(method);
        EXPECT_EQ(call(method, true).kind, WindowChannelReply::Kind::notImplemented);
    }
    EXPECT_FALSE(window_.isFullscreen());
}

TEST_F(HostWindowTest, ApplicationReachesTheWindowThroughTheRegisteredChannel) {
    showRoot();
    // The channel is registered as a plain pointer, so it is cleared again before the fixture
    // destroys the window. The checks in between are EXPECTs, which do not return early past the
    // clearing.
    shell::registerWindowChannel(&window_.windowChannel());
    EXPECT_TRUE(runTask(shell::WindowFullscreen::set(true)));
    EXPECT_TRUE(runTask(shell::WindowFullscreen::isFullscreen()));
    EXPECT_TRUE(window_.isFullScreen());
    EXPECT_TRUE(runTask(shell::WindowFullscreen::set(false)));
    shell::registerWindowChannel(nullptr);
    EXPECT_FALSE(window_.isFullScreen());
}

TEST_F(HostWindowTest, OperatorCloseLeavesTheStoppedMarker) {
    showRoot();
    testing::writeFileText(stoppedMarker(), "older marker\r\n");
    EXPECT_TRUE(window_.close());
    EXPECT_EQ(testing::readFileText(stoppedMarker()), "Closed by operator\r\n");
}

TEST_F(HostWindowTest, CloseWhileTheInstallerRunsLeavesNoMarker) {
    showRoot();
    const fs::path lock = *folders().installerLock();
    // flock locks belong to the open file, not the process, so this descriptor shuts out the
    // window's own attempt just as a running installer would.
    const int installer = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(installer, 0);
    ASSERT_EQ(::flock(installer, LOCK_EX | LOCK_NB), 0);
    // The held lock holds back only the marker; the window still closes.
    EXPECT_TRUE(window_.close());
    ::close(installer);
    EXPECT_FALSE(fs::exists(stoppedMarker()));
}

TEST_F(HostWindowTest, ComesForwardOnlyOnceShownAndRestoredWhenMinimised) {
    QSignalSpy forward(&window_, &HostWindow::cameForward);
    EXPECT_FALSE(window_.comeForward());
    EXPECT_FALSE(window_.isVisible());
    EXPECT_EQ(forward.count(), 0);
    showRoot();
    window_.showMinimized();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window_.isMinimized(); }));
    EXPECT_TRUE(window_.comeForward());
    EXPECT_FALSE(window_.isMinimized());
    EXPECT_TRUE(window_.isVisible());
    EXPECT_EQ(forward.count(), 1);
}

TEST_F(HostWindowTest, MinimisedFullscreenWindowComesBackFullscreen) {
    showRoot();
    ASSERT_TRUE(window_.enterFullscreen());
    // Adds the minimised flag beside the fullscreen one, so coming forward has to clear the first
    // and keep the second.
    window_.setWindowState(window_.windowState() | Qt::WindowMinimized);
    EXPECT_TRUE(window_.comeForward());
    EXPECT_TRUE(window_.isFullScreen());
    EXPECT_FALSE(window_.isMinimized());
}

} // namespace
} // namespace mivo::host
