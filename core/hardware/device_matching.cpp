/*
 * Recognises cameras and their drivers from the text that Windows gives for USB devices: instance
 * ids, class, service and friendly names, and the content of INF files. The functions share no
 * state and fold case before matching, ids and INF text to upper case and names to lower case.
 * Only find_sony_driver_inf touches the file system; the others work on the values passed in.
 */
#include "core/hardware/device_matching.h"

#include "core/hardware/unicode_text.h"

#include <algorithm>
#include <array>
#include <charconv>

namespace nativecore::hardware {
namespace {

// Plain range tests do not depend on the locale and accept negative char values, which
// std::isxdigit does not allow.
bool isHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// The four bytes after `at`, when there are four and all are hexadecimal digits.
std::optional<std::string> fourHexDigitsAt(const std::string& text, std::size_t at) {
    // The length test must come first, since it keeps the iterators within the text.
    if (text.size() < at + 4 ||
        !std::all_of(text.begin() + at, text.begin() + at + 4, isHexDigit)) {
        return std::nullopt;
    }
    return text.substr(at, 4);
}

} // namespace

// The id must begin with the vendor part: "usb\vid_054c&pid_0994" matches the vendor "054c",
// whatever the case of either. An empty vendor list matches nothing.
bool has_usb_vid(std::string_view instanceId, const std::vector<std::string>& vendorIds) {
    const std::string id = toUnicodeUpper(instanceId);
    return std::any_of(vendorIds.begin(), vendorIds.end(), [&](const std::string& vendor) {
        return id.starts_with("USB\\VID_" + toUnicodeUpper(vendor));
    });
}

bool is_libusbk_device(const UsbDevice& device) {
    return equalsIgnoringAsciiCase(device.class_name, "libusbk usb devices") ||
           equalsIgnoringAsciiCase(device.class_name, "libusbk devices") ||
           equalsIgnoringAsciiCase(device.service, "libusbk");
}

std::optional<CameraVendor> libusbk_camera_vendor(const std::vector<UsbDevice>& devices) {
    // vendors[i] is the answer for cameraVendorIds[i], so the two lists must keep the same order,
    // and cameraVendorIds must not grow beyond this array.
    static constexpr std::array<CameraVendor, 3> vendors{CameraVendor::canon, CameraVendor::sony,
                                                         CameraVendor::nikon};
    // The order of the devices decides, not the order of the vendors: the first libusbK device
    // with a known vendor id is the answer.
    for (const auto& device : devices) {
        if (!is_libusbk_device(device)) {
            continue;
        }
        for (std::size_t i = 0; i < cameraVendorIds.size(); ++i) {
            if (has_usb_vid(device.instance_id, {cameraVendorIds[i]})) {
                return vendors[i];
            }
        }
    }
    return std::nullopt;
}

std::vector<UsbDevice> sony_usb_devices(const std::vector<UsbDevice>& devices) {
    std::vector<UsbDevice> sony;
    // usbccgp is the Windows parent driver for composite USB devices. Leaving it out keeps the
    // parent entry from being listed beside the functions of the same device.
    std::copy_if(devices.begin(), devices.end(), std::back_inserter(sony), [](const auto& device) {
        return has_usb_vid(device.instance_id, sonyVendorIds) &&
               !equalsIgnoringAsciiCase(device.service, "usbccgp");
    });
    return sony;
}

// The id comes back in upper case, so "pid_0a9b" gives "0A9B". Only the first "PID_" is tried;
// fewer than four hexadecimal digits after it give no id.
std::optional<std::string> usb_product_id(std::string_view instanceId) {
    const std::string id = toUnicodeUpper(instanceId);
    const auto at = id.find("PID_");
    if (at == std::string::npos) {
        return std::nullopt;
    }
    return fourHexDigitsAt(id, at + 4);
}

bool is_camera_like_device(const UsbDevice& device) {
    static constexpr std::array<std::string_view, 8> words{"canon",   "nikon",     "sony",   "fuji",
                                                           "olympus", "panasonic", "camera", "eos"};
    const std::string name = toUnicodeLower(device.friendly_name);
    // A word counts anywhere in the name, so a webcam called "USB Camera" is camera-like too.
    return std::any_of(words.begin(), words.end(),
                       [&](std::string_view word) { return name.find(word) != std::string::npos; });
}

CameraVendor camera_vendor_from_model(std::string_view model) {
    const std::string text = toUnicodeLower(model);
    if (text.find("canon") != std::string::npos) {
        return CameraVendor::canon;
    }
    if (text.find("sony") != std::string::npos) {
        return CameraVendor::sony;
    }
    if (text.find("nikon") != std::string::npos) {
        return CameraVendor::nikon;
    }
    return CameraVendor::other;
}

std::string ptp_camera_display_name(const std::string& model, CameraVendor vendor) {
    // Only this exact generic name is replaced; a real model name is kept, and so is the generic
    // one when the vendor is other.
    if (model != "USB PTP Class Camera") {
        return model;
    }
    switch (vendor) {
    case CameraVendor::canon:
        return "Canon camera";
    case CameraVendor::sony:
        return "Sony camera";
    case CameraVendor::nikon:
        return "Nikon camera";
    case CameraVendor::other:
        break;
    }
    return model;
}

std::optional<std::filesystem::path>
find_sony_driver_inf(const std::vector<std::filesystem::path>& folders) {
    // The order of the folders is their priority. The error_code form of status makes a folder
    // that cannot be read count as "not here" instead of throwing, so the search goes on.
    for (const auto& folder : folders) {
        const auto path = folder / "srcameradriver.inf";
        std::error_code ec;
        if (const auto status = std::filesystem::status(path, ec);
            !ec && std::filesystem::exists(status)) {
            return path;
        }
    }
    return std::nullopt;
}

std::vector<std::string> parse_inf_product_ids(std::string_view infText) {
    static constexpr std::string_view marker = "VID_054C&PID_";
    const std::string text = toUnicodeUpper(infText);
    std::vector<std::string> ids;
    // Collects the ids in the order of their first appearance and drops repeats: entries for 0994,
    // 0A9B and 0994 give "0994", "0A9B". A marker without four hexadecimal digits after it is
    // passed over.
    for (auto at = text.find(marker); at != std::string::npos;
         at = text.find(marker, at + marker.size())) {
        if (auto id = fourHexDigitsAt(text, at + marker.size());
            id && std::find(ids.begin(), ids.end(), *id) == ids.end()) {
            ids.push_back(std::move(*id));
        }
    }
    return ids;
}

// Every piece between dots yields one number, and a piece that is not a number yields 0, so
// positions stay aligned: "1.+2.x" gives 1, 2, 0, "5." gives 5, 0, and an empty text gives a
// single 0.
std::vector<std::uint64_t> parse_version_numbers(std::string_view version) {
    std::vector<std::uint64_t> numbers;
    std::size_t start = 0;
    while (true) {
        const auto end = version.find('.', start);
        std::string_view piece = version.substr(
            start, end == std::string_view::npos ? std::string_view::npos : end - start);
        // std::from_chars accepts no plus sign, so one is removed here; a second one makes the
        // piece 0.
        if (piece.starts_with('+')) {
            piece.remove_prefix(1);
        }
        std::uint64_t value = 0;
        const bool digits = !piece.empty() && std::all_of(piece.begin(), piece.end(), [](char c) {
            return c >= '0' && c <= '9';
        });
        // The digit test is needed because std::from_chars stops at the first other character and
        // would read "12b" as 12. A number too large for 64 bits is reported as an error and also
        // becomes 0.
        if (!digits ||
            std::from_chars(piece.data(), piece.data() + piece.size(), value).ec != std::errc()) {
            value = 0;
        }
        numbers.push_back(value);
        if (end == std::string_view::npos) {
            break;
        }
        start = end + 1;
    }
    return numbers;
}

} // namespace nativecore::hardware
