// The host window on a real X server (Xvfb): placed at its origin with its size, nothing else on
// the screen. The screen is grabbed by a separate Qt program, as a person would see it.
#include "platform/child_process.h"
#include "platform/scoped_temp_folder.h"
#include "testing/screenshots.h"

#include <QImage>
#include <filesystem>
#include <gtest/gtest.h>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::ChildProcess;

const QColor kProbeBackground(0x10, 0x14, 0x18);

class VirtualScreen {
  public:
    VirtualScreen() {
        platform::ChildProcessOptions options;
        options.program = "/usr/bin/Xvfb";
        options.arguments = {"-displayfd", "1", "-screen", "0", "1920x1080x24", "-nolisten", "tcp"};
        options.environment = {"PATH=/usr/bin:/bin"};
        options.stdinMode = platform::StreamMode::null;
        options.stderrMode = platform::StreamMode::null;
        server_.emplace(options);
        if (const auto number = server_->readLine(ChildProcess::Stream::stdoutStream, 15s)) {
            display_ = ":" + *number;
        }
    }
    ~VirtualScreen() {
        if (server_) {
            server_->terminate(2s);
        }
    }
    const std::string& display() const { return display_; }

  private:
    std::optional<ChildProcess> server_;
    std::string display_;
};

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
    std::vector<std::string> environment{
        "PATH=/usr/bin:/bin",
        "DISPLAY=" + screen.display(),
        "HOME=" + temp.path().string(),
        "XDG_RUNTIME_DIR=" + temp.path().string(),
        "XDG_STATE_HOME=" + (temp.path() / "state").string(),
        "XDG_DATA_HOME=" + (temp.path() / "data").string(),
        "XDG_CONFIG_HOME=" + (temp.path() / "config").string(),
    };
    for (const char* name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"}) {
        if (const char* value = std::getenv(name)) {
            environment.push_back(std::string(name) + "=" + value);
        }
    }
    // libxkbcommon-x11 hands strndup a keymap name without a terminator, within its length:
    // sound, but reported under strict string checks. Later options win.
    if (std::getenv("ASAN_OPTIONS") != nullptr) {
        for (auto& variable : environment) {
            if (variable.starts_with("ASAN_OPTIONS=")) {
                variable += ":strict_string_checks=0";
            }
        }
    }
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

} // namespace
