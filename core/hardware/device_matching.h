#pragma once

#include "core/hardware/usb_device.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// How the native core recognises cameras among the USB device nodes and in the texts of gphoto2
// and of the Sony driver package. Pure functions: no state, callable from any thread, none
// fails.
namespace nativecore::hardware {

enum class CameraVendor { canon, sony, nikon, other };

// USB vendor ids of the camera makers, in the order in which they are tried.
inline const std::vector<std::string> cameraVendorIds{"04A9", "054C", "04B0"};
inline const std::vector<std::string> sonyVendorIds{"054C"};

bool has_usb_vid(std::string_view instanceId, const std::vector<std::string>& vendorIds);
bool is_libusbk_device(const UsbDevice& device);
std::optional<CameraVendor> libusbk_camera_vendor(const std::vector<UsbDevice>& devices);
std::vector<UsbDevice> sony_usb_devices(const std::vector<UsbDevice>& devices);
std::optional<std::string> usb_product_id(std::string_view instanceId);
bool is_camera_like_device(const UsbDevice& device);
CameraVendor camera_vendor_from_model(std::string_view model);
std::string ptp_camera_display_name(const std::string& model, CameraVendor vendor);
std::optional<std::filesystem::path>
find_sony_driver_inf(const std::vector<std::filesystem::path>& folders);
std::vector<std::string> parse_inf_product_ids(std::string_view infText);
std::vector<std::uint64_t> parse_version_numbers(std::string_view version);

} // namespace nativecore::hardware
