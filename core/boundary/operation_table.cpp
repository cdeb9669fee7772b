/*
 * Builds the display text of an operation number; numbers without a name, such as 0 and 31, stay
 * bare.
 */
#include "core/boundary/operation_table.h"

namespace nativecore::boundary {

std::string describeOperation(std::uint32_t number) {
    std::string text = "native operation " + std::to_string(number);
    if (const auto name = operationName(number)) {
        text += " (";
        text += *name;
        text += ")";
    }
    return text;
}

} // namespace nativecore::boundary
