#pragma once

#include "core/cameras/gphoto_shell.h"
#include "core/cameras/tests/gphoto_test_runtime.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

// A fake camera of one vendor for the capture, preview and worker tests: its scenario is built
// as JSON, the photo it delivers is a real JPEG, and the camera log and the photo files belong
// to the test.
namespace nativecore::cameras::testing {

using nlohmann::json;

// "Canon EOS 2000D" and so on, for a vendor's auto-detect listing.
json cameraScenario(const std::string& model);

// A scripted reply to one command.
json replyTo(const std::string& command, const std::string& output, int times = 0);

// The error gphoto2 prints when a body cannot focus for the autofocus shot.
std::string focusFailureOutput();

class CameraTest : public ::testing::Test {
  protected:
    void SetUp() override;

    // The runtime with the scenario; the photo the camera delivers is a real JPEG.
    void useCamera(json scenario);
    // A shell started on the scenario; fails the test when it does not start.
    GphotoShell& startShell();
    // The shell commands sent after the shell's capture settings.
    std::vector<std::string> commandsAfterSetup(CameraVendor vendor) const;
    std::filesystem::path photoFolder() const;

    std::unique_ptr<TestRuntime> runtime;
    std::unique_ptr<GphotoShell> session;
    std::filesystem::path cameraJpeg;
    platform::ScopedTempFolder files{"cameras-photos"};
};

} // namespace nativecore::cameras::testing
