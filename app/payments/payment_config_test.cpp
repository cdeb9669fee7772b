/*
 * Checks the payment settings from stored line to order price. Fixed JSON lines go through
 * fromJson(), directly filled configs through validate(), and small orders through
 * priceForOrder(), with tables of cases holding the limits and the expected messages. errorOf()
 * turns a refusal into text, so that accepted and refused cases can be compared in the same way.
 * The expected numbers rest on the struct's defaults, so changing a default means revising the
 * tables.
 */
#include "app/design/errors.h"
#include "app/payments/payment_config.h"
#include "app/payments/strict_json.h"

#include <gtest/gtest.h>

namespace mivo::payments {
namespace {

using Json = nlohmann::ordered_json;

// Parses into the ordered type that fromJson() takes. Malformed text throws the JSON library's own
// exception, which errorOf() does not catch.
Json line(const char* text) {
    return Json::parse(text);
}

// Catches FormatError alone; another kind of exception escapes and fails the test, so a refusal of
// the wrong type is not mistaken for the expected one.
std::string errorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const design::FormatError& error) {
        return error.what();
    }
    return "no error";
}

TEST(PaymentConfigTest, DefaultsAndTheirSettingsLine) {
    const PaymentConfig config = PaymentConfig::defaults();
    // Compared as text, not as an object, so that key order is checked along with the values.
    EXPECT_EQ(strict::compact(config.toJson()),
              R"({"enabled":false,"port":"","priceMinor":5000,"productId":1,)"
              R"("extraPrintPriceMinor":1000,"digitalPriceMinor":4000,"maxPrintCopies":6,)"
              R"("simulation":false,"adapter":"wafer","coreSettingsVerified":false})");
    EXPECT_NO_THROW(config.validate());
    // The round trip also shows that a stored wafer adapter survives, although a line without the
    // key reads as qibixx.
    EXPECT_EQ(PaymentConfig::fromJson(config.toJson()), config);
}

TEST(PaymentConfigTest, ReadingFillsOptionalKeysAndHonoursTheOldOnlineMethod) {
    // Holds just the five required keys; everything checked below except enabled comes from the
    // fallbacks in fromJson().
    const PaymentConfig minimal = PaymentConfig::fromJson(line(
        R"({"enabled":true,"port":"/dev/ttyUSB0","priceMinor":6000,"productId":7,"simulation":false})"));
    EXPECT_TRUE(minimal.enabled);
    EXPECT_EQ(minimal.adapter, PaymentAdapter::qibixx);
    EXPECT_EQ(minimal.extraPrintPriceMinor, 1000);
    EXPECT_EQ(minimal.digitalPriceMinor, 4000);
    EXPECT_EQ(minimal.maxPrintCopies, 6);
    EXPECT_FALSE(minimal.coreSettingsVerified);

    // The empty port passes because the stripe method switches enabled off before validation. A
    // null adapter is treated like a missing one.
    const PaymentConfig online = PaymentConfig::fromJson(line(
        R"({"enabled":true,"method":"stripe","port":"","priceMinor":5000,"productId":1,"simulation":false,"adapter":null})"));
    EXPECT_FALSE(online.enabled);
    EXPECT_EQ(online.adapter, PaymentAdapter::qibixx);
    // "method" is read, never written.
    EXPECT_FALSE(online.toJson().contains("method"));
}

struct BadLine {
    const char* json;
    const char* error; // empty: any error
};

class PaymentConfigBadLineTest : public testing::TestWithParam<BadLine> {};

// Covers both kinds of refusal: keys that are missing or of the wrong type, and well-formed values
// that break a rule in validate().
TEST_P(PaymentConfigBadLineTest, IsRefused) {
    const std::string error = errorOf([] { PaymentConfig::fromJson(line(GetParam().json)); });
    EXPECT_NE(error, "no error");
    // Tests the first character, so an empty expected text skips the comparison and leaves just
    // the check that something was refused.
    if (*GetParam().error) {
        EXPECT_EQ(error, GetParam().error);
    }
}

// In order: a missing enabled, text for a boolean, a fractional price, an unknown adapter, a port
// of spaces on an enabled terminal, and a product ID one above the limit.
INSTANTIATE_TEST_SUITE_P(
    Lines, PaymentConfigBadLineTest,
    testing::Values(
        BadLine{R"({"port":"","priceMinor":5000,"productId":1,"simulation":false})", ""},
        BadLine{R"({"enabled":"yes","port":"","priceMinor":5000,"productId":1,"simulation":false})",
                ""},
        BadLine{R"({"enabled":false,"port":"","priceMinor":50.5,"productId":1,"simulation":false})",
                ""},
        BadLine{
            R"({"enabled":false,"port":"","priceMinor":5000,"productId":1,"simulation":false,"adapter":"nayax"})",
            ""},
        BadLine{
            R"({"enabled":true,"port":"  ","priceMinor":5000,"productId":1,"simulation":false})",
            "Choose the payment terminal serial port."},
        BadLine{
            R"({"enabled":false,"port":"","priceMinor":5000,"productId":65535,"simulation":false})",
            "Product ID must be between 1 and 65534."}));

struct ValidateCase {
    std::int64_t price;
    std::int64_t extra;
    std::int64_t maxCopies;
    std::int64_t digital;
    std::int64_t product;
    const char* error; // empty: valid
};

class PaymentConfigValidateTest : public testing::TestWithParam<ValidateCase> {};

// The config stays disabled by default, so the port rule never applies and the empty port does not
// disturb these cases.
TEST_P(PaymentConfigValidateTest, AppliesTheRulesInOrder) {
    PaymentConfig config;
    config.priceMinor = GetParam().price;
    config.extraPrintPriceMinor = GetParam().extra;
    config.maxPrintCopies = GetParam().maxCopies;
    config.digitalPriceMinor = GetParam().digital;
    config.productId = GetParam().product;
    const std::string error = errorOf([&] { config.validate(); });
    EXPECT_EQ(error, *GetParam().error ? GetParam().error : "no error");
}

constexpr char kPricing[] = "Invalid print pricing or quantity limit.";

// Most rows change one value of a valid set, often to just past its limit. The row 6553500, 1, 2
// has each value in range but sums to 6553500 + 1 * 1 = 6553501, one over, so it tests the sum
// itself.
INSTANTIATE_TEST_SUITE_P(
    Rules, PaymentConfigValidateTest,
    testing::Values(
        ValidateCase{5000, 1000, 6, 4000, 1, ""}, ValidateCase{6553500, 0, 100, 4000, 1, ""},
        ValidateCase{0, 1000, 6, 4000, 1,
                     "Payment price must be positive and within the MDB limit."},
        ValidateCase{6553501, 0, 6, 4000, 1,
                     "Payment price must be positive and within the MDB limit."},
        ValidateCase{5000, 1000, 1, 4000, 1, kPricing},
        ValidateCase{5000, 1000, 101, 4000, 1, kPricing},
        ValidateCase{5000, -1, 6, 4000, 1, kPricing}, ValidateCase{5000, 1000, 6, 0, 1, kPricing},
        ValidateCase{6553500, 1, 2, 4000, 1, kPricing},
        // Huge extras must not overflow into a valid sum.
        ValidateCase{5000, INT64_MAX / 2, 100, 4000, 1, kPricing},
        ValidateCase{5000, 1000, 6, 4000, 65535, "Product ID must be between 1 and 65534."},
        ValidateCase{5000, 1000, 6, 4000, 0, "Product ID must be between 1 and 65534."}));

struct OrderCase {
    int copies;
    bool cut;
    // Prices are never negative, which leaves -1 free as the mark of a refusal.
    std::int64_t price; // -1: refused
};

class PaymentOrderTest : public testing::TestWithParam<OrderCase> {};

TEST_P(PaymentOrderTest, PricesTheOrder) {
    const PaymentConfig config; // 5000, extra 1000, digital 4000, max 6
    const PaymentOrder order{GetParam().copies, GetParam().cut};
    if (GetParam().price < 0) {
        EXPECT_EQ(errorOf([&] { config.priceForOrder(order); }),
                  "Invalid purchased print quantity.");
    } else {
        EXPECT_EQ(config.priceForOrder(order), GetParam().price);
    }
}

// Cut and uncut orders meet at the same price when they use the same number of sheets plus extras
// as counted by copies: 2 cut copies cost 5000 like 1 uncut. Zero copies cost 4000 either way, and
// 8 cut copies fail on the maximum of 6, not on parity.
INSTANTIATE_TEST_SUITE_P(Orders, PaymentOrderTest,
                         testing::Values(OrderCase{0, false, 4000}, OrderCase{1, false, 5000},
                                         OrderCase{3, false, 7000}, OrderCase{6, false, 10000},
                                         OrderCase{7, false, -1}, OrderCase{-1, false, -1},
                                         OrderCase{0, true, 4000}, OrderCase{2, true, 5000},
                                         OrderCase{4, true, 7000}, OrderCase{1, true, -1},
                                         OrderCase{3, true, -1}, OrderCase{8, true, -1}));

TEST(PaymentConfigTest, CopyWithKeepsPricesAndProduct) {
    PaymentConfig config;
    config.priceMinor = 7000;
    config.productId = 9;
    // Simulation is passed as nullopt to show that an absent switch keeps its value, while price
    // and product differ from the defaults so that a reset would be noticed.
    const PaymentConfig edited =
        config.copyWith("/dev/ttyACM0", true, std::nullopt, PaymentAdapter::qibixx, true);
    EXPECT_EQ(edited.port, "/dev/ttyACM0");
    EXPECT_TRUE(edited.enabled);
    EXPECT_FALSE(edited.simulation);
    EXPECT_EQ(edited.adapter, PaymentAdapter::qibixx);
    EXPECT_TRUE(edited.coreSettingsVerified);
    EXPECT_EQ(edited.priceMinor, 7000);
    EXPECT_EQ(edited.productId, 9);
}

} // namespace
} // namespace mivo::payments
