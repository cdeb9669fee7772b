#pragma once

#include <cstdint>

namespace mivo::payments {

// Whether a price in minor units may be charged online: 15 to 1000 crowns, both included.
bool isValidStripePriceMinor(std::int64_t priceMinor);

} // namespace mivo::payments
