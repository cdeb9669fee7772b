#pragma once

#include "core/boundary/operation_registry.h"

namespace nativecore::boundary {

// Printing and the printer status: print_last_photo (18), print_photo (19), printer_status (20).
void addPrintOperations(OperationRegistry& operations);

} // namespace nativecore::boundary
