/*
 * Checks how event and booth payment settings are read from JSON, written back and copied, and
 * where the valid price range ends. The read tests compare whole records, so a row also shows
 * which fields fell back to their defaults. The write tests compare the dumped text exactly, key
 * order included, and read it back to the same record. A default-constructed record is the
 * expected result for settings that are refused.
 */
#include "app/payments/booth_qr_payment.h"
#include "app/payments/event_qr_payment.h"
#include "app/payments/qr_price.h"

#include <QSet>
#include <gtest/gtest.h>

namespace mivo::payments {

// Failure messages show the records as their JSON.
void PrintTo(const EventQrPayment& p, std::ostream* out) {
    *out << design::json::dump(p.toJson());
}
// Both overloads sit in the types' own namespace, because GoogleTest finds PrintTo through the
// argument's type and would not see one in the unnamed namespace below.
void PrintTo(const BoothQrPayment& p, std::ostream* out) {
    *out << design::json::dump(p.toJson());
}

namespace {

using design::Json;
using Mode = EventPaymentMode;
using Timing = EventPaymentTiming;
using Method = EventPaymentMethod;

// Lets a row name just the fields that differ from the defaults: mode booth, no provider, no
// price, timing after, three attempts, method qr.
EventQrPayment event(EventQrPayment::Fields fields) {
    return EventQrPayment(std::move(fields));
}

struct EventReadCase {
    const char* json;
    EventQrPayment expected;
};

TEST(EventQrPaymentTest, ReadsStoredSettings) {
    // Names match by exact case, so "GoPay" and "Before" leave the defaults. Attempts are pulled
    // into 1 to 5 (9 becomes 5, -4 becomes 1), while 2.5 and "4" fall back to 3. A price of 2500.0
    // counts as whole, but 2500.5 or a quoted price costs the record its mode too. A null price is
    // like a missing one and keeps the mode.
    const EventReadCase cases[] = {
        // A price outside the range discards the whole record, not only the price.
        {R"({"mode":"paid","priceMinor":1499})", EventQrPayment()},
        {R"({"mode":"paid","priceMinor":100001,"timing":"before"})", EventQrPayment()},
        {R"({"priceMinor":2500.0,"mode":"paid"})", event({.mode = Mode::paid, .priceMinor = 2500})},
        {R"({"priceMinor":2500.5,"mode":"paid"})", EventQrPayment()},
        {R"({"priceMinor":"2500","mode":"paid"})", EventQrPayment()},
        {R"({"priceMinor":null,"mode":"paid"})", event({.mode = Mode::paid})},
        // Without a named mode the older "enabled" flag decides, and a disabled one drops the
        // price.
        {R"({"enabled":true})", event({.mode = Mode::paid})},
        {R"({"enabled":true,"priceMinor":3000})", event({.mode = Mode::paid, .priceMinor = 3000})},
        {R"({"enabled":false,"priceMinor":3000})", EventQrPayment()},
        {R"({"mode":"Paid","enabled":false,"priceMinor":3000})", EventQrPayment()},
        {R"({"mode":"paid","enabled":false,"priceMinor":3000})",
         event({.mode = Mode::paid, .priceMinor = 3000})},
        {R"({"mode":"free","priceMinor":1500})", event({.mode = Mode::free, .priceMinor = 1500})},
        {R"({"attempts":0})", event({.attempts = 1})},
        {R"({"attempts":9})", event({.attempts = 5})},
        {R"({"attempts":-4})", event({.attempts = 1})},
        {R"({"attempts":2.0})", event({.attempts = 2})},
        {R"({"attempts":2.5})", EventQrPayment()},
        {R"({"attempts":"4"})", EventQrPayment()},
        {R"({"provider":"gopay"})", event({.provider = "gopay"})},
        {R"({"provider":"stripe"})", event({.provider = "stripe"})},
        {R"({"provider":"GoPay"})", EventQrPayment()},
        {R"({"timing":"before","method":"terminal"})",
         event({.timing = Timing::beforePhoto, .method = Method::terminal})},
        {R"({"timing":"Before","method":"Terminal"})", EventQrPayment()},
        {R"([{"mode":"paid"}])", EventQrPayment()},
        {R"("paid")", EventQrPayment()},
        {"null", EventQrPayment()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EventQrPayment::fromJson(Json::parse(c.json)), c.expected) << c.json;
    }
}

TEST(EventQrPaymentTest, WritesKeysInOrderAndReadsItsOwnForm) {
    // priceMinor is left out of the text when there is none. enabled follows the mode: true for
    // paid, false for booth and free.
    const EventReadCase cases[] = {
        {R"({"mode":"booth","enabled":false,"provider":"","timing":"after","attempts":3,"method":"qr"})",
         EventQrPayment()},
        {R"({"mode":"paid","enabled":true,"provider":"gopay","priceMinor":4500,"timing":"before","attempts":1,"method":"terminal"})",
         event({.mode = Mode::paid,
                .provider = "gopay",
                .priceMinor = 4500,
                .timing = Timing::beforePhoto,
                .attempts = 1,
                .method = Method::terminal})},
        {R"({"mode":"free","enabled":false,"provider":"","priceMinor":1500,"timing":"after","attempts":5,"method":"qr"})",
         event({.mode = Mode::free, .priceMinor = 1500, .attempts = 5})},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(design::json::dump(c.expected.toJson()), c.json);
        // The free row is written with enabled false and still keeps its price on reading, because
        // a named mode outweighs the flag.
        EXPECT_EQ(EventQrPayment::fromJson(c.expected.toJson()), c.expected) << c.json;
    }
}

TEST(EventQrPaymentTest, CopyKeepsOmittedFieldsAndCanClearThePrice) {
    const EventQrPayment paid =
        event({.mode = Mode::paid, .provider = "stripe", .priceMinor = 2000, .attempts = 4});
    EXPECT_EQ(paid.copyWith({}), paid);
    // An explicitly empty optional clears the price, whereas leaving priceMinor out keeps it.
    const EventQrPayment cleared = paid.copyWith({.priceMinor = std::optional<std::int64_t>()});
    EXPECT_FALSE(cleared.priceMinor());
    EXPECT_EQ(cleared.provider(), "stripe");
    EXPECT_EQ(cleared.attempts(), 4);
    const EventQrPayment changed = paid.copyWith({.mode = Mode::free,
                                                  .priceMinor = std::optional<std::int64_t>(3000),
                                                  .timing = Timing::beforePhoto,
                                                  .method = Method::terminal});
    EXPECT_EQ(changed, event({.mode = Mode::free,
                              .provider = "stripe",
                              .priceMinor = 3000,
                              .timing = Timing::beforePhoto,
                              .attempts = 4,
                              .method = Method::terminal}));
    EXPECT_NE(changed, paid);
    // QSet needs equality and qHash to agree: the unchanged copy folds into paid and cleared stays
    // apart, which leaves two.
    const QSet<EventQrPayment> set{paid, paid.copyWith({}), cleared};
    EXPECT_EQ(set.size(), 2);
}

struct BoothReadCase {
    const char* json;
    BoothQrPayment expected;
};

TEST(BoothQrPaymentTest, ReadsStoredSettings) {
    using Outage = PaymentOutageBehavior;
    // Unlike an event record, a booth record without a price falls back as a whole, so enabled is
    // lost too. enabled must be a JSON boolean: 1 and "true" read as off while the valid price is
    // kept. "FREE" in capitals is not recognized and leaves the default, pause.
    const BoothReadCase cases[] = {
        {R"({"enabled":true})", BoothQrPayment()},
        {R"({"enabled":true,"priceMinor":1499,"outageBehavior":"free"})", BoothQrPayment()},
        {R"({"enabled":true,"priceMinor":2500.0,"outageBehavior":"free"})",
         BoothQrPayment({.enabled = true, .priceMinor = 2500, .outageBehavior = Outage::free})},
        {R"({"enabled":1,"priceMinor":100000,"outageBehavior":"FREE"})",
         BoothQrPayment({.priceMinor = 100000})},
        {R"({"enabled":"true","priceMinor":1500})", BoothQrPayment({.priceMinor = 1500})},
        {"[]", BoothQrPayment()},
        {"7", BoothQrPayment()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(BoothQrPayment::fromJson(Json::parse(c.json)), c.expected) << c.json;
    }
}

TEST(BoothQrPaymentTest, WritesKeysInOrderAndCopies) {
    const BoothQrPayment payment;
    EXPECT_EQ(design::json::dump(payment.toJson()),
              R"({"enabled":false,"priceMinor":5000,"outageBehavior":"pause"})");
    // priceMinor is not given here, so the copy keeps the default 5000.
    const BoothQrPayment changed =
        payment.copyWith({.enabled = true, .outageBehavior = PaymentOutageBehavior::free});
    EXPECT_EQ(design::json::dump(changed.toJson()),
              R"({"enabled":true,"priceMinor":5000,"outageBehavior":"free"})");
    EXPECT_EQ(BoothQrPayment::fromJson(changed.toJson()), changed);
    EXPECT_EQ(payment.copyWith({.priceMinor = 9900}).priceMinor(), 9900);
    // The two records differ in enabled and outageBehavior, so a hash that ignored both would fail
    // here.
    EXPECT_NE(qHash(changed), qHash(payment));
}

// The accepted range is 1500 to 100000 with both ends in it. The read tests above lean on the same
// edges: 1499 and 100001 discard an event record, and 100000 is kept for the booth.
TEST(QrPriceTest, BoundsAreInclusive) {
    EXPECT_TRUE(isValidStripePriceMinor(1500));
    EXPECT_TRUE(isValidStripePriceMinor(100000));
    EXPECT_FALSE(isValidStripePriceMinor(1499));
    EXPECT_FALSE(isValidStripePriceMinor(100001));
}

} // namespace
} // namespace mivo::payments
