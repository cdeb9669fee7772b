/*
 * Converts prepaid sessions and pending checkouts to and from JSON, and makes changed copies of a
 * session. Reading goes through small typed lookups that give the same empty result for a missing
 * key and for a value of the wrong kind, so fromJson gathers the fields first and then refuses the
 * record as a whole. A pending checkout nests the session's own form and leaves the checks inside
 * it to the session. The two directions share their key names only as literals, so a key renamed
 * in toJson must be renamed in fromJson too.
 */
#include "app/payments/prepaid_qr_session.h"

#include "platform/timestamp.h"

#include <limits>
#include <string_view>

namespace mivo::payments {
namespace {

using design::Json;

// The result points into the object passed in, so it holds only while that object lives unchanged.
// A key that is present with a JSON null gives a non-null pointer; the callers' kind checks turn
// it away.
const Json* member(const Json& object, std::string_view key) {
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

std::optional<QString> textAt(const Json& object, std::string_view key) {
    const Json* value = member(object, key);
    if (value == nullptr || !value->is_string()) {
        return std::nullopt;
    }
    return design::json::toQString(*value);
}

// An integer as written: a number with a fraction, even ".0", is none.
std::optional<std::int64_t> integerAt(const Json& object, std::string_view key) {
    const Json* value = member(object, key);
    if (value == nullptr || !value->is_number_integer()) {
        return std::nullopt;
    }
    // A non-negative number read from text is held as unsigned 64-bit, which reaches beyond the
    // signed range, so it takes another path than a negative one.
    return value->is_number_unsigned() ? design::json::truncateToInteger(*value)
                                       : value->get<std::int64_t>();
}

std::optional<int> intAt(const Json& object, std::string_view key) {
    // Reading through 64 bits lets the range check see the whole number: with a 32-bit int,
    // 2147483648 gives none instead of wrapping to a negative value.
    const std::optional<std::int64_t> value = integerAt(object, key);
    if (!value || *value < std::numeric_limits<int>::min() ||
        *value > std::numeric_limits<int>::max()) {
        return std::nullopt;
    }
    return static_cast<int>(*value);
}

std::optional<bool> boolAt(const Json& object, std::string_view key) {
    const Json* value = member(object, key);
    if (value == nullptr || !value->is_boolean()) {
        return std::nullopt;
    }
    return value->get<bool>();
}

} // namespace

PrepaidQrSession PrepaidQrSession::paidNow() const {
    Fields next = f_;
    next.paidAt = Clock::now();
    return PrepaidQrSession(std::move(next));
}

PrepaidQrSession PrepaidQrSession::withAttemptUsed() const {
    Fields next = f_;
    // There is no comparison with attemptsTotal: 3 of 3 used becomes 4 of 3, so a caller that
    // keeps the limit checks it beforehand.
    ++next.attemptsUsed;
    return PrepaidQrSession(std::move(next));
}

std::optional<PrepaidQrSession> PrepaidQrSession::fromJson(const Json& value) {
    if (!value.is_object()) {
        return std::nullopt;
    }
    const auto eventId = textAt(value, "eventId");
    const auto layoutId = textAt(value, "layoutId");
    const auto unitPrice = integerAt(value, "unitPriceMinor");
    const auto quantity = intAt(value, "quantity");
    const auto cutPaper = boolAt(value, "cutPaper");
    const auto printerSupportsCut = boolAt(value, "printerSupportsCut");
    const auto attemptsTotal = intAt(value, "attemptsTotal");
    const auto attemptsUsed = intAt(value, "attemptsUsed");
    const auto paidAtText = textAt(value, "paidAt");
    // The test for an empty quantity must stay before the one that dereferences it. A price of 0
    // passes, since it stands for a layout without a guest price.
    if (!eventId || !layoutId || !unitPrice || !quantity || *quantity <= 0 || !cutPaper ||
        !printerSupportsCut || !attemptsTotal || !attemptsUsed || !paidAtText) {
        return std::nullopt;
    }
    const auto paidAt = platform::parseIsoTimestamp(paidAtText->toStdString());
    if (!paidAt) {
        return std::nullopt;
    }
    // The cast brings the parsed time to the clock's own tick, whatever resolution the parser
    // returns.
    return PrepaidQrSession({
        .eventId = *eventId,
        .order = {.layoutId = *layoutId,
                  .unitPriceMinor = *unitPrice,
                  .quantity = *quantity,
                  .cutPaper = *cutPaper,
                  .printerSupportsCut = *printerSupportsCut},
        .attemptsTotal = *attemptsTotal,
        .attemptsUsed = *attemptsUsed,
        .paidAt = std::chrono::time_point_cast<Clock::duration>(*paidAt),
    });
}

Json PrepaidQrSession::toJson() const {
    Json out = Json::object();
    out["eventId"] = design::json::text(f_.eventId);
    out["layoutId"] = design::json::text(f_.order.layoutId);
    out["unitPriceMinor"] = f_.order.unitPriceMinor;
    out["quantity"] = f_.order.quantity;
    out["cutPaper"] = f_.order.cutPaper;
    out["printerSupportsCut"] = f_.order.printerSupportsCut;
    out["attemptsTotal"] = f_.attemptsTotal;
    out["attemptsUsed"] = f_.attemptsUsed;
    out["paidAt"] = platform::isoTimestampUtc(f_.paidAt);
    return out;
}

std::optional<PendingQrCheckout> PendingQrCheckout::fromJson(const Json& value) {
    if (!value.is_object()) {
        return std::nullopt;
    }
    const auto checkoutId = textAt(value, "checkoutId");
    // Presence is enough to check here, because PrepaidQrSession::fromJson itself refuses anything
    // but an object.
    const Json* session = member(value, "session");
    if (!checkoutId || session == nullptr) {
        return std::nullopt;
    }
    auto read = PrepaidQrSession::fromJson(*session);
    if (!read) {
        return std::nullopt;
    }
    return PendingQrCheckout{*checkoutId, std::move(*read)};
}

Json PendingQrCheckout::toJson() const {
    Json out = Json::object();
    out["checkoutId"] = design::json::text(checkoutId);
    out["session"] = session.toJson();
    return out;
}

} // namespace mivo::payments
