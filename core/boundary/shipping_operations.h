#pragma once

#include "core/boundary/operation_registry.h"

namespace nativecore::boundary {

// The operations that this build of the library serves.
OperationRegistry shippingOperations();

} // namespace nativecore::boundary
