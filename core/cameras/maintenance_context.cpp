/*
 * Builds the context through which camera maintenance reaches the real machine, binding its hooks
 * to the task runner, the USB devices, the log, the gPhoto worker and the clock. The port reset
 * and the device listing take their root from the same function, so both work on one device tree.
 */
#include "core/cameras/maintenance_context.h"

#include "core/cameras/gphoto_calls.h"
#include "core/hardware/helper_log.h"
#include "core/hardware/usb_device_mapping.h"
#include "core/hardware/usb_inventory.h"
#include "platform/known_folders.h"
#include "platform/usb_devices.h"

#include <cstdlib>
#include <thread>

namespace nativecore::cameras {

namespace {

std::filesystem::path sysfsRoot() {
    const char* root = std::getenv("MIVOBOX_SYSFS_ROOT");
    // An empty variable counts as unset.
    return root != nullptr && *root != '\0' ? root : "/sys";
}

std::vector<CameraPort> sysfsPorts() {
    std::vector<CameraPort> ports;
    const auto devices = platform::readUsbDevices(sysfsRoot(), std::chrono::steady_clock::now() +
                                                                   hardware::usbQueryTimeLimit);
    // A failed read yields an empty list, so callers cannot tell it from a machine without
    // devices.
    for (const auto& device : devices.value_or(std::vector<platform::UsbDeviceFacts>{})) {
        for (auto& node : hardware::usbDeviceNodes(device)) {
            // A device may have several nodes: two nodes on one port give two entries with the
            // same busId.
            ports.push_back({std::move(node), device.busId});
        }
    }
    return ports;
}

} // namespace

MaintenanceContext MaintenanceContext::booth() {
    MaintenanceContext context;
    context.tasks = std::make_shared<platform::FolderTaskRunner>(platform::defaultTaskFolder());
    context.ports = std::make_shared<platform::KernelUsbPortReset>(sysfsRoot());
    // The tasks' logs lie at a fixed machine-wide path that PROGRAMDATA does not move.
    context.taskLogFolder = platform::KnownFolders().fixedProgramData() / "Mivobox";
    // Stored as a function, so the devices are read at each call and not when the context is
    // built.
    context.presentPorts = sysfsPorts;
    context.log = [](std::string_view message) { hardware::helperLog(message); };
    context.endGphotoSession = [] { gphoto_reset_session(); };
    context.now = [] { return std::chrono::steady_clock::now(); };
    context.sleep = [](milliseconds pause) { std::this_thread::sleep_for(pause); };
    return context;
}

} // namespace nativecore::cameras
