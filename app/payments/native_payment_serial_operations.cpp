/*
 * Turns each payment serial call into a numbered operation on the native core library: arguments
 * are packed into a byte array, posted with the operation number, and the reply bytes are decoded
 * when the call completes. Open, write and close share callForNothing(), which expects an empty
 * reply, while read and ports decode a value. All of them obtain the library through core(), which
 * loads it on first need.
 */
#include "app/payments/native_payment_serial_operations.h"

#include "app/devices/boundary_reader.h"
#include "app/devices/boundary_writer.h"
#include "app/devices/native_core_library.h"
#include "app/devices/native_records.h"
#include "core/boundary/operation_table.h"

namespace mivo::payments {

namespace {

// The native core's payment serial port operations, numbered by the table the core serves.
using nativecore::boundary::OperationNumber;
using nativecore::boundary::operationNumber;
constexpr std::uint32_t paymentSerialCloseOp =
    operationNumber(OperationNumber::payment_serial_close);
constexpr std::uint32_t paymentSerialOpenWithBaudOp =
    operationNumber(OperationNumber::payment_serial_open_with_baud);
constexpr std::uint32_t paymentSerialPortsOp =
    operationNumber(OperationNumber::payment_serial_ports);
constexpr std::uint32_t paymentSerialReadOp = operationNumber(OperationNumber::payment_serial_read);
constexpr std::uint32_t paymentSerialWriteOp =
    operationNumber(OperationNumber::payment_serial_write);

} // namespace

NativePaymentSerialOperations::NativePaymentSerialOperations(
    std::shared_ptr<devices::NativeCoreLibrary> core)
    : core_(std::move(core)) {}

NativePaymentSerialOperations::NativePaymentSerialOperations() = default;

NativePaymentSerialOperations::~NativePaymentSerialOperations() = default;

std::shared_ptr<devices::NativeCoreLibrary> NativePaymentSerialOperations::core() {
    // core_ is assigned only after load() returns, so a load that throws leaves it null and the
    // next call tries again.
    if (!core_) {
        core_ = devices::NativeCoreLibrary::load(devices::NativeCoreLibrary::defaultPath());
    }
    return core_;
}

// The arguments are taken by value so that they live in the coroutine frame across the await. A
// reply with bytes left over counts as an error even though no value is expected.
QCoro::Task<> NativePaymentSerialOperations::callForNothing(std::uint32_t operation,
                                                            QByteArray arguments) {
    // Held by the frame: the library must outlive the call it has posted.
    const std::shared_ptr<devices::NativeCoreLibrary> core = this->core();
    const QByteArray bytes = co_await core->call(operation, arguments);
    devices::BoundaryReader(bytes).expectEnd();
}

QCoro::Task<> NativePaymentSerialOperations::open(QString port, std::uint32_t baud) {
    // Port text first, then the baud rate as 32 bits: the fields carry no names, so their order
    // has to match what the operation reads.
    QByteArray arguments = devices::BoundaryWriter().writeText(port).writeU32(baud).bytes();
    // This method is no coroutine itself; the library is looked up inside callForNothing(), so a
    // load error reaches the caller through the returned task.
    return callForNothing(paymentSerialOpenWithBaudOp, std::move(arguments));
}

QCoro::Task<QByteArray> NativePaymentSerialOperations::read() {
    // Kept in the frame for the same reason as in callForNothing().
    const std::shared_ptr<devices::NativeCoreLibrary> core = this->core();
    const QByteArray bytes = co_await core->call(paymentSerialReadOp);
    co_return devices::native::decodeWhole(
        bytes, [](devices::BoundaryReader& reader) { return reader.readBytes(); });
}

QCoro::Task<> NativePaymentSerialOperations::write(QByteArray bytes) {
    QByteArray arguments = devices::BoundaryWriter().writeBytes(bytes).bytes();
    return callForNothing(paymentSerialWriteOp, std::move(arguments));
}

QCoro::Task<> NativePaymentSerialOperations::close() {
    return callForNothing(paymentSerialCloseOp, QByteArray());
}

QCoro::Task<QStringList> NativePaymentSerialOperations::ports() {
    const std::shared_ptr<devices::NativeCoreLibrary> core = this->core();
    const QByteArray bytes = co_await core->call(paymentSerialPortsOp);
    co_return devices::native::decodeWhole(
        bytes, [](devices::BoundaryReader& reader) { return reader.readTextList(); });
}

} // namespace mivo::payments
