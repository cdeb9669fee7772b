/*
 * Checks a price in minor units against the inclusive limits that template design uses.
 */
#include "app/payments/qr_price.h"

#include "app/design/template_price.h"

namespace mivo::payments {

bool isValidStripePriceMinor(std::int64_t priceMinor) {
    return priceMinor >= design::templatePriceMinMinor &&
           priceMinor <= design::templatePriceMaxMinor;
}

} // namespace mivo::payments
