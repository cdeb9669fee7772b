#pragma once

#include "core/cameras/camera_routing.h"
#include "core/cameras/sony_backend.h"
#include "core/hardware/usb_device.h"
#include "platform/scoped_temp_folder.h"

#include <atomic>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

// A Sony back end for one test: the helper (the scripted fake or the real helper with its
// simulated camera) in a folder of the test, a USB inventory and driver INF of the test's
// making, a camera log in memory, a clock the test moves and short command waits.
namespace nativecore::cameras::testing {

using nlohmann::json;

// A Sony body node as the system lists it.
hardware::UsbDevice sonyNode(const std::string& name, const std::string& pid, bool libusbk,
                             const std::string& service = "");

class SonyTest : public ::testing::Test {
  protected:
    SonyTest();
    ~SonyTest() override;

    // The helper is the scripted fake playing these sessions (one per helper start).
    void useFakeHelper(const json& sessions);
    // The helper is the real one, its simulated camera playing this scenario.
    void useRealHelper(const json& scenario);
    // The INF lists these product ids; the body with the first is present on libusbK.
    void presentSupportedBody(bool libusbk = true);

    // Made on first use, after the helper and the devices are chosen.
    SonyBackend& backend();
    CameraRouting& routing();

    // The fake's journal: the lines it received, as "<start number> <line>".
    std::vector<std::string> journal() const;
    std::vector<std::string> log() const;
    bool logHas(const std::string& part) const;
    std::size_t logCount(const std::string& part) const;
    std::filesystem::path file(const std::string& name) const { return temp_.path() / name; }
    // A real JPEG the tests' cameras deliver.
    std::filesystem::path cameraJpeg() const { return temp_.path() / "camera.jpg"; }
    std::filesystem::path helperFolder() const { return temp_.path() / "sony-crsdk"; }

    SonyContext context;
    std::vector<hardware::UsbDevice> devices;
    std::filesystem::path driverFolder;
    std::atomic<std::uint64_t> clockMs{1000};
    std::atomic<bool> studioFlashSetting{false};

  private:
    platform::ScopedTempFolder temp_{"cameras-sony"};
    std::filesystem::path script_;
    struct Log {
        std::mutex lock;
        std::vector<std::string> lines;
    };
    std::shared_ptr<Log> log_ = std::make_shared<Log>();
    std::unique_ptr<CameraRouting> routing_;
    std::unique_ptr<SonyBackend> backend_;
};

} // namespace nativecore::cameras::testing
