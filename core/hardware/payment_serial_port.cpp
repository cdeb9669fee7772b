/*
 * Keeps at most one serial connection to a payment terminal and passes raw bytes through it. An
 * open checks the rate, then the name, and only then looks at the slot, which afterwards holds the
 * canonical name and the connection for reads and writes. Slot access goes through lock_.run,
 * whose poisoned flag makes every operation but openName refuse. A failed read or write empties
 * the slot, so the caller must open again. The free functions at the end forward to one
 * process-wide instance, except the port listing, which does not touch the slot.
 */
#include "core/hardware/payment_serial_port.h"

#include "core/hardware/unicode_text.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdlib>
#include <span>
#include <string_view>

namespace nativecore::hardware {
namespace {

constexpr const char* lockUnavailable =
    "Payment serial connection lock is unavailable; restart Mivobox.";
constexpr const char* notConnected = "Payment serial port is not connected.";
// The Windows build asks for a COM name here; on this platform ports are tty paths.
constexpr const char* chooseSerialPort = "Choose a serial port such as /dev/ttyUSB0.";

bool isDigits(std::string_view text) {
    // The empty check is needed because all_of is true for an empty range, which would let a bare
    // "/dev/ttyUSB" pass.
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A serial device path, as opposed to one of its stable links.
bool isTtyDevicePath(std::string_view path) {
    static constexpr std::array<std::string_view, 4> prefixes{"/dev/ttyUSB", "/dev/ttyACM",
                                                              "/dev/ttyS", "/dev/pts/"};
    // What follows the prefix must be digits to the very end: "/dev/ttyUSB12" leaves "12" and
    // passes, while "/dev/pts/../null" leaves "../null" and fails.
    return std::any_of(prefixes.begin(), prefixes.end(), [&](std::string_view prefix) {
        return path.starts_with(prefix) && isDigits(path.substr(prefix.size()));
    });
}

bool isStableLinkPath(std::string_view path) {
    constexpr std::string_view prefix = "/dev/serial/by-id/";
    if (!path.starts_with(prefix)) {
        return false;
    }
    const auto name = path.substr(prefix.size());
    // The name must be a single entry directly inside the by-id directory, so a slash, "." or ".."
    // cannot lead the path out of it.
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos;
}

std::optional<std::string> realPath(const std::string& path) {
    char resolved[PATH_MAX];
    // Any failure gives an empty result, not only a missing path.
    if (::realpath(path.c_str(), resolved) == nullptr) {
        return std::nullopt;
    }
    return std::string(resolved);
}

} // namespace

PortNameCheck canonicalPaymentPortName(const std::string& port) {
    // Trimming comes first, so a trailing line break is dropped, while a control character inside
    // the name is refused.
    const std::string name = trimUnicodeWhitespace(port);
    if (name.empty() || hasControlCharacter(name)) {
        return {std::nullopt, "Choose a valid payment terminal serial port."};
    }
    if (!isTtyDevicePath(name) && !isStableLinkPath(name)) {
        return {std::nullopt, chooseSerialPort};
    }
    // A name that names nothing yet stays as given; the open then reports why it failed.
    const auto resolved = realPath(name);
    if (!resolved) {
        return {name, {}};
    }
    // Links must lead to a serial device, never elsewhere.
    if (!isTtyDevicePath(*resolved)) {
        return {std::nullopt, chooseSerialPort};
    }
    // Returning the resolved path means a by-id link and the device it points to are reported
    // under the same name.
    return {*resolved, {}};
}

std::vector<std::string> orderPaymentPorts(std::vector<platform::SerialPortInfo> ports) {
    std::sort(ports.begin(), ports.end(), [](const auto& a, const auto& b) {
        if (a.usb != b.usb) {
            return a.usb;
        }
        return a.name < b.name;
    });
    std::vector<std::string> names;
    for (auto& port : ports) {
        // Comparing with the last kept name is enough for repeats with the same usb flag, since
        // the sort puts them side by side.
        if (names.empty() || names.back() != port.name) {
            names.push_back(std::move(port.name));
        }
    }
    return names;
}

ErrorText PaymentSerialPort::open(const std::string& port, std::uint32_t baud) {
    // The rate is checked before the name and the slot, so a wrong rate gives this error even for
    // a bad name or while a port is open.
    if (baud != 9600 && baud != 115200) {
        return "Unsupported payment adapter baud rate.";
    }
    const auto canonical = canonicalPaymentPortName(port);
    if (!canonical.name) {
        return canonical.error;
    }
    const std::string& name = *canonical.name;
    return lock_.run([&](bool poisoned) -> ErrorText {
        if (poisoned) {
            return lockUnavailable;
        }
        // An open never replaces a live connection, even for the same port; the caller has to
        // close first.
        if (slot_) {
            return "Payment serial port " + slot_->name +
                   " is already open; close it before reconnecting.";
        }
        platform::SerialSettings settings;
        settings.baud = baud;
        std::string reason;
        auto connection = platform::SerialPort::open(name, settings, reason);
        if (!connection) {
            return "Could not open payment serial port " + name + ": " + reason;
        }
        // The slot is filled only after the connection exists, so a failed open leaves it empty
        // and can simply be tried again.
        slot_.emplace(Slot{name, std::move(*connection)});
        return std::nullopt;
    });
}

ValueOrError<Bytes> PaymentSerialPort::read() {
    return lock_.run([&](bool poisoned) -> ValueOrError<Bytes> {
        if (poisoned) {
            return std::string(lockUnavailable);
        }
        if (!slot_) {
            return std::string(notConnected);
        }
        // The buffer starts at full size to give the read room, then shrinks to the bytes that
        // arrived; one call returns at most 4096 bytes and the rest waits for the next.
        Bytes buffer(paymentReadBufferSize, 0);
        const auto result = slot_->connection.read(std::as_writable_bytes(std::span(buffer)));
        using Kind = platform::SerialReadResult::Kind;
        switch (result.kind) {
        case Kind::data:
            buffer.resize(result.count);
            return buffer;
        // A quiet or interrupted read is not an error: it returns an empty buffer, keeps the port
        // open, and the caller may read again.
        case Kind::timedOut:
        case Kind::wouldBlock:
        case Kind::interrupted:
            return Bytes{};
        case Kind::failed:
            break;
        }
        // The text is built before the reset because it uses the name stored in the slot.
        std::string text =
            "Payment serial port " + slot_->name + " disconnected while reading: " + result.reason;
        slot_.reset();
        return text;
    });
}

ErrorText PaymentSerialPort::write(const Bytes& data) {
    return lock_.run([&](bool poisoned) -> ErrorText {
        if (poisoned) {
            return lockUnavailable;
        }
        if (!slot_) {
            return notConnected;
        }
        // This check follows the slot check, so an empty write still reports a missing connection.
        if (data.empty()) {
            return std::nullopt;
        }
        auto failure = slot_->connection.writeAll(std::as_bytes(std::span(data)));
        // The flush runs only when all bytes were written; a failure in either step is reported
        // the same way and drops the connection.
        if (!failure) {
            failure = slot_->connection.flush();
        }
        if (!failure) {
            return std::nullopt;
        }
        std::string text = "Payment serial port " + slot_->name +
                           " disconnected while writing: " + failure->reason;
        slot_.reset();
        return text;
    });
}

ErrorText PaymentSerialPort::close() {
    return lock_.run([&](bool poisoned) -> ErrorText {
        if (poisoned) {
            return lockUnavailable;
        }
        // Resetting an empty slot does nothing, so closing twice succeeds.
        slot_.reset();
        return std::nullopt;
    });
}

std::optional<std::string> PaymentSerialPort::openName() {
    // The poisoned flag is ignored here, so the stored name is still returned when the other
    // operations refuse.
    return lock_.run([&](bool) -> std::optional<std::string> {
        return slot_ ? std::optional<std::string>(slot_->name) : std::nullopt;
    });
}

PaymentSerialPort& processPaymentSerialPort() {
    // Built on the first call and shared by all later ones; the language makes that initialization
    // thread-safe.
    static PaymentSerialPort port;
    return port;
}

std::vector<std::string> payment_serial_ports() {
    try {
        return orderPaymentPorts(platform::listSerialPorts());
    } catch (const std::exception&) {
        // A listing that throws looks the same to the caller as a system without ports.
        return {};
    }
}

ErrorText payment_serial_open(const std::string& port) {
    // Without a given rate the port opens at 115200; 9600 has to be requested through the variant
    // below.
    return processPaymentSerialPort().open(port, 115200);
}

ErrorText payment_serial_open_with_baud(const std::string& port, std::uint32_t baud) {
    return processPaymentSerialPort().open(port, baud);
}

ValueOrError<Bytes> payment_serial_read() {
    return processPaymentSerialPort().read();
}

ErrorText payment_serial_write(const Bytes& data) {
    return processPaymentSerialPort().write(data);
}

ErrorText payment_serial_close() {
    return processPaymentSerialPort().close();
}

} // namespace nativecore::hardware
