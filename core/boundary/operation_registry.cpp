/*
 * Files each operation in a fixed array by its number: add throws for an unknown or repeated
 * number, while find answers nullptr for unknown and unregistered ones alike.
 */
#include "core/boundary/operation_registry.h"

#include <utility>

namespace nativecore::boundary {

void OperationRegistry::add(OperationNumber number, CallMode mode, OperationDecoder decode) {
    const auto raw = static_cast<std::uint32_t>(number);
    if (!operationName(raw)) {
        throw std::logic_error("no operation has the number " + std::to_string(raw));
    }
    // The name check must come first, as a number below firstOperation would wrap here.
    auto& entry = entries_[raw - firstOperation];
    if (entry) {
        throw std::logic_error(describeOperation(raw) + " is registered twice");
    }
    entry = Entry{mode, std::move(decode)};
}

const OperationRegistry::Entry* OperationRegistry::find(std::uint32_t number) const {
    if (!operationName(number)) {
        return nullptr;
    }
    const auto& entry = entries_[number - firstOperation];
    return entry ? &*entry : nullptr;
}

} // namespace nativecore::boundary
