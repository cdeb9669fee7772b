// The host window on a real X server (Xvfb): placed at its origin with its size, nothing else on
// the screen. The screen is grabbed by a separate Qt program, as a person would see it.
#include "platform/child_process.h"
#include "platform/scoped_temp_folder.h"
#include "testing/screenshots.h"
#include "testing/virtual_screen.h"

#include <QImage>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using mivo::testing::screenEnvironment;
using mivo::testing::VirtualScreen;
using platform::ChildProcess;

const QColor kProbeBackground(0x10, 0x14, 0x18);

struct XvfbCase {
    const char* name;
    std::vector<std::string> arguments;
    QRect window;
};

class HostXvfbTest : public ::testing::TestWithParam<XvfbCase> {};

TEST_P(HostXvfbTest, WindowWhereItWasAsked) {
    if (!fs::exists("/usr/bin/Xvfb")) {
        GTEST_SKIP() << "Xvfb is not installed (scripts/install-deps.sh installs it)";
    }
    VirtualScreen screen;
    ASSERT_FALSE(screen.display().empty()) << "Xvfb did not start";
    platform::ScopedTempFolder temp;
    const std::vector<std::string> environment = screenEnvironment(screen.display(), temp.path());
    platform::ChildProcessOptions host;
    host.program = HOST_START_PROBE;
    host.arguments = GetParam().arguments;
    host.environment = environment;
    host.stdinMode = platform::StreamMode::null;
    ChildProcess booth(host);

    const fs::path shot = mivo::testing::screenshotPath("host", GetParam().name);
    fs::create_directories(shot.parent_path());
    platform::ChildProcessOptions grab;
    grab.program = SCREEN_GRAB;
    grab.arguments = {shot.string(), "640", "360", kProbeBackground.name().toStdString()};
    grab.environment = environment;
    grab.stdinMode = platform::StreamMode::null;
    ChildProcess grabber(grab);
    const auto grabbed = grabber.wait(30s);
    ASSERT_TRUE(grabbed && grabbed->success())
        << grabber.readToEnd(ChildProcess::Stream::stderrStream, 1s);
    EXPECT_TRUE(booth.running());
    EXPECT_TRUE(booth.terminate(10s).success());

    const QImage image(QString::fromStdString(shot.string()));
    ASSERT_EQ(image.size(), QSize(1920, 1080));
    EXPECT_EQ(mivo::testing::boundingBoxOf(image, kProbeBackground), GetParam().window);
    EXPECT_GT(mivo::testing::shareOfColour(image, GetParam().window, kProbeBackground), 0.95);
}

INSTANTIATE_TEST_SUITE_P(
    Windows, HostXvfbTest,
    ::testing::Values(XvfbCase{"host_window_xvfb", {"--probe-show"}, QRect(10, 10, 1280, 720)},
                      XvfbCase{"host_window_xvfb_fullscreen",
                               {"--probe-show", "--fullscreen"},
                               QRect(0, 0, 1920, 1080)}),
    [](const ::testing::TestParamInfo<XvfbCase>& info) {
        return info.index == 0 ? std::string("Windowed") : std::string("Fullscreen");
    });

#ifdef MIVOBOX_PROGRAM
// The delivered booth on the virtual screen, in the test's folders.
ChildProcess startBooth(const std::vector<std::string>& environment) {
    platform::ChildProcessOptions host;
    host.program = MIVOBOX_PROGRAM;
    host.environment = environment;
    host.stdinMode = platform::StreamMode::null;
    return ChildProcess(host);
}

// Grabs the screen into shot until shown holds (at most 60 grabs, half a second apart); the last
// image.
QImage grabUntil(const std::vector<std::string>& environment, const fs::path& shot,
                 const std::function<bool(const QImage&)>& shown) {
    fs::create_directories(shot.parent_path());
    QImage image;
    for (int attempt = 0; attempt < 60; ++attempt) {
        platform::ChildProcessOptions grab;
        grab.program = SCREEN_GRAB;
        grab.arguments = {shot.string()};
        grab.environment = environment;
        grab.stdinMode = platform::StreamMode::null;
        ChildProcess grabber(grab);
        const auto grabbed = grabber.wait(30s);
        EXPECT_TRUE(grabbed && grabbed->success())
            << grabber.readToEnd(ChildProcess::Stream::stderrStream, 1s);
        image = QImage(QString::fromStdString(shot.string()));
        if (!image.isNull() && shown(image)) {
            break;
        }
        std::this_thread::sleep_for(500ms);
    }
    return image;
}

// The loading screen has the same backdrop: the login counts once its card (light, right of the
// 8 : 9 split) has painted.
const QPoint kInLoginCard(10 + 930, 10 + 230);
bool loginCardShown(const QImage& image) {
    return image.pixelColor(kInLoginCard).lightness() > 200;
}

// The delivered booth on a screen of its own: its window at (10, 10), 1280 by 720, showing the
// login screen (no saved session) on the dark backdrop.
TEST(BoothXvfbTest, TheBoothOpensOnTheLoginScreen) {
    if (!fs::exists("/usr/bin/Xvfb")) {
        GTEST_SKIP() << "Xvfb is not installed (scripts/install-deps.sh installs it)";
    }
    VirtualScreen screen;
    ASSERT_FALSE(screen.display().empty()) << "Xvfb did not start";
    platform::ScopedTempFolder temp;
    const std::vector<std::string> environment = screenEnvironment(screen.display(), temp.path());
    ChildProcess booth = startBooth(environment);

    const QImage image = grabUntil(
        environment, mivo::testing::screenshotPath("host", "booth_window"), loginCardShown);
    ASSERT_TRUE(booth.running()) << booth.readToEnd(ChildProcess::Stream::stderrStream, 1s);
    const platform::ExitStatus ended = booth.terminate(10s);
    EXPECT_TRUE(ended.success()) << ended.text() << "\n"
                                 << booth.readToEnd(ChildProcess::Stream::stderrStream, 1s);

    ASSERT_EQ(image.size(), QSize(1920, 1080));
    EXPECT_GT(image.pixelColor(kInLoginCard).lightness(), 200) << "no login card";
    // The backdrop's top-left corner inside the window, black outside it.
    EXPECT_TRUE(mivo::testing::sameColour(image.pixelColor(12, 12), QColor(0x25, 0x25, 0x2B), 12));
    EXPECT_EQ(image.pixelColor(5, 5), QColor(Qt::black));
    // The theme reaches the real program: the submit button is the brand red.
    EXPECT_TRUE(mivo::testing::sameColour(image.pixelColor(10 + 1100, 10 + 495),
                                          QColor(0xEF, 0x3D, 0x4D), 16))
        << image.pixelColor(10 + 1100, 10 + 495).name().toStdString();
    EXPECT_EQ(image.pixelColor(10 + 1280 + 4, 10 + 720 + 4), QColor(Qt::black));
}

// A start-up step that fails (the payment folder cannot be opened: a file stands where the
// reader rehearsal's folder goes) shows the host window with the failure and its close button;
// a later start replaces that process and comes up on the login screen.
TEST(BoothXvfbTest, AFailedStartUpShowsItsWindowAndALaterStartReplacesIt) {
    if (!fs::exists("/usr/bin/Xvfb")) {
        GTEST_SKIP() << "Xvfb is not installed (scripts/install-deps.sh installs it)";
    }
    VirtualScreen screen;
    ASSERT_FALSE(screen.display().empty()) << "Xvfb did not start";
    platform::ScopedTempFolder temp;
    const std::vector<std::string> environment = screenEnvironment(screen.display(), temp.path());
    const fs::path payments = temp.path() / "data" / "Mivobox" / "mivobox" / "payments";
    fs::create_directories(payments);
    std::ofstream(payments / "wafer-rehearsal.enabled") << "";
    std::ofstream(payments / "wafer-rehearsal") << "not a folder";
    ChildProcess failed = startBooth(environment);

    const QColor brandRed(0xEF, 0x3D, 0x4D);
    const QRect window(10, 10, 1280, 720);
    // The button lies below the brand mark (red too), the title and the message.
    const QRect belowTheTexts(10, 10 + 400, 1280, 320);
    const auto buttonIn = [&](const QImage& image) {
        return mivo::testing::boundingBoxOf(image.copy(belowTheTexts), brandRed, 16);
    };
    const auto closeButtonShown = [&](const QImage& image) { return buttonIn(image).has_value(); };
    const QImage image = grabUntil(
        environment, mivo::testing::screenshotPath("host", "startup-failed"), closeButtonShown);
    ASSERT_TRUE(failed.running()) << failed.readToEnd(ChildProcess::Stream::stderrStream, 1s);
    ASSERT_EQ(image.size(), QSize(1920, 1080));
    const auto button = buttonIn(image);
    ASSERT_TRUE(button.has_value()) << "no close button";
    EXPECT_TRUE(window.contains(button->translated(belowTheTexts.topLeft())));
    EXPECT_GT(button->width(), 300);
    EXPECT_TRUE(mivo::testing::sameColour(image.pixelColor(12, 12), QColor(0x25, 0x25, 0x2B), 12))
        << "the dark backdrop fills the window";
    EXPECT_EQ(image.pixelColor(5, 5), QColor(Qt::black));

    fs::remove(payments / "wafer-rehearsal");
    fs::remove(payments / "wafer-rehearsal.enabled");
    ChildProcess next = startBooth(environment);
    const auto left = failed.wait(30s);
    ASSERT_TRUE(left) << "the failed instance stayed";
    EXPECT_EQ(left->kind, platform::ExitStatus::Kind::exited) << left->text();
    EXPECT_EQ(left->value, 1);
    const QImage login = grabUntil(
        environment, mivo::testing::screenshotPath("host", "startup-replaced"), loginCardShown);
    ASSERT_TRUE(next.running()) << next.readToEnd(ChildProcess::Stream::stderrStream, 1s);
    EXPECT_TRUE(loginCardShown(login)) << "the new start shows the login screen";
    EXPECT_NE(
        next.readToEnd(ChildProcess::Stream::stderrStream, 100ms).find("this start replaces it"),
        std::string::npos);
    EXPECT_TRUE(next.terminate(10s).success());
}
#endif

} // namespace
