/*
 * Works out the camera status by asking gphoto2 first and the system's USB device list second. A
 * model found in the listing decides between detected and MTP mode; without one, a camera-like USB
 * device means the wrong driver, and no such device means no camera. The driver code is a separate
 * answer, drawn from the USB devices alone.
 */
#include "core/cameras/camera_detection.h"

#include "core/hardware/camera_status_code.h"
#include "core/cameras/gphoto_runtime.h"
#include "core/cameras/run_gphoto_once.h"
#include "core/hardware/device_matching.h"
#include "core/hardware/unicode_text.h"

#include <algorithm>

namespace nativecore::cameras {
namespace {

hardware::CameraStatus statusOf(std::string code, std::string detail, std::string name,
                                bool detected) {
    hardware::CameraStatus status;
    status.detected = detected;
    status.name = std::move(name);
    return set_camera_status_code(std::move(status), std::move(code), std::move(detail));
}

} // namespace

std::optional<std::string> parse_auto_detect_model(std::string_view listing) {
    std::size_t start = 0;
    // The bound includes the size itself: after a final newline, start equals the size and substr
    // still yields a valid empty line.
    while (start <= listing.size()) {
        const auto end = listing.find('\n', start);
        std::string_view raw = listing.substr(
            start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (end != std::string_view::npos && raw.ends_with('\r')) {
            raw.remove_suffix(1);
        }
        const std::string line = hardware::trimUnicodeWhitespace(raw);
        if (!line.empty() && !line.starts_with("Model") && !line.starts_with("-")) {
            // A line without "usb:" is skipped, not treated as the end. "Some Camera
            // usb:001,004" gives "Some Camera", as the padding before the port is trimmed.
            if (const auto port = line.find("usb:"); port != std::string::npos) {
                return hardware::trimUnicodeWhitespace(std::string_view(line).substr(0, port));
            }
        }
        // A last line without a newline has been examined by now, so stopping here loses nothing.
        if (end == std::string_view::npos) {
            break;
        }
        start = end + 1;
    }
    return std::nullopt;
}

std::string refine_generic_camera_model(const std::string& model,
                                        const std::vector<hardware::UsbDevice>& devices) {
    if (model != "USB PTP Class Camera") {
        return model;
    }
    // Without a matching vendor the generic name stays, so the caller still gets a model.
    if (const auto vendor = hardware::libusbk_camera_vendor(devices)) {
        return hardware::ptp_camera_display_name(model, *vendor);
    }
    return model;
}

std::optional<std::string>
find_camera_like_device(const std::vector<hardware::UsbDevice>& devices) {
    const auto found =
        std::find_if(devices.begin(), devices.end(), hardware::is_camera_like_device);
    if (found == devices.end()) {
        return std::nullopt;
    }
    return found->friendly_name;
}

std::optional<std::string> gphoto_auto_detect(const GphotoContext& context) {
    const auto listing = run_gphoto_once(context, "--auto-detect", context.timings.autoDetect);
    if (!listing) {
        return std::nullopt;
    }
    auto model = parse_auto_detect_model(*listing);
    if (!model) {
        return std::nullopt;
    }
    // The USB devices are fetched only for the generic name; a specific model is returned without
    // that query.
    if (*model != "USB PTP Class Camera") {
        return model;
    }
    return refine_generic_camera_model(*model, context.usbDevices());
}

hardware::CameraStatus gphoto_camera_status(const GphotoContext& context,
                                            const hardware::CameraStatus& previous) {
    // A failed run and an empty listing both give no model and continue with the USB check below.
    if (const auto model = gphoto_auto_detect(context)) {
        // Compared in lower case, so "(MTP mode)" matches too. Such a camera keeps its name but
        // counts as not detected.
        if (hardware::toUnicodeLower(*model).find("(mtp mode)") != std::string::npos) {
            return statusOf("camera.mtp_mode", *model, *model, false);
        }
        auto status =
            statusOf("camera.detected", gphoto_runtime_dir(context).string(), *model, true);
        // Only this branch carries the session flags over; the others start from a fresh status
        // and do not take them from the previous one.
        status.connected = previous.connected;
        status.previewing = previous.previewing;
        return status;
    }
    if (const auto name = find_camera_like_device(context.usbDevices())) {
        return statusOf("camera.wrong_driver", "", *name, false);
    }
    return statusOf("camera.not_detected", "", "", false);
}

std::string usb_camera_driver_code(const std::vector<hardware::UsbDevice>& devices) {
    bool present = false;
    for (const auto& device : devices) {
        if (!hardware::has_usb_vid(device.instance_id, hardware::cameraVendorIds)) {
            continue;
        }
        // One libusbK device settles the answer at once, whatever came before it. With the first
        // camera on another driver and the second on libusbK, present is already true, yet the
        // result is "mivobox".
        if (hardware::is_libusbk_device(device)) {
            return "mivobox";
        }
        present = true;
    }
    return present ? "dslrbooth" : "absent";
}

} // namespace nativecore::cameras
