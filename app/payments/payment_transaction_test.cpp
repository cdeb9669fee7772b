/*
 * Checks the journal record's exact JSON text, what a follow-up record inherits, and which input
 * is refused. The tests that build records start from one fixed sample and derive later stages
 * with next, while the reading tests parse literal JSON lines. Expected texts are compared
 * character by character, so a changed key order or time format fails here.
 */
#include "app/design/errors.h"
#include "app/payments/payment_transaction.h"
#include "app/payments/strict_json.h"

#include <gtest/gtest.h>

namespace mivo::payments {
namespace {

using namespace std::chrono;
using Json = nlohmann::ordered_json;

// The sample leaves delivery id, reason, simulation and cutPaper at their defaults, so its line
// shows which keys are written even then: simulation and cutPaper as false, the two optional texts
// not at all.
PaymentTransaction requesting() {
    PaymentTransaction record;
    record.id = "1718000000000000-42";
    record.priceMinor = 7000;
    record.productId = 1;
    record.stage = PaymentJournalStage::requesting;
    record.updatedAt = sys_days{year{2024} / 6 / 10} + 6h + 13min + 20s;
    record.printCopies = 3;
    return record;
}

TEST(PaymentTransactionTest, WritesTheJournalLineInItsKeyOrder) {
    EXPECT_EQ(
        strict::compact(requesting().toJson()),
        R"({"id":"1718000000000000-42","priceMinor":7000,"productId":1,"stage":"requesting",)"
        R"("updatedAt":"2024-06-10T06:13:20.000Z","simulation":false,"printCopies":3,"cutPaper":false})");

    // The counterpart of the plain sample: delivery id, reason and both flags are set and
    // printCopies is removed. Its time has a fraction of 123456 microseconds, which is written
    // with six digits, whereas the sample's whole second is written as .000.
    PaymentTransaction full =
        requesting().next(PaymentJournalStage::completeRequested, "photo-77", "delivered",
                          sys_days{year{2024} / 6 / 10} + 6h + 13min + 21s + 123456us);
    full.printCopies.reset();
    full.cutPaper = true;
    full.simulation = true;
    EXPECT_EQ(
        strict::compact(full.toJson()),
        R"({"id":"1718000000000000-42","priceMinor":7000,"productId":1,"stage":"completeRequested",)"
        R"("updatedAt":"2024-06-10T06:13:21.123456Z","simulation":true,"cutPaper":true,)"
        R"("deliveryId":"photo-77","reason":"delivered"})");
    // The defaulted comparison covers every field, so this also proves that the microseconds
    // survive being written and read.
    EXPECT_EQ(PaymentTransaction::fromJson(full.toJson()), full);
}

TEST(PaymentTransactionTest, NextCarriesOverWhatIsNotGiven) {
    // The delivery id is given only at the first step and the reason only at the second, so
    // finding both on the last record shows that next keeps what it is not given.
    const PaymentTransaction approved =
        requesting().next(PaymentJournalStage::approved, "delivery-1", std::nullopt);
    const PaymentTransaction reverted =
        approved.next(PaymentJournalStage::revertRequested, std::nullopt, "print failed");
    EXPECT_EQ(reverted.id, "1718000000000000-42");
    EXPECT_EQ(reverted.deliveryId, "delivery-1");
    EXPECT_EQ(reverted.reason, "print failed");
    EXPECT_EQ(reverted.printCopies, 3);
    EXPECT_FALSE(reverted.isClosed());
    EXPECT_TRUE(reverted.next(PaymentJournalStage::reverted).isClosed());
    // Both next calls above leave out the time and so take the system clock's, which has to be
    // later than the sample's fixed moment in June 2024.
    EXPECT_GE(reverted.updatedAt, requesting().updatedAt);
}

TEST(PaymentTransactionTest, AMissingPrintCopiesReadsAsNoneAndWritesBackWithoutTheKey) {
    // Price 1 and product id 65534 are the outermost accepted values, and the time has no
    // fraction. cutPaper is missing as well and reads as false rather than as absent.
    const Json object = Json::parse(
        R"({"id":"a","priceMinor":1,"productId":65534,"stage":"declined","updatedAt":"2024-06-10T06:13:20Z","simulation":false})");
    const PaymentTransaction record = PaymentTransaction::fromJson(object);
    EXPECT_FALSE(record.printCopies);
    EXPECT_FALSE(record.cutPaper);
    EXPECT_FALSE(record.toJson().contains("printCopies"));
}

// Each parameter pairs a JSON text with the expected message.
class PaymentTransactionBadRecordTest
    : public testing::TestWithParam<std::pair<const char*, const char*>> {};

TEST_P(PaymentTransactionBadRecordTest, IsRefused) {
    const auto [json, expected] = GetParam();
    try {
        PaymentTransaction::fromJson(Json::parse(json));
        FAIL() << "accepted " << json;
    } catch (const design::FormatError& error) {
        // The message is compared only if the row names one; otherwise the exception's type is
        // enough. An exception of another type is not caught here and fails the test.
        if (*expected) {
            EXPECT_STREQ(error.what(), expected);
        }
    }
}

// Must equal the text thrown by the closing range check in fromJson.
constexpr char kInvalid[] = "Invalid payment journal record.";

// The first three rows have well-formed fields and fail only at the range check: empty id, price
// 0, product id 65535. The others stop earlier, at an unknown stage, an unreadable time, a missing
// key or a value of the wrong JSON type.
INSTANTIATE_TEST_SUITE_P(
    Records, PaymentTransactionBadRecordTest,
    testing::Values(
        std::pair{
            R"({"id":"","priceMinor":1,"productId":1,"stage":"approved","updatedAt":"2024-06-10T06:13:20Z","simulation":false})",
            kInvalid},
        std::pair{
            R"({"id":"a","priceMinor":0,"productId":1,"stage":"approved","updatedAt":"2024-06-10T06:13:20Z","simulation":false})",
            kInvalid},
        std::pair{
            R"({"id":"a","priceMinor":1,"productId":65535,"stage":"approved","updatedAt":"2024-06-10T06:13:20Z","simulation":false})",
            kInvalid},
        std::pair{
            R"({"id":"a","priceMinor":1,"productId":1,"stage":"paid","updatedAt":"2024-06-10T06:13:20Z","simulation":false})",
            ""},
        std::pair{
            R"({"id":"a","priceMinor":1,"productId":1,"stage":"approved","updatedAt":"10.6.2024","simulation":false})",
            ""},
        std::pair{
            R"({"id":"a","priceMinor":1,"productId":1,"stage":"approved","updatedAt":"2024-06-10T06:13:20Z"})",
            ""},
        std::pair{
            R"({"id":7,"priceMinor":1,"productId":1,"stage":"approved","updatedAt":"2024-06-10T06:13:20Z","simulation":false})",
            ""},
        std::pair{
            R"({"id":"a","priceMinor":"1","productId":1,"stage":"approved","updatedAt":"2024-06-10T06:13:20Z","simulation":false})",
            ""}));

} // namespace
} // namespace mivo::payments
