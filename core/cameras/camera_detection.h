#pragma once

#include "core/cameras/gphoto_context.h"
#include "core/hardware/boundary_records.h"
#include "core/hardware/usb_device.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Whether a camera is there and whether gphoto2 can drive it, from gphoto2's own listing
// ("--auto-detect") and the USB devices the system reports.
namespace nativecore::cameras {

// The first camera's model in an "--auto-detect" listing: the text before "usb:" on the first
// line that has it, past the "Model" header and the line of dashes.
std::optional<std::string> parse_auto_detect_model(std::string_view listing);

// gphoto2 calls every body on the generic PTP driver "USB PTP Class Camera"; the vendor of the
// first supported camera on libusbK gives it a better name.
std::string refine_generic_camera_model(const std::string& model,
                                        const std::vector<hardware::UsbDevice>& devices);

// The friendly name of the first device that looks like a camera.
std::optional<std::string> find_camera_like_device(const std::vector<hardware::UsbDevice>& devices);

// The first camera's model as gphoto2 lists it, refined; none when the run fails or lists none.
std::optional<std::string> gphoto_auto_detect(const GphotoContext& context);

// The camera status of the gPhoto back end: detected, in MTP mode, seen by the system only (on
// the wrong driver) or absent. Never fails. A camera still listed keeps the previous session's
// connected and previewing flags.
hardware::CameraStatus gphoto_camera_status(const GphotoContext& context,
                                            const hardware::CameraStatus& previous);

// "absent" without a device of a supported camera maker, "mivobox" when one of them is on
// libusbK (the booth's driver), "dslrbooth" when none is (the maker's driver).
std::string usb_camera_driver_code(const std::vector<hardware::UsbDevice>& devices);

} // namespace nativecore::cameras
