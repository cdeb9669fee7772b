#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The records that cross the native core's boundary. Their fields are declared in the order in
// which they are sent (core/boundary/record_codec.h), so the two must change together. Each
// record owns its texts. A record that carries a status holds the code, detail and English
// message of a StatusText (status_text.h).
namespace nativecore::hardware {

// The camera as the native core last saw it.
struct CameraStatus {
    bool detected = false;  // a camera is present for the current camera back end
    bool connected = false; // a camera session is open
    bool previewing = false;
    std::string name; // camera model as the back end reports it; empty when unknown
    std::string code;
    std::string detail;
    std::string message;

    friend bool operator==(const CameraStatus&, const CameraStatus&) = default;
};

// A photo that a capture produced.
struct CapturedPhoto {
    std::string path; // the final photo file that was written
    std::vector<std::uint8_t> jpeg_bytes;
    std::string mime_type; // "image/jpeg"

    friend bool operator==(const CapturedPhoto&, const CapturedPhoto&) = default;
};

// The outcome of a camera action.
struct HardwareActionResult {
    bool ok = false;
    std::string code;
    std::string detail;
    std::string message;
    CameraStatus camera;
    std::optional<CapturedPhoto> photo; // present only after a successful capture

    friend bool operator==(const HardwareActionResult&, const HardwareActionResult&) = default;
};

// One live-view frame.
struct CameraPreviewFrame {
    std::vector<std::uint8_t> jpeg_bytes;
    std::string mime_type;
    std::uint32_t width = 0; // 0 when unknown
    std::uint32_t height = 0;

    friend bool operator==(const CameraPreviewFrame&, const CameraPreviewFrame&) = default;
};

// One installed printer.
struct PrinterDevice {
    std::string name;
    std::string driver;
    std::string port;
    bool selected = false; // this is the printer that printing uses

    friend bool operator==(const PrinterDevice&, const PrinterDevice&) = default;
};

// The state of the printer in use.
struct PrinterStatus {
    std::string printer_name;
    bool online = false;
    bool ready = false;
    bool paper_out = false;
    bool has_error = false;
    std::optional<std::uint32_t> media_remaining; // prints left on the loaded media
    std::string media_type;
    std::optional<std::uint64_t> lifetime_prints; // the printer's life counter
    std::string serial_number;
    std::string code;
    std::string detail;
    std::string message;

    friend bool operator==(const PrinterStatus&, const PrinterStatus&) = default;
};

// The outcome of a print request.
struct PrintJobStatus {
    bool ok = false; // the print was handed to the spooler
    std::string printer_name;
    std::string code;
    std::string detail;
    std::string message;

    friend bool operator==(const PrintJobStatus&, const PrintJobStatus&) = default;
};

// The devices and device settings at a glance.
struct HardwareSnapshot {
    CameraStatus camera;
    std::vector<PrinterDevice> printers;
    std::string selected_printer; // the first printer marked selected; empty when none
    bool printer_supports_cut = false;
    std::string gphoto_runtime_folder;
    std::string last_photo_path; // empty when no photo was taken yet
    bool camera_mirrored = false;
    bool studio_flash = false;

    friend bool operator==(const HardwareSnapshot&, const HardwareSnapshot&) = default;
};

} // namespace nativecore::hardware
