/*
 * Translates checkout states to and from their wire words through one table, and makes request ids
 * from 12 random bytes.
 */
#include "app/payments/stripe_checkout.h"

#include "platform/crypto.h"

#include <array>
#include <utility>

namespace mivo::payments {
namespace {

// Serves both directions, so a new state needs one entry here and a larger array size.
constexpr std::array<std::pair<StripeCheckoutState, const char*>, 4> stateNames{{
    {StripeCheckoutState::open, "open"},
    {StripeCheckoutState::processing, "processing"},
    {StripeCheckoutState::paid, "paid"},
    {StripeCheckoutState::expired, "expired"},
}};

} // namespace

std::optional<StripeCheckoutState> stripeCheckoutStateNamed(std::string_view name) {
    for (const auto& [state, text] : stateNames) {
        // The comparison is exact: "Paid" or an empty name gives no state.
        if (name == text) {
            return state;
        }
    }
    return std::nullopt;
}

const char* stripeCheckoutStateName(StripeCheckoutState state) {
    for (const auto& [member, text] : stateNames) {
        if (member == state) {
            return text;
        }
    }
    // Reached only by a value without a table entry, which is then named like an open checkout.
    return "open";
}

QString newStripeRequestId() {
    // Each hexadecimal digit is one independent uniform half-byte of the secure source.
    return QString::fromStdString(platform::toLowerHex(platform::secureRandomBytes(12)));
}

} // namespace mivo::payments
