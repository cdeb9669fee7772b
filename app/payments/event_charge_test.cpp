/*
 * Checks three payment decisions against tables of cases: how a guest is charged, which price
 * applies and how many QR sheets can be ordered. The first two tests build an event, a booth and a
 * layout from each row and put them through eventChargeFor and priceForLayout; the third passes
 * plain numbers to guestQrQuantityMaximum. The layout, event and booth prices differ, so a result
 * also tells which source supplied it. Rows share no changing state and can be added in any order.
 */
#include "app/design/named_print_layout.h"
#include "app/payments/event_charge.h"
#include "app/payments/guest_qr_quantity.h"

#include <gtest/gtest.h>
#include <optional>

namespace mivo::payments {
namespace {

using Mode = EventPaymentMode;
using Method = EventPaymentMethod;

// One row: the inputs, then the charge they must give and the price that goes with it. A free row
// expects no price although the layout has one of 4000, because priceForLayout returns none before
// it looks at any price.
struct ChargeCase {
    Mode mode;
    bool boothEnabled;
    Method method;
    bool credentialsRejected;
    EventCharge charge;
    // With a layout price of 4000, an event price of 3000 and a booth price of 2000.
    std::optional<std::int64_t> layoutPrice;
};

// The whole decision: every row of mode, booth switch, method and credentials, with the price
// that goes with it.
TEST(EventChargeTest, DecidesTheChargeAndItsPrice) {
    constexpr std::int64_t layout = 4000;
    const ChargeCase cases[] = {
        {Mode::free, true, Method::qr, false, EventCharge::free, std::nullopt},
        {Mode::free, true, Method::terminal, true, EventCharge::free, std::nullopt},
        {Mode::free, false, Method::qr, true, EventCharge::free, std::nullopt},
        {Mode::booth, false, Method::qr, false, EventCharge::free, std::nullopt},
        {Mode::booth, false, Method::terminal, true, EventCharge::free, std::nullopt},
        {Mode::booth, true, Method::terminal, false, EventCharge::terminal, layout},
        {Mode::booth, true, Method::terminal, true, EventCharge::terminal, layout},
        {Mode::booth, true, Method::qr, false, EventCharge::qr, layout},
        {Mode::booth, true, Method::qr, true, EventCharge::unavailable, std::nullopt},
        {Mode::paid, false, Method::terminal, false, EventCharge::terminal, layout},
        {Mode::paid, true, Method::terminal, true, EventCharge::terminal, layout},
        {Mode::paid, false, Method::qr, false, EventCharge::qr, layout},
        {Mode::paid, true, Method::qr, true, EventCharge::unavailable, std::nullopt},
    };
    const design::NamedPrintLayout priced({.id = "l1", .priceMinor = layout});
    for (const ChargeCase& c : cases) {
        // The trace shows enum positions, since a scoped enum has no stream output of its own:
        // mode 0 is booth, 1 is paid and 2 is free; method 0 is qr and 1 is terminal.
        SCOPED_TRACE(::testing::Message()
                     << "mode " << static_cast<int>(c.mode) << " booth " << c.boothEnabled
                     << " method " << static_cast<int>(c.method) << " rejected "
                     << c.credentialsRejected);
        // Timing and attempts stay the same in all rows, as priceForLayout reads neither.
        const EventQrPayment event({.mode = c.mode,
                                    .priceMinor = 3000,
                                    .timing = EventPaymentTiming::beforePhoto,
                                    .attempts = 5,
                                    .method = c.method});
        const BoothQrPayment booth({.enabled = c.boothEnabled, .priceMinor = 2000});
        EXPECT_EQ(eventChargeFor(event, booth, c.credentialsRejected), c.charge);
        // An unavailable charge takes no money whatever the price; the guest screen decides what
        // happens then.
        if (c.charge != EventCharge::unavailable) {
            EXPECT_EQ(event.priceForLayout(booth, &priced), c.layoutPrice);
        }
    }
}

struct PriceCase {
    const char* what;
    Mode mode;
    bool boothEnabled;
    std::optional<std::int64_t> eventPrice;
    std::optional<std::int64_t> layoutPrice; // none: a layout without a price
    bool withLayout;
    std::optional<std::int64_t> expected;
};

TEST(EventChargeTest, PriceFallsBackFromLayoutToEventToBooth) {
    const PriceCase cases[] = {
        {"layout price wins", Mode::paid, true, 3000, 4000, true, 4000},
        {"layout without price", Mode::paid, true, 3000, std::nullopt, true, 3000},
        {"no layout", Mode::paid, true, 3000, 4000, false, 3000},
        // The booth price serves a paid event even while the booth switch is off.
        {"booth price for a paid event", Mode::paid, false, std::nullopt, std::nullopt, true, 2000},
        {"booth mode, booth on", Mode::booth, true, std::nullopt, std::nullopt, false, 2000},
        {"booth mode, booth off", Mode::booth, false, 3000, 4000, true, std::nullopt},
        {"free", Mode::free, true, 3000, 4000, true, std::nullopt},
    };
    for (const PriceCase& c : cases) {
        SCOPED_TRACE(c.what);
        const EventQrPayment event({.mode = c.mode, .priceMinor = c.eventPrice});
        const BoothQrPayment booth({.enabled = c.boothEnabled, .priceMinor = 2000});
        // The layout is built with its price even when the row does not pass it on, so "no layout"
        // must give 3000 although a price of 4000 exists.
        const design::NamedPrintLayout layout({.id = "l1", .priceMinor = c.layoutPrice});
        EXPECT_EQ(event.priceForLayout(booth, c.withLayout ? &layout : nullptr), c.expected);
    }
}

struct QuantityCase {
    bool cutPaper;
    int maxCopies;
    std::int64_t priceMinor;
    int expected;
};

// The expected values fit three limits. At most 20 copies count, so 50 copies at 1500 give 20. Cut
// paper halves the copies and rounds down, so 7 give 3 and 1 gives 0. The total stays within
// 100000, so a price of 6000 gives 16 (96000), as 17 would come to 102000. A price of 1000 and a
// negative copy limit both give 0.
TEST(GuestQrQuantityTest, CountsSheetsWithinCopiesAndTotal) {
    const QuantityCase cases[] = {
        {true, 20, 1500, 10}, {false, 20, 30000, 3},  {true, 1, 2000, 0},
        {false, 5, 1000, 0},  {false, -3, 2000, 0},   {false, 50, 1500, 20},
        {true, 50, 1500, 10}, {false, 20, 100000, 1}, {false, 20, 100001, 0},
        {true, 7, 2000, 3},   {false, 20, 6000, 16},
    };
    for (const QuantityCase& c : cases) {
        EXPECT_EQ(guestQrQuantityMaximum(c.cutPaper, c.maxCopies, c.priceMinor), c.expected)
            << "cut " << c.cutPaper << " copies " << c.maxCopies << " price " << c.priceMinor;
    }
}

} // namespace
} // namespace mivo::payments
