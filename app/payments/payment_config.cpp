/*
 * Reads, checks, prices and writes the card-terminal settings. A stored line passes through
 * fromJson(), which fills in missing optional keys and ends with validate(), so a config it
 * returns satisfies every rule there. priceForOrder() relies on those limits for its arithmetic,
 * while a config built by hand or by copyWith() has to be validated separately. Refusals raised
 * here are design::FormatError.
 */
#include "app/payments/payment_config.h"

#include "app/design/errors.h"
#include "app/payments/strict_json.h"

namespace mivo::payments {

namespace {

// Upper bound, itself allowed, for each price and for the largest uncut order.
constexpr std::int64_t kMdbPriceLimitMinor = 6553500;
constexpr char kWhat[] = "Payment settings";

// Empty text is blank too, since the search then finds nothing.
bool blank(const std::string& text) {
    return text.find_first_not_of(" \t\r\n\v\f") == std::string::npos;
}

} // namespace

PaymentConfig PaymentConfig::fromJson(const nlohmann::ordered_json& object) {
    if (!object.is_object()) {
        throw design::FormatError("Payment settings must be a JSON object.");
    }
    PaymentConfig config;
    config.coreSettingsVerified =
        strict::optionalBool(object, "coreSettingsVerified", kWhat).value_or(false);
    const bool enabled = strict::requiredBool(object, "enabled", kWhat);
    // Older lines that chose the online method leave the terminal off.
    const auto method = object.find("method");
    // A method that is missing or not text is ignored rather than refused.
    const bool online =
        method != object.end() && method->is_string() && method->get<std::string>() == "stripe";
    config.enabled = enabled && !online;
    config.port = strict::requiredText(object, "port", kWhat);
    config.priceMinor = strict::requiredInteger(object, "priceMinor", kWhat);
    config.productId = strict::requiredInteger(object, "productId", kWhat);
    config.extraPrintPriceMinor =
        strict::optionalInteger(object, "extraPrintPriceMinor", kWhat).value_or(1000);
    config.digitalPriceMinor =
        strict::optionalInteger(object, "digitalPriceMinor", kWhat).value_or(4000);
    config.maxPrintCopies = strict::optionalInteger(object, "maxPrintCopies", kWhat).value_or(6);
    config.simulation = strict::requiredBool(object, "simulation", kWhat);
    // Set explicitly because the struct's own default is wafer; a line without the key must still
    // read as qibixx.
    config.adapter = PaymentAdapter::qibixx;
    if (const auto adapter = strict::optionalText(object, "adapter", kWhat)) {
        const auto member = paymentAdapterNamed(*adapter);
        if (!member) {
            throw design::FormatError("Unknown payment adapter \"" + *adapter + "\".");
        }
        config.adapter = *member;
    }
    // Runs last, because the port rule depends on enabled after the online method has been taken
    // into account.
    config.validate();
    return config;
}

// The ordered object keeps keys in the order assigned here, so reordering these lines changes the
// stored text. An old online line is written back with enabled false and no method, and therefore
// stays off when read again.
nlohmann::ordered_json PaymentConfig::toJson() const {
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    object["enabled"] = enabled;
    object["port"] = port;
    object["priceMinor"] = priceMinor;
    object["productId"] = productId;
    object["extraPrintPriceMinor"] = extraPrintPriceMinor;
    object["digitalPriceMinor"] = digitalPriceMinor;
    object["maxPrintCopies"] = maxPrintCopies;
    object["simulation"] = simulation;
    object["adapter"] = std::string(memberName(adapter));
    object["coreSettingsVerified"] = coreSettingsVerified;
    return object;
}

void PaymentConfig::validate() const {
    if (priceMinor < 1 || priceMinor > kMdbPriceLimitMinor) {
        throw design::FormatError("Payment price must be positive and within the MDB limit.");
    }
    // Each factor is bounded before the product is formed, so the sum cannot overflow.
    const bool quantitiesValid =
        digitalPriceMinor >= 1 && digitalPriceMinor <= kMdbPriceLimitMinor &&
        extraPrintPriceMinor >= 0 && extraPrintPriceMinor <= kMdbPriceLimitMinor &&
        maxPrintCopies >= 2 && maxPrintCopies <= 100;
    // The first copy costs priceMinor and each further one the extra price: the defaults give 5000
    // + 1000 * 5 = 10000. The || skips the sum when a factor is out of range.
    if (!quantitiesValid ||
        priceMinor + extraPrintPriceMinor * (maxPrintCopies - 1) > kMdbPriceLimitMinor) {
        throw design::FormatError("Invalid print pricing or quantity limit.");
    }
    if (productId < 1 || productId > 65534) {
        throw design::FormatError("Product ID must be between 1 and 65534.");
    }
    // A terminal that is off or simulated needs no port, so an empty one is accepted then.
    if (enabled && !simulation && blank(port)) {
        throw design::FormatError("Choose the payment terminal serial port.");
    }
}

std::int64_t PaymentConfig::priceForOrder(const PaymentOrder& order) const {
    // Cut paper yields two prints per sheet, so the smallest cut order is 2 copies and odd counts
    // are refused.
    const int step = order.cutPaper ? 2 : 1;
    const bool valid =
        order.copies >= 0 && order.copies <= maxPrintCopies &&
        (order.copies == 0 || (order.copies >= step && (!order.cutPaper || order.copies % 2 == 0)));
    if (!valid) {
        throw design::FormatError("Invalid purchased print quantity.");
    }
    if (order.copies == 0) {
        return digitalPriceMinor;
    }
    // The base price covers the first step copies. With the defaults, 3 uncut copies cost 5000 + 2
    // * 1000 = 7000, and so do 4 cut ones, because the first two come with the base price.
    return priceMinor + (order.copies - step) * extraPrintPriceMinor;
}

// The port is always replaced, even by an empty one, while an absent switch keeps its present
// value; an explicit false therefore differs from nullopt. Nothing is validated here.
PaymentConfig PaymentConfig::copyWith(std::string newPort, std::optional<bool> newEnabled,
                                      std::optional<bool> newSimulation,
                                      std::optional<PaymentAdapter> newAdapter,
                                      std::optional<bool> newCoreSettingsVerified) const {
    PaymentConfig copy = *this;
    copy.port = std::move(newPort);
    copy.enabled = newEnabled.value_or(enabled);
    copy.simulation = newSimulation.value_or(simulation);
    copy.adapter = newAdapter.value_or(adapter);
    copy.coreSettingsVerified = newCoreSettingsVerified.value_or(coreSettingsVerified);
    return copy;
}

} // namespace mivo::payments
