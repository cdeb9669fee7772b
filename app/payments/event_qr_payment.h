#pragma once

#include "app/design/json.h"
#include "app/payments/booth_qr_payment.h"

#include <QString>
#include <QtGlobal>
#include <cstdint>
#include <optional>

namespace mivo::design {
class NamedPrintLayout;
}

namespace mivo::payments {

// Every stored form uses the member's name, never its position.
enum class EventPaymentMode {
    booth, // the event follows the booth's own QR-payment setting
    paid,
    free,
};

enum class EventPaymentTiming {
    afterPhoto,  // the guest pays at the result
    beforePhoto, // prepayment before the session starts
};

enum class EventPaymentMethod {
    qr,       // online checkout shown as a QR code
    terminal, // the card terminal
};

// An event's payment settings. An immutable value with equality over all fields.
class EventQrPayment {
  public:
    struct Fields {
        EventPaymentMode mode = EventPaymentMode::booth;
        // "stripe", "gopay" or empty; kept and written back unchanged.
        QString provider{};
        // A valid price when present.
        std::optional<std::int64_t> priceMinor{};
        EventPaymentTiming timing = EventPaymentTiming::afterPhoto;
        // Photo sessions that one prepayment covers, 1 to 5.
        int attempts = 3;
        EventPaymentMethod method = EventPaymentMethod::qr;

        bool operator==(const Fields&) const = default;
    };
    // Omitted fields stay as they were. The price is doubly optional so that a change can clear
    // it: absent keeps the price, a given none removes it. The provider cannot be changed.
    struct Changes {
        std::optional<EventPaymentMode> mode{};
        std::optional<std::optional<std::int64_t>> priceMinor{};
        std::optional<EventPaymentTiming> timing{};
        std::optional<int> attempts{};
        std::optional<EventPaymentMethod> method{};
    };

    EventQrPayment() = default;
    explicit EventQrPayment(Fields fields) : f_(std::move(fields)) {}

    EventPaymentMode mode() const { return f_.mode; }
    const QString& provider() const { return f_.provider; }
    const std::optional<std::int64_t>& priceMinor() const { return f_.priceMinor; }
    EventPaymentTiming timing() const { return f_.timing; }
    int attempts() const { return f_.attempts; }
    EventPaymentMethod method() const { return f_.method; }

    EventQrPayment copyWith(const Changes& changes) const;

    // The guest price of one order unit of the layout (nullptr when none is chosen), or none when
    // the guest does not pay: the layout's own price, else the event's, else the booth's. Callers
    // without booth settings pass the default record.
    std::optional<std::int64_t> priceForLayout(const BoothQrPayment& booth,
                                               const design::NamedPrintLayout* layout) const;

    // Never fails: anything unreadable falls back to the default record or the field's default.
    static EventQrPayment fromJson(const design::Json& value);
    // "mode", "enabled", "provider", "priceMinor" (only with a price), "timing", "attempts",
    // "method", in this order.
    design::Json toJson() const;

    bool operator==(const EventQrPayment&) const = default;

  private:
    Fields f_;
};

size_t qHash(const EventQrPayment& payment, size_t seed = 0) noexcept;

} // namespace mivo::payments
