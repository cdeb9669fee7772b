#pragma once

#include "app/design/json.h"

#include <QString>
#include <chrono>
#include <cstdint>
#include <optional>

namespace mivo::payments {

// What a guest bought with a prepayment. The total is unitPriceMinor × quantity.
struct GuestQrOrder {
    QString layoutId;
    // The layout's guest price of one unit; 0 when there is none.
    std::int64_t unitPriceMinor = 0;
    // Print sheets bought, 1 or more. A cut sheet gives two prints.
    int quantity = 1;
    bool cutPaper = false;
    // The printer said it can cut when the order was made.
    bool printerSupportsCut = false;

    std::int64_t totalMinor() const { return unitPriceMinor * quantity; }
    // Copies to print: two per sheet when the sheet is cut.
    int printCopies() const { return cutPaper ? quantity * 2 : quantity; }

    bool operator==(const GuestQrOrder&) const = default;
};

// A paid prepayment: the event it was paid for, the order, and the photo sessions it covers.
class PrepaidQrSession {
  public:
    using Clock = std::chrono::system_clock;

    struct Fields {
        QString eventId{};
        GuestQrOrder order{};
        int attemptsTotal = 0;
        int attemptsUsed = 0;
        Clock::time_point paidAt{};

        bool operator==(const Fields&) const = default;
    };

    explicit PrepaidQrSession(Fields fields) : f_(std::move(fields)) {}

    const QString& eventId() const { return f_.eventId; }
    const GuestQrOrder& order() const { return f_.order; }
    int attemptsTotal() const { return f_.attemptsTotal; }
    int attemptsUsed() const { return f_.attemptsUsed; }
    Clock::time_point paidAt() const { return f_.paidAt; }

    // A copy paid at the current time.
    PrepaidQrSession paidNow() const;
    // A copy with one more attempt used.
    PrepaidQrSession withAttemptUsed() const;

    // None unless the value is an object with every key of the stored form, of its kind, a
    // quantity above 0 and a readable "paidAt". Used-up attempts are read unchanged.
    static std::optional<PrepaidQrSession> fromJson(const design::Json& value);
    // One flat object: "eventId", the order's "layoutId", "unitPriceMinor", "quantity",
    // "cutPaper", "printerSupportsCut", then "attemptsTotal", "attemptsUsed" and "paidAt" (UTC
    // ISO-8601 text), in this order.
    design::Json toJson() const;

    bool operator==(const PrepaidQrSession&) const = default;

  private:
    Fields f_;
};

// A checkout created for a prepayment and not yet known to be paid: the checkout's id and the
// session that the payment will become.
struct PendingQrCheckout {
    QString checkoutId;
    PrepaidQrSession session;

    // None unless "checkoutId" is text and "session" reads as a session.
    static std::optional<PendingQrCheckout> fromJson(const design::Json& value);
    // {"checkoutId": ..., "session": ...}
    design::Json toJson() const;

    bool operator==(const PendingQrCheckout&) const = default;
};

} // namespace mivo::payments
