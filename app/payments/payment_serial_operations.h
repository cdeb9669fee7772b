#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <cstdint>

// The native core's payment serial port as the serial transport uses it: the process's one port
// slot, its operations run off the UI thread and complete the waiting task. Failures throw
// devices::NativeCoreError with the native text unchanged.
namespace mivo::payments {

class PaymentSerialOperations {
  public:
    virtual ~PaymentSerialOperations() = default;

    // payment_serial_open_with_baud: 9600 or 115200 baud, 8N1, a 100 ms read time-out.
    virtual QCoro::Task<> open(QString port, std::uint32_t baud) = 0;
    // payment_serial_read: what arrived, at most 4096 bytes; empty after a quiet 100 ms.
    virtual QCoro::Task<QByteArray> read() = 0;
    // payment_serial_write: every byte, flushed; nothing to do for an empty buffer.
    virtual QCoro::Task<> write(QByteArray bytes) = 0;
    // payment_serial_close: succeeds also when no port is open.
    virtual QCoro::Task<> close() = 0;
    // payment_serial_ports: sorted, without repeats; empty when the system cannot list them.
    virtual QCoro::Task<QStringList> ports() = 0;
};

} // namespace mivo::payments
