#pragma once

#include "core/boundary/operation_registry.h"

namespace nativecore::boundary {

// The payment serial port (operations 12 to 17) and runtime health (22).
void addPaymentSerialOperations(OperationRegistry& operations);
void addRuntimeHealthOperation(OperationRegistry& operations);

} // namespace nativecore::boundary
