#pragma once

#include <cstdint>

namespace mivo::payments {

// The largest number of order units (sheets) a guest may buy in one QR order: maxCopies (the
// event's largest number of printed copies, clamped to 0..20) counted in sheets, halved when
// each sheet is cut into two prints, and no more than keeps the total within 100000 minor
// units. 0 when priceMinor is no valid price.
int guestQrQuantityMaximum(bool cutPaper, int maxCopies, std::int64_t priceMinor);

} // namespace mivo::payments
