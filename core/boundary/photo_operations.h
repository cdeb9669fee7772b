#pragma once

#include "core/boundary/operation_registry.h"

namespace nativecore::boundary {

// The photo operations: black and white (2), colour matrix (5) and normalisation (11). Each
// answers with JPEG bytes, or with the error's display text as the call's error.
void addPhotoOperations(OperationRegistry& operations);

} // namespace nativecore::boundary
