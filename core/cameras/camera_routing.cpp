/*
 * Chooses between the Sony SDK and gphoto2 as the camera's back end. Routing looks for a Sony body
 * in the USB list, checks its product id against ids parsed from the driver INF, logs the outcome
 * and picks Sony only for a listed id. The USB list, the log and the driver folders come in
 * through RoutingContext. The choice is kept in an atomic byte, so reading it later costs no
 * device lookup.
 */
#include "core/cameras/camera_routing.h"

#include "core/cameras/gphoto_context.h"
#include "core/hardware/device_matching.h"
#include "core/hardware/helper_log.h"
#include "core/hardware/unicode_text.h"
#include "core/hardware/usb_inventory.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <sstream>

namespace nativecore::cameras {

namespace {

constexpr const char* neverSupportedPid = "0F0D";

std::string bodyName(const std::string& friendlyName) {
    // The match is case-sensitive, and a name that passes is returned untrimmed: "ILCE-7M4" stays
    // as it is.
    if (hardware::trimUnicodeWhitespace(friendlyName).empty() ||
        friendlyName.find("Remote Control Camera") != std::string::npos) {
        return "Sony camera";
    }
    return friendlyName;
}

std::string upper(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return text;
}

bool validUtf8(std::string_view text) {
    return hardware::fromUtf8Lossy(text) == text;
}

} // namespace

RoutingContext RoutingContext::booth() {
    return {[] { return hardware::list_usb_devices(); },
            [](std::string_view message) { hardware::helperLog(message); },
            sony_driver_dirs(GphotoContext::runningProgramFolder())};
}

std::vector<std::filesystem::path> sony_driver_dirs(const std::filesystem::path& programFolder) {
    std::vector<std::filesystem::path> folders;
    // Joined to an empty path, "vendor/sony-driver" would equal the relative entry below and be
    // listed twice.
    if (!programFolder.empty()) {
        folders.push_back(programFolder / "vendor" / "sony-driver");
    }
    folders.push_back(std::filesystem::path("vendor") / "sony-driver");
    return folders;
}

std::uint64_t now_unix_ms() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    if (since.count() < 0) {
        return 0;
    }
    // Whole seconds and the remainder are converted apart: 1700000000.1234567 s gives
    // 1700000000000 plus 123456700 / 1000000 = 123, so 1700000000123. Fractions of a millisecond
    // are cut off, not rounded.
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since);
    const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since - seconds);
    return static_cast<std::uint64_t>(seconds.count()) * 1000 +
           static_cast<std::uint64_t>(nanos.count()) / 1000000;
}

CameraRouting::CameraRouting(RoutingContext context) : context_(std::move(context)) {}

CameraRouting& CameraRouting::process() {
    // Initialising a local static is thread-safe, so simultaneous first callers share one object.
    // As no destructor runs at exit, late threads can still use its locks.
    static auto* routing = new CameraRouting(RoutingContext::booth());
    return *routing;
}

const std::vector<std::string>& CameraRouting::load_sony_product_ids() {
    // A missing or unreadable INF also uses up the one load: the list then stays empty for this
    // object's life and no body counts as supported. Later callers read productIds_ without a
    // lock, which holds because nothing changes it after this block.
    std::call_once(idsLoaded_, [&] {
        const auto inf = hardware::find_sony_driver_inf(context_.driverFolders);
        if (!inf) {
            context_.log("sony driver INF not found; every Sony body will use the gPhoto path");
            return;
        }
        std::ifstream in(*inf, std::ios::binary);
        std::string text;
        if (in.is_open()) {
            text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        if (!in.is_open() || in.bad() || !validUtf8(text)) {
            context_.log("sony driver INF unreadable at " + inf->string());
            return;
        }
        productIds_ = hardware::parse_inf_product_ids(text);
        std::string joined;
        for (std::size_t i = 0; i < productIds_.size(); ++i) {
            joined += (i == 0 ? "" : ",") + productIds_[i];
        }
        context_.log("sony SDK product ids from " + inf->string() + ": " + joined);
    });
    return productIds_;
}

std::optional<SonyBody> CameraRouting::find_sony_body() {
    const auto sony = hardware::sony_usb_devices(context_.usbDevices());
    if (sony.empty()) {
        return std::nullopt;
    }
    const hardware::UsbDevice& device = sony.front();
    SonyBody body;
    body.name = bodyName(device.friendly_name);
    body.pid = hardware::usb_product_id(device.instance_id).value_or("");
    body.on_sony_driver = hardware::is_libusbk_device(device);
    const auto& ids = load_sony_product_ids();
    const std::string pid = upper(body.pid);
    // The excluded id is refused even when the INF lists it. A body without a readable id is still
    // reported, but as unsupported, so it goes to gPhoto.
    body.supported = !pid.empty() && pid != neverSupportedPid &&
                     std::find(ids.begin(), ids.end(), pid) != ids.end();
    return body;
}

bool CameraRouting::route_camera_backend() {
    const auto body = find_sony_body();
    if (!body) {
        return false;
    }
    const std::string line = std::string("sony camera routed to ") +
                             (body->supported ? "Camera Remote SDK" : "gPhoto") +
                             " backend: name=" + body->name + " pid=" + body->pid +
                             " on_sony_driver=" + (body->on_sony_driver ? "true" : "false");
    // Just the last line is remembered, so outcomes A, A, B, A write three lines: A, B, A.
    logLock_.run([&](bool poisoned) {
        // A thread that failed here may have left the remembered line half-written: routing
        // goes on without remembering or writing lines.
        if (poisoned || lastRoutingMessage_ == line) {
            return;
        }
        context_.log(line);
        lastRoutingMessage_ = line;
    });
    return body->supported;
}

CameraBackend CameraRouting::decideOnFirstUse() {
    // With no Sony body present this stores gphoto, and a Sony body plugged in later changes
    // nothing here until undecided is stored again.
    if (backend() == CameraBackend::undecided) {
        store(route_camera_backend() ? CameraBackend::sony : CameraBackend::gphoto);
    }
    return backend();
}

} // namespace nativecore::cameras
