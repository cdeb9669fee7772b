#pragma once

#include "core/hardware/poisonable_mutex.h"
#include "core/hardware/usb_device.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Which back end drives the camera: a Sony body whose product id the Sony remote-control
// driver's INF lists goes to the Sony helper, every other camera to gphoto2. Whether the body is
// bound to that driver does not change the route, only the status the Sony back end reports.
namespace nativecore::cameras {

enum class CameraBackend : std::uint8_t {
    undecided = 0,
    gphoto = 1,
    sony = 2,
};

struct SonyBody {
    std::string name;
    std::string pid; // four upper-case hexadecimal digits, or empty
    bool on_sony_driver = false;
    bool supported = false;

    friend bool operator==(const SonyBody&, const SonyBody&) = default;
};

struct RoutingContext {
    std::function<std::vector<hardware::UsbDevice>()> usbDevices;
    std::function<void(std::string_view)> log;
    // The folders that may hold "srcameradriver.inf", in the order they are tried.
    std::vector<std::filesystem::path> driverFolders;

    // The booth's: the cached USB device list, the camera log and sony_driver_dirs().
    static RoutingContext booth();
};

// The candidate folders of the Sony driver INF: "vendor/sony-driver" beside the running program
// (when its folder is known) and "vendor/sony-driver" below the current folder. The development
// tree's folder is left out: a booth never has one.
std::vector<std::filesystem::path> sony_driver_dirs(const std::filesystem::path& programFolder);

// Milliseconds since 1970 UTC; 0 when the clock lies before 1970.
std::uint64_t now_unix_ms();

class CameraRouting {
  public:
    explicit CameraRouting(RoutingContext context);
    CameraRouting(const CameraRouting&) = delete;
    CameraRouting& operator=(const CameraRouting&) = delete;

    // The booth's, made on first use and never destroyed.
    static CameraRouting& process();

    // The present Sony body, if any: the first Sony node that is no composite parent.
    std::optional<SonyBody> find_sony_body();
    // True for the Sony back end. Logs each new routing line once.
    bool route_camera_backend();

    // The stored choice, read and written without a lock.
    CameraBackend backend() const { return static_cast<CameraBackend>(backend_.load()); }
    void store(CameraBackend choice) { backend_.store(static_cast<std::uint8_t>(choice)); }
    CameraBackend exchange(CameraBackend choice) {
        return static_cast<CameraBackend>(backend_.exchange(static_cast<std::uint8_t>(choice)));
    }
    // The stored choice; when still undecided, routes and stores first.
    CameraBackend decideOnFirstUse();

    // The supported product ids, loaded from the INF the first time they are needed.
    const std::vector<std::string>& load_sony_product_ids();

  private:
    RoutingContext context_;
    std::atomic<std::uint8_t> backend_{0};
    std::once_flag idsLoaded_;
    std::vector<std::string> productIds_;
    hardware::PoisonableMutex logLock_;
    std::optional<std::string> lastRoutingMessage_; // guarded by logLock_
};

} // namespace nativecore::cameras
