/*
 * Opens a tty as a raw, non-blocking port and finds such ports through sysfs. The descriptor stays
 * non-blocking, so waiting is left to poll: read polls first and then reads once, while writeAll
 * writes first and polls only when the kernel takes no more. A SerialPort owns its descriptor, and
 * -1 means it holds none. Port failures come back as values with a reason text, whereas listing
 * lets filesystem exceptions through when the tty class cannot be opened.
 */
#include "platform/serial_port.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <termios.h>
#include <unistd.h>
#include <utility>

namespace platform {
namespace {

std::string systemReason(int error) {
    return std::strerror(error);
}

// The termios rates are constants that need not equal the number they name, hence the table. A
// rate outside it, such as 14400, gives nullopt, and open refuses it before touching the device.
std::optional<speed_t> speedFor(std::uint32_t baud) {
    switch (baud) {
    case 9600:
        return B9600;
    case 19200:
        return B19200;
    case 38400:
        return B38400;
    case 57600:
        return B57600;
    case 115200:
        return B115200;
    case 230400:
        return B230400;
    default:
        return std::nullopt;
    }
}

// Passes on poll's result: negative with errno set, 0 on time-out, positive when revents has
// something to tell. EINTR is not retried here because the callers differ: read reports it,
// writeAll goes round again.
int pollOnce(int fd, short events, std::chrono::milliseconds timeout, short& revents) {
    pollfd entry{fd, events, 0};
    const int ready = ::poll(&entry, 1, static_cast<int>(timeout.count()));
    revents = entry.revents;
    return ready;
}

// The subsystem a sysfs device folder belongs to, by the name of its subsystem link.
std::string subsystemOf(const std::filesystem::path& device) {
    std::error_code ec;
    const auto target = std::filesystem::read_symlink(device / "subsystem", ec);
    return ec ? std::string() : target.filename().string();
}

// Starts at the device itself and climbs until a folder's subsystem is usb. An adapter's tty may
// sit on usb-serial, with usb first found one folder higher. The root_path test is needed because
// the parent of "/" is "/" again, which would loop forever if stop were never met.
bool hasUsbAncestor(std::filesystem::path device, const std::filesystem::path& stop) {
    while (!device.empty() && device != stop && device != device.root_path()) {
        if (subsystemOf(device) == "usb") {
            return true;
        }
        device = device.parent_path();
    }
    return false;
}

} // namespace

std::optional<SerialPort> SerialPort::open(const std::string& path, const SerialSettings& settings,
                                           std::string& reason) {
    const auto speed = speedFor(settings.baud);
    if (!speed) {
        reason = "unsupported baud rate";
        return std::nullopt;
    }
    // Non-blocking so that a port without carrier does not hold up the open; reads and writes
    // wait through poll with their own time-outs.
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        reason = systemReason(errno);
        return std::nullopt;
    }
    // From here the port owns fd, so each early return below closes it through the destructor.
    SerialPort port(fd, settings);
    if (!::isatty(fd)) {
        reason = "not a serial device";
        return std::nullopt;
    }
    termios tio{};
    if (::tcgetattr(fd, &tio) != 0) {
        reason = systemReason(errno);
        return std::nullopt;
    }
    // Raw 8N1; HUPCL is left as the system has it and no modem-control ioctl is issued, so DTR
    // keeps the state that opening the device gives it.
    ::cfmakeraw(&tio);
    // cfmakeraw leaves the stop bits and hardware handshake as they were, so a previous user's
    // settings are cleared here.
    tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
    // CREAD turns the receiver on; CLOCAL makes the tty ignore the carrier line.
    tio.c_cflag |= CS8 | CREAD | CLOCAL;
    tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    // With both at 0 a read takes what has arrived and does not wait, leaving the time-out to
    // poll.
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    if (::cfsetispeed(&tio, *speed) != 0 || ::cfsetospeed(&tio, *speed) != 0 ||
        ::tcsetattr(fd, TCSANOW, &tio) != 0) {
        reason = systemReason(errno);
        return std::nullopt;
    }
    return port;
}

// The source is left with -1, so its destructor closes nothing and the descriptor has one owner.
SerialPort::SerialPort(SerialPort&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), settings_(other.settings_) {}

SerialPort& SerialPort::operator=(SerialPort&& other) noexcept {
    // Without this test, moving a port onto itself would close it.
    if (this != &other) {
        close();
        fd_ = std::exchange(other.fd_, -1);
        settings_ = other.settings_;
    }
    return *this;
}

SerialPort::~SerialPort() {
    close();
}

void SerialPort::close() {
    if (fd_ >= 0) {
        ::close(fd_);
        // Makes a second close do nothing, as when the destructor follows.
        fd_ = -1;
    }
}

SerialReadResult SerialPort::read(std::span<std::byte> buffer) {
    short revents = 0;
    const int ready = pollOnce(fd_, POLLIN, settings_.readTimeout, revents);
    if (ready < 0) {
        // Copied at once, since building the reason text may change errno.
        const int error = errno;
        if (error == EINTR) {
            return {SerialReadResult::Kind::interrupted, 0, systemReason(error)};
        }
        return {SerialReadResult::Kind::failed, 0, systemReason(error)};
    }
    if (ready == 0) {
        return {SerialReadResult::Kind::timedOut, 0, {}};
    }
    if ((revents & POLLNVAL) != 0) {
        return {SerialReadResult::Kind::failed, 0, "the port is not open"};
    }
    const ssize_t n = ::read(fd_, buffer.data(), buffer.size());
    if (n > 0) {
        return {SerialReadResult::Kind::data, static_cast<std::size_t>(n), {}};
    }
    if (n < 0) {
        const int error = errno;
        if (error == EAGAIN || error == EWOULDBLOCK) {
            return {SerialReadResult::Kind::wouldBlock, 0, systemReason(error)};
        }
        if (error == EINTR) {
            return {SerialReadResult::Kind::interrupted, 0, systemReason(error)};
        }
        return {SerialReadResult::Kind::failed, 0, systemReason(error)};
    }
    // Readable but nothing to read: the other end has hung up.
    if ((revents & (POLLHUP | POLLERR)) != 0) {
        return {SerialReadResult::Kind::failed, 0, "the device hung up"};
    }
    // No bytes and no hang-up, as with an empty buffer: the kind is data with a count of 0, so
    // callers must look at the count.
    return {SerialReadResult::Kind::data, 0, {}};
}

// A short write moves the start forward: if the kernel takes 4 of 10 bytes, the next round offers
// the other 6. After an error some bytes may already have gone out, and their number is not
// reported.
std::optional<SerialError> SerialPort::writeAll(std::span<const std::byte> data) {
    std::size_t written = 0;
    while (written < data.size()) {
        const ssize_t n = ::write(fd_, data.data() + written, data.size() - written);
        if (n > 0) {
            written += static_cast<std::size_t>(n);
            continue;
        }
        // A write of 0 bytes leaves no errno of its own, so it is treated like a full port and
        // goes on to poll.
        const int error = n < 0 ? errno : EAGAIN;
        if (error == EINTR) {
            continue;
        }
        if (error != EAGAIN && error != EWOULDBLOCK) {
            return SerialError{systemReason(error)};
        }
        short revents = 0;
        // The time-out starts afresh on each wait, so a slow port can make the whole call last
        // longer than writeTimeout.
        const int ready = pollOnce(fd_, POLLOUT, settings_.writeTimeout, revents);
        if (ready == 0) {
            return SerialError{"write timed out"};
        }
        if (ready < 0 && errno != EINTR) {
            return SerialError{systemReason(errno)};
        }
        // When POLLOUT is set as well, the next write is tried and reports its own error.
        if (ready > 0 && (revents & (POLLHUP | POLLERR | POLLNVAL)) != 0 &&
            (revents & POLLOUT) == 0) {
            return SerialError{"the device hung up"};
        }
    }
    return std::nullopt;
}

std::optional<SerialError> SerialPort::flush() {
    // tcdrain blocks by itself, so writeTimeout does not limit this wait; a signal just restarts
    // it.
    while (::tcdrain(fd_) != 0) {
        if (errno != EINTR) {
            return SerialError{systemReason(errno)};
        }
    }
    return std::nullopt;
}

std::vector<SerialPortInfo> listSerialPorts(const std::string& sysRoot,
                                            const std::string& devRoot) {
    namespace fs = std::filesystem;
    const fs::path root(sysRoot);
    std::vector<SerialPortInfo> ports;
    for (const auto& entry : fs::directory_iterator(root / "class" / "tty")) {
        const auto name = entry.path().filename().string();
        std::error_code ec;
        // Virtual consoles and pseudo-terminals have no device behind them.
        const auto device = fs::canonical(entry.path() / "device", ec);
        if (ec) {
            continue;
        }
        // The 8250 driver registers a fixed number of slots on its platform device whether or
        // not a UART sits behind them; real ports hang off the bus that found them.
        if (subsystemOf(device) == "platform") {
            continue;
        }
        // The device path is canonical, so the root must be too, or a link in sysRoot would keep
        // the climb from meeting its stop.
        const bool usb = hasUsbAncestor(device, fs::canonical(root, ec));
        ports.push_back({(fs::path(devRoot) / name).string(), usb});
    }
    return ports;
}

} // namespace platform
