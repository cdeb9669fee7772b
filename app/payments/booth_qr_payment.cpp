/*
 * Copies, reads, writes and hashes the booth's QR-payment settings. Reading is tolerant: the price
 * decides whether a stored record counts at all, and the other two fields then fall back one by
 * one.
 */
#include "app/payments/booth_qr_payment.h"

#include "app/design/template_price.h"

#include <QHashFunctions>

namespace mivo::payments {

using design::Json;

// Tests whether a change is present, not its value, so an explicit false for enabled is applied.
// The price is not checked here; passing a valid one is up to the caller.
BoothQrPayment BoothQrPayment::copyWith(const Changes& changes) const {
    Fields next = f_;
    if (changes.enabled) {
        next.enabled = *changes.enabled;
    }
    if (changes.priceMinor) {
        next.priceMinor = *changes.priceMinor;
    }
    if (changes.outageBehavior) {
        next.outageBehavior = *changes.outageBehavior;
    }
    return BoothQrPayment(next);
}

BoothQrPayment BoothQrPayment::fromJson(const Json& value) {
    if (!value.is_object()) {
        return {};
    }
    const Json* price = design::json::present(value, "priceMinor");
    const std::optional<std::int64_t> priceMinor =
        price != nullptr ? design::templatePriceMinorOrNull(*price) : std::nullopt;
    // Without a valid price the other fields are dropped too: even with "enabled" true the result
    // is disabled, 5000 and pause.
    if (!priceMinor) {
        return {};
    }
    const Json* enabled = design::json::present(value, "enabled");
    const Json* outage = design::json::present(value, "outageBehavior");
    // Types are tested before values are read, so "enabled" given as a string counts as false, and
    // any outage value but "free" means pause.
    return BoothQrPayment(Fields{
        .enabled = enabled != nullptr && enabled->is_boolean() && enabled->get<bool>(),
        .priceMinor = *priceMinor,
        .outageBehavior = outage != nullptr && outage->is_string() &&
                                  outage->get_ref<const std::string&>() == "free"
                              ? PaymentOutageBehavior::free
                              : PaymentOutageBehavior::pause,
    });
}

Json BoothQrPayment::toJson() const {
    Json out = Json::object();
    out["enabled"] = f_.enabled;
    out["priceMinor"] = f_.priceMinor;
    out["outageBehavior"] = f_.outageBehavior == PaymentOutageBehavior::free ? "free" : "pause";
    return out;
}

// Covers the same three fields as equality, so equal settings hash alike under one seed.
size_t qHash(const BoothQrPayment& payment, size_t seed) noexcept {
    return qHashMulti(seed, payment.enabled(), payment.priceMinor(),
                      static_cast<int>(payment.outageBehavior()));
}

} // namespace mivo::payments
