#pragma once

// A real X server (Xvfb) of a test's own, 1920 by 1080, and the environment of a program shown on
// it: what the tests use that run the delivered booth, or a probe in its place, on a screen.
#include "platform/child_process.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace mivo::testing {

// The environment of a program on the virtual screen: every folder variable in a folder of the
// test's own, the sanitizers' options passed on.
inline std::vector<std::string> screenEnvironment(const std::string& display,
                                                  const std::filesystem::path& home) {
    std::vector<std::string> environment{
        "PATH=/usr/bin:/bin",
        "DISPLAY=" + display,
        "HOME=" + home.string(),
        "XDG_RUNTIME_DIR=" + home.string(),
        "XDG_STATE_HOME=" + (home / "state").string(),
        "XDG_DATA_HOME=" + (home / "data").string(),
        "XDG_CONFIG_HOME=" + (home / "config").string(),
        // The web engine makes an OpenGL context as the application starts; on the virtual
        // screen that loads Mesa's GLX driver, which leaks a block the leak checker reports at
        // exit from a library it can no longer name. The booth draws nothing with OpenGL.
        "QT_XCB_GL_INTEGRATION=none",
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
    return environment;
}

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
        if (const auto number = server_->readLine(platform::ChildProcess::Stream::stdoutStream,
                                                  std::chrono::seconds(15))) {
            display_ = ":" + *number;
        }
    }
    ~VirtualScreen() {
        if (server_) {
            server_->terminate(std::chrono::seconds(2));
        }
    }
    const std::string& display() const { return display_; }

  private:
    std::optional<platform::ChildProcess> server_;
    std::string display_;
};

} // namespace mivo::testing
