#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

// A serial port opened through POSIX termios.
//
// Pseudo-terminals open like any other tty here, which is what lets the card-terminal
// simulators sit on the far side of an openpty pair.
namespace platform {

struct SerialSettings {
    std::uint32_t baud = 115200; // only rates with a termios constant are accepted
    std::chrono::milliseconds readTimeout{100};
    std::chrono::milliseconds writeTimeout{100};
};

// What one read produced.
struct SerialReadResult {
    enum class Kind {
        data,     // `bytes` holds what arrived (it may be empty)
        timedOut, // nothing arrived within the time-out
        wouldBlock,
        interrupted,
        failed, // the port is gone or broken; `reason` says why
    };
    Kind kind = Kind::data;
    std::size_t count = 0;
    std::string reason;
};

// Outcome of an operation that either works or fails with a reason.
struct SerialError {
    std::string reason;
};

class SerialPort {
  public:
    // Opens `path` for reading and writing: raw 8N1 at the given rate, no software or hardware
    // handshake, the modem lines left as they are. Fails with the system's reason.
    static std::optional<SerialPort> open(const std::string& path, const SerialSettings& settings,
                                          std::string& reason);

    SerialPort(SerialPort&& other) noexcept;
    SerialPort& operator=(SerialPort&& other) noexcept;
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;
    ~SerialPort();

    // One read into `buffer`: returns at once with what has arrived, else waits up to the read
    // time-out for the first byte.
    SerialReadResult read(std::span<std::byte> buffer);

    // Writes every byte, waiting at most the write time-out each time the port cannot take more.
    std::optional<SerialError> writeAll(std::span<const std::byte> data);

    // Waits until the written bytes have left the port.
    std::optional<SerialError> flush();

    int descriptor() const { return fd_; }

  private:
    SerialPort(int fd, SerialSettings settings) : fd_(fd), settings_(settings) {}
    void close();

    int fd_ = -1;
    SerialSettings settings_;
};

// One serial port the system offers.
struct SerialPortInfo {
    std::string name; // the device path, e.g. /dev/ttyUSB0
    bool usb = false; // attached through USB
};

// Lists the serial ports that sysfs knows under `sysRoot` (normally /sys), naming each under
// `devRoot` (normally /dev). Built-in 8250 slots that no hardware backs are left out. Throws
// std::filesystem::filesystem_error when the tty class cannot be read.
std::vector<SerialPortInfo> listSerialPorts(const std::string& sysRoot = "/sys",
                                            const std::string& devRoot = "/dev");

} // namespace platform
