#pragma once

#include "app/payments/payment_types.h"

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace mivo::payments {

// What the guest bought: copies 0 is a digital-only order; cut sheets come in pairs of halves.
struct PaymentOrder {
    int copies = 0;
    bool cutPaper = false;
};

// The card-terminal settings, one line of settings.jsonl. Money in minor units (haléře).
struct PaymentConfig {
    bool enabled = false;
    std::string port;
    std::int64_t priceMinor = 5000;
    std::int64_t productId = 1;
    std::int64_t extraPrintPriceMinor = 1000;
    std::int64_t digitalPriceMinor = 4000;
    std::int64_t maxPrintCopies = 6;
    bool simulation = false;
    // A booth without any settings starts with the Waferstar adapter; a stored line without the
    // key reads as Qibixx (see fromJson).
    PaymentAdapter adapter = PaymentAdapter::wafer;
    bool coreSettingsVerified = false;

    // The settings of a booth that has none stored.
    static PaymentConfig defaults() { return {}; }

    // Reads a settings line and validates it; throws FormatError.
    static PaymentConfig fromJson(const nlohmann::ordered_json& object);
    nlohmann::ordered_json toJson() const;

    // Throws FormatError naming the first broken rule.
    void validate() const;
    // The price of an order; throws FormatError("Invalid purchased print quantity.").
    std::int64_t priceForOrder(const PaymentOrder& order) const;

    // The admin console's edit: a new port and, where given, the switches; prices, quantities and
    // the product id always stay.
    PaymentConfig copyWith(std::string newPort, std::optional<bool> newEnabled = std::nullopt,
                           std::optional<bool> newSimulation = std::nullopt,
                           std::optional<PaymentAdapter> newAdapter = std::nullopt,
                           std::optional<bool> newCoreSettingsVerified = std::nullopt) const;

    bool operator==(const PaymentConfig&) const = default;
};

} // namespace mivo::payments
