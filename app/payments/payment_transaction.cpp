/*
 * Converts payment journal records to and from JSON and derives the record of a payment's next
 * stage from the one before it. Reading takes the fields one at a time, throws at the first that
 * does not fit, and checks the value ranges last, so a caller gets either a whole record or an
 * exception. Writing leaves out optional fields that hold nothing, and reading turns a missing key
 * back into an empty optional, which lets a record survive the round trip unchanged.
 */
#include "app/payments/payment_transaction.h"

#include "app/design/errors.h"
#include "app/payments/strict_json.h"
#include "platform/timestamp.h"

namespace mivo::payments {

namespace {

constexpr char kTransactionWhat[] = "Payment journal record";

} // namespace

PaymentTransaction PaymentTransaction::fromJson(const nlohmann::ordered_json& object) {
    if (!object.is_object()) {
        throw design::FormatError("Payment journal record must be a JSON object.");
    }
    PaymentTransaction record;
    record.id = strict::requiredText(object, "id", kTransactionWhat);
    record.priceMinor = strict::requiredInteger(object, "priceMinor", kTransactionWhat);
    record.productId = strict::requiredInteger(object, "productId", kTransactionWhat);
    const std::string stage = strict::requiredText(object, "stage", kTransactionWhat);
    // Looked up in the table that toJson takes its names from. An unknown name throws, since
    // record.stage would otherwise keep its default, requesting.
    const auto member = journalStageNamed(stage);
    if (!member) {
        throw design::FormatError("Unknown payment journal stage \"" + stage + "\".");
    }
    record.stage = *member;
    const std::string updatedAt = strict::requiredText(object, "updatedAt", kTransactionWhat);
    const auto time = platform::parseIsoTimestamp(updatedAt);
    if (!time) {
        throw design::FormatError("Invalid payment journal time \"" + updatedAt + "\".");
    }
    record.updatedAt = *time;
    record.simulation = strict::requiredBool(object, "simulation", kTransactionWhat);
    record.printCopies = strict::optionalInteger(object, "printCopies", kTransactionWhat);
    record.cutPaper = strict::optionalBool(object, "cutPaper", kTransactionWhat).value_or(false);
    record.deliveryId = strict::optionalText(object, "deliveryId", kTransactionWhat);
    record.reason = strict::optionalText(object, "reason", kTransactionWhat);
    // A key can be present and still hold an unusable value, such as an empty id. Product ids run
    // from 1 to 65534 inclusive, so 65535 is refused.
    if (record.id.empty() || record.priceMinor < 1 || record.productId < 1 ||
        record.productId > 65534) {
        throw design::FormatError("Invalid payment journal record.");
    }
    return record;
}

nlohmann::ordered_json PaymentTransaction::toJson() const {
    // An ordered object keeps its keys as inserted, so the order of these assignments is the key
    // order of the journal line.
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    object["id"] = id;
    object["priceMinor"] = priceMinor;
    object["productId"] = productId;
    object["stage"] = std::string(memberName(stage));
    object["updatedAt"] = platform::isoTimestampUtc(updatedAt);
    object["simulation"] = simulation;
    if (printCopies) {
        object["printCopies"] = *printCopies;
    }
    object["cutPaper"] = cutPaper;
    if (deliveryId) {
        object["deliveryId"] = *deliveryId;
    }
    if (reason) {
        object["reason"] = *reason;
    }
    return object;
}

PaymentTransaction PaymentTransaction::next(PaymentJournalStage nextStage,
                                            std::optional<std::string> nextDeliveryId,
                                            std::optional<std::string> nextReason,
                                            TimePoint now) const {
    PaymentTransaction record = *this;
    record.stage = nextStage;
    record.updatedAt = now;
    // An absent argument keeps the earlier value, so next can replace a delivery id or reason but
    // cannot clear one.
    if (nextDeliveryId) {
        record.deliveryId = std::move(nextDeliveryId);
    }
    if (nextReason) {
        record.reason = std::move(nextReason);
    }
    return record;
}

} // namespace mivo::payments
