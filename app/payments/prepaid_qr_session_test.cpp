/*
 * Checks the JSON forms of the session and the pending checkout, the copying methods and the
 * order's arithmetic, all in memory. Most tests start from one sample session and change a single
 * thing, so that a failure points to that change. Whole-object equality does the comparing, which
 * covers fields a test does not name.
 */
#include "app/payments/prepaid_qr_session.h"

#include <gtest/gtest.h>

namespace mivo::payments {

// GoogleTest finds this by the argument's namespace, so it stays outside the unnamed one. The
// store's test declares the same function and needs this definition linked in.
void PrintTo(const PrepaidQrSession& session, std::ostream* out) {
    *out << design::json::dump(session.toJson());
}

namespace {

using design::Json;
using namespace std::chrono;

const system_clock::time_point kPaidAt{milliseconds(1767225600123)}; // 2026-01-01T00:00:00.123Z

// The values are picked to expose mistakes: a letter outside ASCII for the text conversion, two
// flags that differ so that a swap shows, and a time with a fraction of a second.
PrepaidQrSession sample() {
    return PrepaidQrSession({
        .eventId = QStringLiteral(u"event-ž"),
        .order = {.layoutId = "layout-1",
                  .unitPriceMinor = 2500,
                  .quantity = 2,
                  .cutPaper = true,
                  .printerSupportsCut = false},
        .attemptsTotal = 3,
        .attemptsUsed = 2,
        .paidAt = kPaidAt,
    });
}

TEST(PrepaidQrSessionTest, WritesOneFlatObjectAndReadsItBack) {
    const Json json = sample().toJson();
    // Comparing the text and not the parsed value also pins the order of the keys and the way
    // numbers are written.
    EXPECT_EQ(design::json::dump(json),
              R"({"eventId":"event-ž","layoutId":"layout-1","unitPriceMinor":2500,"quantity":2,)"
              R"("cutPaper":true,"printerSupportsCut":false,"attemptsTotal":3,"attemptsUsed":2,)"
              R"("paidAt":"2026-01-01T00:00:00.123Z"})");
    EXPECT_EQ(PrepaidQrSession::fromJson(json), sample());
    // A time written with an offset is the same instant.
    Json shifted = json;
    // 01:00 at an offset of +01:00 is 00:00 UTC, the sample's own time.
    shifted["paidAt"] = "2026-01-01T01:00:00.123+01:00";
    EXPECT_EQ(PrepaidQrSession::fromJson(shifted), sample());
}

TEST(PrepaidQrSessionTest, ReadsNothingFromAnUnfittingValue) {
    const Json good = sample().toJson();
    // Each case starts from a fresh copy of the good object, so the one changed key is the sole
    // reason for it to be refused.
    auto with = [&](const char* key, Json value) {
        Json changed = good;
        changed[key] = std::move(value);
        return changed;
    };
    auto without = [&](const char* key) {
        Json changed = good;
        changed.erase(key);
        return changed;
    };
    // 2.0 and 2500.0 are whole in value but stored as floating point, which integerAt refuses;
    // likewise 1 is not taken for true.
    const std::pair<const char*, Json> cases[] = {
        {"quantity 0", with("quantity", 0)},
        {"quantity -1", with("quantity", -1)},
        {"quantity 2.0", with("quantity", 2.0)},
        {"price 2500.0", with("unitPriceMinor", 2500.0)},
        {"attempts as text", with("attemptsTotal", "3")},
        {"cutPaper as number", with("cutPaper", 1)},
        {"eventId null", with("eventId", nullptr)},
        {"paidAt unreadable", with("paidAt", "yesterday")},
        {"no paidAt", without("paidAt")},
        {"no layoutId", without("layoutId")},
        {"no printerSupportsCut", without("printerSupportsCut")},
        {"an array", Json::array({good})},
        {"a text", Json("session")},
    };
    for (const auto& [what, value] : cases) {
        EXPECT_EQ(PrepaidQrSession::fromJson(value), std::nullopt) << what;
    }
}

TEST(PrepaidQrSessionTest, UsedUpSessionsReadUnchanged) {
    // The sample has 2 of 3 attempts used, so one more uses it up. The last check goes a step
    // further, to 4 of 3, and that still reads back.
    const PrepaidQrSession used = sample().withAttemptUsed();
    EXPECT_EQ(used.attemptsUsed(), 3);
    EXPECT_EQ(used.attemptsTotal(), 3);
    EXPECT_EQ(PrepaidQrSession::fromJson(used.toJson()), used);
    EXPECT_EQ(PrepaidQrSession::fromJson(used.withAttemptUsed().toJson())->attemptsUsed(), 4);
}

TEST(PrepaidQrSessionTest, PaidNowChangesOnlyTheTime) {
    // The new time must lie between two readings of the same clock, since its exact value cannot
    // be known.
    const auto before = system_clock::now();
    const PrepaidQrSession paid = sample().paidNow();
    EXPECT_GE(paid.paidAt(), before);
    EXPECT_LE(paid.paidAt(), system_clock::now());
    // Putting the old time back must give the sample again, which shows that no other field moved.
    EXPECT_EQ(PrepaidQrSession({.eventId = paid.eventId(),
                                .order = paid.order(),
                                .attemptsTotal = paid.attemptsTotal(),
                                .attemptsUsed = paid.attemptsUsed(),
                                .paidAt = kPaidAt}),
              sample());
}

TEST(GuestQrOrderTest, TotalsAndCopies) {
    const GuestQrOrder cut{
        .layoutId = "l", .unitPriceMinor = 2500, .quantity = 3, .cutPaper = true};
    // 2500 × 3 is 7500: cutting doubles the copies from 3 to 6 but leaves the price alone, which
    // is per sheet.
    EXPECT_EQ(cut.totalMinor(), 7500);
    EXPECT_EQ(cut.printCopies(), 6);
    const GuestQrOrder whole{.layoutId = "l", .unitPriceMinor = 2500, .quantity = 3};
    EXPECT_EQ(whole.printCopies(), 3);
}

TEST(PendingQrCheckoutTest, ReadsWholeOrNothing) {
    const PendingQrCheckout pending{"cs_test_1", sample()};
    const Json json = pending.toJson();
    EXPECT_EQ(json["checkoutId"], "cs_test_1");
    EXPECT_EQ(json["session"], sample().toJson());
    EXPECT_EQ(PendingQrCheckout::fromJson(json), pending);

    Json badSession = json;
    // The fault sits one level down, yet the whole checkout must be refused and not come back with
    // an empty session.
    badSession["session"]["quantity"] = 0;
    Json noId = json;
    noId.erase("checkoutId");
    Json numericId = json;
    numericId["checkoutId"] = 7;
    for (const Json& value : {badSession, noId, numericId, Json::array()}) {
        EXPECT_EQ(PendingQrCheckout::fromJson(value), std::nullopt) << value.dump();
    }
}

} // namespace
} // namespace mivo::payments
