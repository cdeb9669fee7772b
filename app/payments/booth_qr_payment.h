#pragma once

#include "app/design/json.h"

#include <QtGlobal>
#include <cstdint>
#include <optional>

namespace mivo::payments {

// What the booth does while online payment is unavailable.
enum class PaymentOutageBehavior {
    pause, // a technical pause
    free,  // free photos
};

// The booth-wide QR-payment settings. An immutable value with equality over all fields.
class BoothQrPayment {
  public:
    struct Fields {
        // Events in mode booth are paid.
        bool enabled = false;
        // Always a valid price.
        std::int64_t priceMinor = 5000;
        PaymentOutageBehavior outageBehavior = PaymentOutageBehavior::pause;

        bool operator==(const Fields&) const = default;
    };
    struct Changes {
        std::optional<bool> enabled{};
        std::optional<std::int64_t> priceMinor{};
        std::optional<PaymentOutageBehavior> outageBehavior{};
    };

    BoothQrPayment() = default;
    explicit BoothQrPayment(Fields fields) : f_(fields) {}

    bool enabled() const { return f_.enabled; }
    std::int64_t priceMinor() const { return f_.priceMinor; }
    PaymentOutageBehavior outageBehavior() const { return f_.outageBehavior; }

    BoothQrPayment copyWith(const Changes& changes) const;

    // Anything but an object with a valid "priceMinor" gives the default record. Never fails.
    static BoothQrPayment fromJson(const design::Json& value);
    // "enabled", "priceMinor", "outageBehavior", in this order.
    design::Json toJson() const;

    bool operator==(const BoothQrPayment&) const = default;

  private:
    Fields f_;
};

size_t qHash(const BoothQrPayment& payment, size_t seed = 0) noexcept;

} // namespace mivo::payments
