/*
 * Caps a guest's QR order by printed copies and by total price, whichever allows fewer sheets.
 */
#include "app/payments/guest_qr_quantity.h"

#include "app/design/template_price.h"
#include "app/payments/qr_price.h"

#include <algorithm>

namespace mivo::payments {

int guestQrQuantityMaximum(bool cutPaper, int maxCopies, std::int64_t priceMinor) {
    if (!isValidStripePriceMinor(priceMinor)) {
        return 0;
    }
    std::int64_t sheets = std::clamp(maxCopies, 0, 20);
    if (cutPaper) {
        sheets /= 2;
    }
    // Whole sheets only: cut paper with maxCopies 7 gives 3 sheets, and at price 40000 the total
    // cap of 100000 lowers that to 2.
    return static_cast<int>(std::min(sheets, design::templatePriceMaxMinor / priceMinor));
}

} // namespace mivo::payments
