#pragma once

#include "app/payments/payment_types.h"

#include <chrono>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace mivo::payments {

// One record of the payment journal. Each stage change is a new record with the same id.
struct PaymentTransaction {
    using TimePoint = std::chrono::system_clock::time_point;

    std::string id;
    std::int64_t priceMinor = 0;
    std::int64_t productId = 0;
    PaymentJournalStage stage = PaymentJournalStage::requesting;
    TimePoint updatedAt;
    bool simulation = false;
    std::optional<std::int64_t> printCopies;
    bool cutPaper = false;
    std::optional<std::string> deliveryId;
    std::optional<std::string> reason;

    // Reads a journal line; throws FormatError.
    static PaymentTransaction fromJson(const nlohmann::ordered_json& object);
    nlohmann::ordered_json toJson() const;

    // The record of the next stage, made now: delivery id and reason replaced only where given.
    PaymentTransaction next(PaymentJournalStage nextStage,
                            std::optional<std::string> nextDeliveryId = std::nullopt,
                            std::optional<std::string> nextReason = std::nullopt,
                            TimePoint now = std::chrono::system_clock::now()) const;

    bool isClosed() const { return payments::isClosed(stage); }

    bool operator==(const PaymentTransaction&) const = default;
};

} // namespace mivo::payments
