/*
 * Surrounds a SonyBackend with things the test controls: a temporary folder holding the helper, an
 * environment, USB nodes, a clock and a log. The constructor fills context, the setup methods add
 * a helper and a body, and the first call of backend() builds routing and back end from all that.
 * So tests choose the helper before that call, because its environment entry goes into context.
 * The log and the journal are then read back to see what happened.
 */
#include "core/cameras/tests/sony_fixture.h"

#include "core/hardware/tests/photo_fixtures.h"

#include <cstdlib>
#include <fstream>

namespace nativecore::cameras::testing {

// A non-empty service wins over the libusbk flag. With pid 0CCC the instance id is
// USB\VID_054C&PID_0CCC\5&1A2B&0&1, so two nodes with one pid share an id.
hardware::UsbDevice sonyNode(const std::string& name, const std::string& pid, bool libusbk,
                             const std::string& service) {
    hardware::UsbDevice device;
    device.friendly_name = name;
    device.class_name = libusbk ? "libusbK USB Devices" : "WPD";
    device.service = !service.empty() ? service : libusbk ? "libusbK" : "WUDFWpdMtp";
    device.instance_id = "USB\\VID_054C&PID_" + pid + "\\5&1A2B&0&1";
    return device;
}

SonyTest::SonyTest() {
    // Saving a photo logs to the common application data folder; keep it inside the test.
    ::setenv("PROGRAMDATA", (temp_.path() / "programdata").c_str(), 1);
    std::filesystem::create_directories(helperFolder());
    driverFolder = temp_.path() / "sony-driver";
    std::filesystem::create_directories(driverFolder);
    {
        const auto jpeg =
            hardware::testing::encodeCameraJpeg(hardware::testing::quadrantImage(64, 48));
        std::ofstream(cameraJpeg(), std::ios::binary)
            .write(reinterpret_cast<const char*>(jpeg.data()),
                   static_cast<std::streamsize>(jpeg.size()));
    }
    const auto folder = helperFolder().string();
    context.environment = [folder](const std::string& name) -> std::optional<std::string> {
        if (name == "MIVOBOX_SONY_DIR") {
            return folder;
        }
        return std::nullopt;
    };
    context.helperEnvironment = {"PATH=/usr/bin:/bin",
                                 "XDG_STATE_HOME=" + (temp_.path() / "state").string()};
    context.workingFolder = temp_.path();
    // The callback holds its own reference to the log, so a line written late from another thread
    // still has a place to go.
    auto log = log_;
    context.log = [log](std::string_view line) {
        std::lock_guard lock(log->lock);
        log->lines.emplace_back(line);
    };
    // The setting and the clock are read at the moment of the call, so a test can change them
    // after the back end is made.
    context.studioFlash = [this] { return studioFlashSetting.load(); };
    context.cameraMirrored = [] { return false; };
    context.nowUnixMs = [this] { return clockMs.load(); };
    context.timings.connect = milliseconds(3000);
    context.timings.preview = milliseconds(3000);
    context.timings.autofocus = milliseconds(3000);
    context.timings.capture = milliseconds(10000);
    context.timings.studioFlash = milliseconds(3000);
    context.timings.quitWait = milliseconds(2000);
    context.maintenance.log = context.log;
}

SonyTest::~SonyTest() {
    // The back end goes first, while PROGRAMDATA still points into the test's folder.
    backend_.reset();
    ::unsetenv("PROGRAMDATA");
}

// The script path also fixes where journal() reads. The link must not exist yet, or create_symlink
// throws, so a test picks one helper once.
void SonyTest::useFakeHelper(const json& sessions) {
    script_ = temp_.path() / "helper-script.json";
    std::ofstream(script_) << sessions.dump();
    std::filesystem::create_symlink(MIVO_FAKE_LENSLINK, helperFolder() / sonyHelperProgramName);
    context.helperEnvironment.push_back("FAKE_LENSLINK_SCRIPT=" + script_.string());
}

void SonyTest::useRealHelper(const json& scenario) {
    const auto path = temp_.path() / "scenario.json";
    std::ofstream(path) << scenario.dump();
    std::filesystem::create_symlink(MIVO_LENSLINK, helperFolder() / sonyHelperProgramName);
    context.helperEnvironment.push_back("LENSLINK_SIM_SCENARIO=" + path.string());
}

void SonyTest::presentSupportedBody(bool libusbk) {
    std::ofstream(driverFolder / "srcameradriver.inf")
        << "[Devices]\n%Cam% = Install, USB\\VID_054C&PID_0CCC\n";
    devices = {sonyNode("ILCE-7M4", "0CCC", libusbk)};
}

CameraRouting& SonyTest::routing() {
    if (!routing_) {
        RoutingContext routingContext;
        // Reads devices at each call, so nodes changed later are seen too.
        routingContext.usbDevices = [this] { return devices; };
        routingContext.log = context.log;
        routingContext.driverFolders = {driverFolder};
        routing_ = std::make_unique<CameraRouting>(std::move(routingContext));
    }
    return *routing_;
}

SonyBackend& SonyTest::backend() {
    if (!backend_) {
        backend_ = std::make_unique<SonyBackend>(context, routing());
    }
    return *backend_;
}

std::vector<std::string> SonyTest::journal() const {
    std::vector<std::string> lines;
    std::ifstream in(script_.string() + ".journal");
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

std::vector<std::string> SonyTest::log() const {
    std::lock_guard lock(log_->lock);
    return log_->lines;
}

bool SonyTest::logHas(const std::string& part) const {
    return logCount(part) > 0;
}

// Counts lines, not occurrences: a line holding the part twice adds one.
std::size_t SonyTest::logCount(const std::string& part) const {
    std::size_t count = 0;
    for (const auto& line : log()) {
        count += line.find(part) != std::string::npos ? 1 : 0;
    }
    return count;
}

} // namespace nativecore::cameras::testing
