#include "core/hardware/usb_printer_port.h"

#include <optional>
#include <string>

namespace nativecore::hardware {
namespace {

// Works by plain range tests, so the locale has no influence and bytes outside a to z, such as
// those of accented UTF-8 letters, pass unchanged.
char upper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (upper(a[i]) != upper(b[i])) {
            return false;
        }
    }
    return true;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    c = upper(c);
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Undoes the %XX escapes of a URI part; a broken escape stays as it is.
std::string percentDecoded(std::string_view text) {
    std::string decoded;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Both digits must lie inside the text, so a trailing "%4" is copied literally. For "%4f"
        // the digits give 4 * 16 + 15 = 79, the letter O.
        if (text[i] == '%' && i + 2 < text.size()) {
            const int high = hexValue(text[i + 1]);
            const int low = hexValue(text[i + 2]);
            if (high >= 0 && low >= 0) {
                decoded.push_back(static_cast<char>(high * 16 + low));
                // Skips the two digits; decoded output is never scanned again, so "%2541" becomes
                // "%41" and not "A".
                i += 2;
                continue;
            }
        }
        decoded.push_back(text[i]);
    }
    return decoded;
}

struct UsbUri {
    std::string make;
    std::string model;
    std::optional<std::string> serial;
};

// "usb://MAKE/MODEL?serial=NUMBER&interface=N", as the CUPS usb backend names a device.
std::optional<UsbUri> parseUsbUri(std::string_view port) {
    constexpr std::string_view scheme = "usb://";
    if (port.size() < scheme.size() || !equalsIgnoringAsciiCase(port.substr(0, 6), scheme)) {
        return std::nullopt;
    }
    std::string_view rest = port.substr(scheme.size());
    std::string_view query;
    // The query is cut off before the slash is sought, so a slash inside a parameter can't be
    // taken for the one between make and model.
    if (const auto mark = rest.find('?'); mark != std::string_view::npos) {
        query = rest.substr(mark + 1);
        rest = rest.substr(0, mark);
    }
    const auto slash = rest.find('/');
    if (slash == std::string_view::npos) {
        return std::nullopt;
    }
    // Decoding comes after splitting, so an escaped "%2F" or "%3F" stays part of the name.
    UsbUri uri{percentDecoded(rest.substr(0, slash)), percentDecoded(rest.substr(slash + 1)), {}};
    while (!query.empty()) {
        const auto amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        // The key must be lower case here, and when it occurs more than once the last value wins.
        if (pair.substr(0, 7) == "serial=") {
            uri.serial = percentDecoded(pair.substr(7));
        }
        // The last pair needs its own case: npos + 1 wraps to 0, which would keep the whole query
        // and loop forever.
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    }
    return uri;
}

} // namespace

bool isUsbPort(std::string_view port) {
    return port.size() >= 3 && upper(port[0]) == 'U' && upper(port[1]) == 'S' &&
           upper(port[2]) == 'B';
}

bool usbPortPresent(std::string_view port, const std::vector<platform::UsbPrinterNode>& present) {
    const auto uri = parseUsbUri(port);
    if (!uri) {
        return false;
    }
    for (const auto& node : present) {
        // A non-empty serial decides alone, with no fallback to make and model if it differs. An
        // empty "serial=" is treated like a missing one; otherwise it would match a device that
        // reports no serial.
        if (uri->serial && !uri->serial->empty()) {
            if (equalsIgnoringAsciiCase(node.serial, *uri->serial)) {
                return true;
            }
        } else if (!uri->make.empty() && equalsIgnoringAsciiCase(node.manufacturer, uri->make) &&
                   equalsIgnoringAsciiCase(node.product, uri->model)) {
            return true;
        }
    }
    return false;
}

} // namespace nativecore::hardware
