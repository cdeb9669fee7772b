#pragma once

#include "core/cameras/gphoto_context.h"
#include "platform/scoped_temp_folder.h"

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// A gphoto2 runtime folder for one test: bin/gphoto2 (fake_gphoto2 or a wrapper around Debian's
// gphoto2), driver folders below lib, a private temporary folder, and a context whose
// environment, camera log and USB devices all belong to the test.
namespace nativecore::cameras::testing {

class TestRuntime {
  public:
    // bin/gphoto2 is a link to fake_gphoto2, which plays scenarioJson.
    static std::unique_ptr<TestRuntime> withFake(const std::string& scenarioJson);
    // bin/gphoto2 runs Debian's gphoto2 with its "Directory Browse" camera on a folder of the
    // test; absent when Debian's gphoto2 is not installed.
    static std::unique_ptr<TestRuntime> withRealGphoto();

    GphotoContext context;
    std::filesystem::path root;
    std::filesystem::path bin;
    std::filesystem::path tmp;
    std::filesystem::path cameraFolder; // the folder the real gphoto2's camera browses
    std::vector<hardware::UsbDevice> devices;
    std::map<std::string, std::string> environment;

    void writeScenario(const std::string& scenarioJson) const;
    std::vector<std::string> transcript() const;
    // The transcript's lines that begin with prefix, without the prefix.
    std::vector<std::string> transcriptLines(const std::string& prefix) const;
    std::vector<std::string> log() const;
    bool logHas(const std::string& part) const;
    std::filesystem::path shellFolder() const;

  private:
    TestRuntime();

    struct Shared {
        std::mutex lock;
        std::vector<std::string> lines;
    };

    platform::ScopedTempFolder temp_;
    std::shared_ptr<Shared> log_ = std::make_shared<Shared>();
};

// A fixture device on the booth's libusbK driver or another one.
hardware::UsbDevice usbDevice(const std::string& name, const std::string& vidPid, bool libusbk);

// Whether the process pid still exists (a zombie counts as gone).
bool processExists(int pid);

} // namespace nativecore::cameras::testing
