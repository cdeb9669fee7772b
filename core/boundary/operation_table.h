#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The numbered operations of the native core. Numbers follow the alphabetical order of the
// names and never change: the application and the core agree on them and nothing else.
// Number 31 is reserved and names no operation.
namespace nativecore::boundary {

enum class OperationNumber : std::uint32_t {
    autofocus_preview = 1,
    black_and_white_photo_jpeg = 2,
    camera_driver_status = 3,
    capture_stage = 4,
    color_matrix_photo_jpeg = 5,
    connect_camera = 6,
    core_status = 7,
    hardware_snapshot = 8,
    init_app = 9,
    latest_preview_frame = 10,
    normalize_photo_jpeg = 11,
    payment_serial_close = 12,
    payment_serial_open = 13,
    payment_serial_open_with_baud = 14,
    payment_serial_ports = 15,
    payment_serial_read = 16,
    payment_serial_write = 17,
    print_last_photo = 18,
    print_photo = 19,
    printer_status = 20,
    reset_camera_usb = 21,
    runtime_health_snapshot = 22,
    select_printer = 23,
    set_camera_driver = 24,
    set_camera_mirror = 25,
    set_studio_flash = 26,
    start_preview = 27,
    stop_preview = 28,
    take_photo = 29,
    take_photo_to_paths = 30,
};

constexpr std::uint32_t operationNumber(OperationNumber operation) {
    return static_cast<std::uint32_t>(operation);
}

inline constexpr std::uint32_t firstOperation = 1;
inline constexpr std::uint32_t lastOperation = 30;
inline constexpr std::uint32_t reservedOperation = 31;

// The names, index 0 being operation 1.
inline constexpr std::array<std::string_view, lastOperation> operationNames = {
    "autofocus_preview",
    "black_and_white_photo_jpeg",
    "camera_driver_status",
    "capture_stage",
    "color_matrix_photo_jpeg",
    "connect_camera",
    "core_status",
    "hardware_snapshot",
    "init_app",
    "latest_preview_frame",
    "normalize_photo_jpeg",
    "payment_serial_close",
    "payment_serial_open",
    "payment_serial_open_with_baud",
    "payment_serial_ports",
    "payment_serial_read",
    "payment_serial_write",
    "print_last_photo",
    "print_photo",
    "printer_status",
    "reset_camera_usb",
    "runtime_health_snapshot",
    "select_printer",
    "set_camera_driver",
    "set_camera_mirror",
    "set_studio_flash",
    "start_preview",
    "stop_preview",
    "take_photo",
    "take_photo_to_paths",
};

// The name of an operation number; absent for 0, the reserved 31 and anything above.
constexpr std::optional<std::string_view> operationName(std::uint32_t number) {
    if (number < firstOperation || number > lastOperation) {
        return std::nullopt;
    }
    return operationNames[number - firstOperation];
}

// "native operation 13 (payment_serial_open)" for a known number, "native operation 31" else;
// the way every failure of the call layer names an operation.
std::string describeOperation(std::uint32_t number);

} // namespace nativecore::boundary
