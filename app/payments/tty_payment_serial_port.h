#pragma once

#include "app/payments/blocking_payment_serial_port.h"
#include "platform/serial_port.h"

// The payment serial port on a tty of this machine through platform::SerialPort, for where the
// native core is not loaded (tools, tests against a pseudo-terminal). Like the native core it
// holds one port at a time and gives the same texts; it does not check port names, which the
// native core restricts to serial devices.
namespace mivo::payments {

class TtyPaymentSerialPort final : public BlockingPaymentSerialPort {
  public:
    SerialFailure open(const std::string& port, std::uint32_t baud) override;
    std::variant<SerialBytes, std::string> read() override;
    SerialFailure write(const SerialBytes& bytes) override;
    SerialFailure close() override;
    std::vector<std::string> ports() override;

  private:
    struct Slot {
        std::string name;
        platform::SerialPort connection;
    };
    std::optional<Slot> slot_;
};

} // namespace mivo::payments
