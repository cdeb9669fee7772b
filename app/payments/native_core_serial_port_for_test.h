#pragma once

#include "app/payments/blocking_payment_serial_port.h"
#include "core/hardware/payment_serial_port.h"

// The native core's own payment serial operations, called directly as its worker threads call
// them, so that the transports' tests open the simulator's tty through the native core like a
// real port. (The application proper reaches them through the boundary.)
namespace mivo::payments {

class NativeCorePaymentSerialPort final : public BlockingPaymentSerialPort {
  public:
    SerialFailure open(const std::string& port, std::uint32_t baud) override {
        return nativecore::hardware::payment_serial_open_with_baud(port, baud);
    }
    std::variant<SerialBytes, std::string> read() override {
        auto outcome = nativecore::hardware::payment_serial_read();
        if (auto* error = std::get_if<std::string>(&outcome)) {
            return std::move(*error);
        }
        return std::get<nativecore::hardware::Bytes>(std::move(outcome));
    }
    SerialFailure write(const SerialBytes& bytes) override {
        return nativecore::hardware::payment_serial_write(bytes);
    }
    SerialFailure close() override { return nativecore::hardware::payment_serial_close(); }
    std::vector<std::string> ports() override {
        return nativecore::hardware::payment_serial_ports();
    }
};

} // namespace mivo::payments
