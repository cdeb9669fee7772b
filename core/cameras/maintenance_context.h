#pragma once

#include "core/hardware/usb_device.h"
#include "platform/task_runner.h"
#include "platform/usb_port_reset.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// What the camera maintenance runs (USB reset, driver switch) reach: the task runner, the USB
// port reset of the fallback, the folder of the task logs, the present camera devices, the camera
// log, the gPhoto session to end first, and a clock with its sleep, so that tests wait for
// nothing real.
namespace nativecore::cameras {

using std::chrono::milliseconds;

// The waits of the maintenance runs; the values here are the ones the booth ships with.
struct MaintenanceTimings {
    milliseconds resetLimit{60000}; // the gPhoto reset's wait for the reset task
    milliseconds resetPoll{2000};
    milliseconds switchLimit{90000}; // a driver switch's wait for its task
    milliseconds switchPoll{2000};
    milliseconds sonyResetLimit{45000}; // the Sony reset's wait for the same reset task
    milliseconds sonyResetPoll{1000};
    milliseconds disablePause{3000}; // between disabling and enabling a device in the fallback
};

// A present USB device node with the port it sits on.
struct CameraPort {
    hardware::UsbDevice node;
    std::string busId;
};

struct MaintenanceContext {
    std::shared_ptr<platform::TaskRunner> tasks;
    std::shared_ptr<platform::UsbPortReset> ports;
    // Where the tasks keep their logs ("camera-reset-task.log", "camera-driver-switch.log").
    std::filesystem::path taskLogFolder;
    // The present device nodes, read afresh (the Plug-and-Play query of the fallback).
    std::function<std::vector<CameraPort>()> presentPorts;
    std::function<void(std::string_view)> log;
    // Ends the gPhoto shell so that no gphoto2 holds the camera while its driver changes.
    std::function<void()> endGphotoSession;
    std::function<std::chrono::steady_clock::time_point()> now;
    std::function<void(milliseconds)> sleep;
    MaintenanceTimings timings;

    // The booth's: tasks from platform::defaultTaskFolder(), the kernel's port reset, the logs in
    // "Mivobox" under the fixed program-data folder, the sysfs devices, the camera log, the
    // process's gPhoto worker and the real clock.
    static MaintenanceContext booth();
};

inline constexpr const char* resetTaskName = "MivoboxCameraReset";
inline constexpr const char* resetTaskLogName = "camera-reset-task.log";
inline constexpr const char* switchTaskLogName = "camera-driver-switch.log";

} // namespace nativecore::cameras
