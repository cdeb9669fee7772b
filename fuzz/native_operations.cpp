// The native core's arguments: the first byte names an operation (numbers past the table
// included), the rest are its arguments, decoded by the shipping registry's decoder exactly as
// the call layer does before it queues the work. Any bytes give the work or a DecodeError; the
// work itself is never run, as it would reach the devices.
#include "core/boundary/byte_reader.h"
#include "core/boundary/operation_registry.h"
#include "core/boundary/shipping_operations.h"

#include <cstdint>
#include <cstdlib>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace nativecore::boundary;
    static const OperationRegistry operations = shippingOperations();
    if (size == 0) {
        return 0;
    }
    const auto* entry = operations.find(data[0]);
    if (entry == nullptr) {
        if (data[0] >= firstOperation && data[0] <= lastOperation && data[0] != 31 &&
            operationName(data[0]) == std::nullopt) {
            std::abort();
        }
        return 0;
    }
    try {
        ByteReader reader(std::span(data + 1, size - 1));
        const OperationBody body = entry->decode(reader);
        reader.finish();
        if (!body) {
            std::abort();
        }
    } catch (const DecodeError&) {
    }
    return 0;
}
