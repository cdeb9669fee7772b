#pragma once

#include <QString>
#include <optional>
#include <string_view>

namespace mivo::payments {

// A checkout created by the back end: its id, used by every later call, and the page the guest
// opens (shown as a QR code).
struct StripeCheckout {
    QString sessionId;
    QString url;

    bool operator==(const StripeCheckout&) const = default;
};

enum class StripeCheckoutState {
    open,       // waiting for the guest
    processing, // the guest's payment is under way
    paid,
    expired, // ended without payment, also after a successful cancel
};

// The member of that name ("open", "processing", "paid", "expired"); none for any other text.
std::optional<StripeCheckoutState> stripeCheckoutStateNamed(std::string_view name);
const char* stripeCheckoutStateName(StripeCheckoutState state);

// 24 lowercase hexadecimal digits from the secure random source. One id belongs to one payment
// panel and goes with every create it makes, its retries included, so that the back end can
// tell a repeated create from a new one.
QString newStripeRequestId();

} // namespace mivo::payments
