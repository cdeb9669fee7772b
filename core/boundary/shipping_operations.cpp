#include "core/boundary/shipping_operations.h"

#include "core/boundary/byte_writer.h"
#include "core/boundary/camera_operations.h"
#include "core/boundary/device_operations.h"
#include "core/boundary/photo_operations.h"
#include "core/boundary/print_operations.h"
#include "core/boundary/setting_operations.h"
#include "core/hardware/core_status.h"

namespace nativecore::boundary {

namespace {

// Result kinds, encoded.
std::vector<std::uint8_t> shippingTextResult(std::string_view text) {
    ByteWriter writer;
    writer.writeText(text);
    return writer.take();
}

std::vector<std::uint8_t> nothing() {
    return {};
}

} // namespace

OperationRegistry shippingOperations() {
    OperationRegistry operations;
    operations.add(OperationNumber::core_status, CallMode::synchronous,
                   [](ByteReader&) -> OperationBody {
                       return [] { return shippingTextResult(hardware::core_status()); };
                   });
    // The call layer and its pool exist once the first call has arrived, which this is; there is
    // nothing else to prepare and no device to touch.
    operations.add(OperationNumber::init_app, CallMode::posted,
                   [](ByteReader&) -> OperationBody { return nothing; });
    addPaymentSerialOperations(operations);
    addRuntimeHealthOperation(operations);
    addPhotoOperations(operations);
    addSettingOperations(operations);
    addPrintOperations(operations);
    addCameraOperations(operations);
    return operations;
}

} // namespace nativecore::boundary
