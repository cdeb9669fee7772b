/*
 * Connects the payment serial port and the runtime health snapshot to the operation registry as
 * posted operations. Decoders read the arguments into values that the returned body owns, and the
 * body calls the hardware function later. The serial functions hand errors back as values; these
 * are turned into OperationError here, which the caller receives as an error reply with the same
 * text. Successful calls answer with encoded data, or with no bytes where there is nothing to
 * tell.
 */
#include "core/boundary/device_operations.h"

#include "core/boundary/byte_writer.h"
#include "core/boundary/record_codec.h"
#include "core/hardware/payment_serial_port.h"
#include "core/hardware/runtime_health.h"

namespace nativecore::boundary {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Nothing as the result, or the operation's error text.
Bytes nothingOrError(const hardware::ErrorText& error) {
    // A set value means the call failed. Throwing is how a body reports that, since its return
    // value can carry only a result.
    if (error) {
        throw OperationError(*error);
    }
    return {};
}

} // namespace

void addPaymentSerialOperations(OperationRegistry& operations) {
    operations.add(OperationNumber::payment_serial_close, CallMode::posted,
                   [](ByteReader&) -> OperationBody {
                       // The port is closed when the body runs on a worker, not while the call is
                       // being decoded.
                       return [] { return nothingOrError(hardware::payment_serial_close()); };
                   });
    operations.add(OperationNumber::payment_serial_open, CallMode::posted,
                   [](ByteReader& arguments) -> OperationBody {
                       return [port = arguments.readText()] {
                           return nothingOrError(hardware::payment_serial_open(port));
                       };
                   });
    operations.add(OperationNumber::payment_serial_open_with_baud, CallMode::posted,
                   [](ByteReader& arguments) -> OperationBody {
                       // The port name comes before the baud rate in the arguments. Reading them
                       // in separate statements keeps that order plain, as each read moves the
                       // reader on.
                       auto port = arguments.readText();
                       const auto baud = arguments.readU32();
                       return [port = std::move(port), baud] {
                           return nothingOrError(
                               hardware::payment_serial_open_with_baud(port, baud));
                       };
                   });
    operations.add(OperationNumber::payment_serial_ports, CallMode::posted,
                   [](ByteReader&) -> OperationBody {
                       return [] {
                           // A list with no ports is encoded like any other and is not treated as
                           // an error.
                           const auto ports = hardware::payment_serial_ports();
                           ByteWriter writer;
                           writer.writeTextList(ports);
                           return writer.take();
                       };
                   });
    operations.add(OperationNumber::payment_serial_read, CallMode::posted,
                   [](ByteReader&) -> OperationBody {
                       return [] {
                           auto result = hardware::payment_serial_read();
                           // The result holds either an error text or the bytes read. The text is
                           // ruled out first, so the std::get below cannot meet the wrong
                           // alternative.
                           if (auto* error = std::get_if<std::string>(&result)) {
                               throw OperationError(*error);
                           }
                           ByteWriter writer;
                           writer.writeBytes(std::get<hardware::Bytes>(result));
                           return writer.take();
                       };
                   });
    operations.add(OperationNumber::payment_serial_write, CallMode::posted,
                   [](ByteReader& arguments) -> OperationBody {
                       // The body keeps the bytes to send in its own capture, because the caller's
                       // buffer may be gone when the write takes place.
                       return [data = arguments.readBytes()] {
                           return nothingOrError(hardware::payment_serial_write(data));
                       };
                   });
}

void addRuntimeHealthOperation(OperationRegistry& operations) {
    operations.add(OperationNumber::runtime_health_snapshot, CallMode::posted,
                   [](ByteReader&) -> OperationBody {
                       // The snapshot is taken when a worker reaches the call, so it shows the
                       // state at that time and not at the time of the post.
                       return [] { return encodeRecord(hardware::runtime_health_snapshot()); };
                   });
}

} // namespace nativecore::boundary
