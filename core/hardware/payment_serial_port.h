#pragma once

#include "core/hardware/poisonable_mutex.h"
#include "platform/serial_port.h"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

// The card terminal's serial port: a plain byte pipe for the payment transports, which speak
// their adapters' protocols themselves. At most one port is open per slot, and the process has
// one slot (`processPaymentSerialPort`).
namespace nativecore::hardware {

using Bytes = std::vector<std::uint8_t>;

// Either the value or an error text for the application.
template <typename T>
using ValueOrError = std::variant<T, std::string>;

// Nothing, or an error text.
using ErrorText = std::optional<std::string>;

inline constexpr std::size_t paymentReadBufferSize = 4096;

// The port name check of an open: the canonical tty path, or the error text. Names are absolute
// tty paths (/dev/ttyUSB*, /dev/ttyACM*, /dev/ttyS*, /dev/pts/*, /dev/serial/by-id/*); a link
// is resolved to the device it names.
struct PortNameCheck {
    std::optional<std::string> name; // the canonical name when the check passed
    std::string error;               // the error text otherwise
};
PortNameCheck canonicalPaymentPortName(const std::string& port);

// The system's serial ports as the port list shows them: USB-attached first, then by name
// compared byte by byte, duplicates dropped.
std::vector<std::string> orderPaymentPorts(std::vector<platform::SerialPortInfo> ports);

class PaymentSerialPort {
  public:
    ErrorText open(const std::string& port, std::uint32_t baud);
    ValueOrError<Bytes> read();
    ErrorText write(const Bytes& data);
    ErrorText close();

    // The canonical name of the open port; absent when none is open.
    std::optional<std::string> openName();

  private:
    struct Slot {
        std::string name;
        platform::SerialPort connection;
    };

    PoisonableMutex lock_;
    std::optional<Slot> slot_; // guarded by lock_
};

// The process-wide payment port behind the numbered operations.
PaymentSerialPort& processPaymentSerialPort();

// The numbered operations on the process-wide port.
std::vector<std::string> payment_serial_ports();
ErrorText payment_serial_open(const std::string& port);
ErrorText payment_serial_open_with_baud(const std::string& port, std::uint32_t baud);
ValueOrError<Bytes> payment_serial_read();
ErrorText payment_serial_write(const Bytes& data);
ErrorText payment_serial_close();

} // namespace nativecore::hardware
