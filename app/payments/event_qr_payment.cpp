/*
 * Turns stored event payment settings into a value, works out the guest's price from them and
 * writes them back. fromJson looks up each key and puts a default in place of unsuitable input, so
 * damaged data still gives a usable record. copyWith and priceForLayout leave the record itself
 * unchanged. toJson writes names that fromJson accepts, so the spellings in the two must stay in
 * step.
 */
#include "app/payments/event_qr_payment.h"

#include "app/design/named_print_layout.h"
#include "app/design/template_price.h"

#include <QHashFunctions>
#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

namespace mivo::payments {
namespace {

using design::Json;

// One table serves both directions, modeNamed for reading and modeName for writing, so a mode's
// two spellings cannot drift apart. A new mode needs a row here and a larger array size.
constexpr std::array<std::pair<EventPaymentMode, std::string_view>, 3> modeNames{{
    {EventPaymentMode::booth, "booth"},
    {EventPaymentMode::paid, "paid"},
    {EventPaymentMode::free, "free"},
}};

// A missing mode and an unknown name both give none, which makes fromJson decide by the enabled
// flag instead. Case matters: "Paid" gives none.
std::optional<EventPaymentMode> modeNamed(const Json* value) {
    if (value == nullptr || !value->is_string()) {
        return std::nullopt;
    }
    const auto& text = value->get_ref<const std::string&>();
    for (const auto& [mode, name] : modeNames) {
        if (text == name) {
            return mode;
        }
    }
    return std::nullopt;
}

std::string_view modeName(EventPaymentMode mode) {
    for (const auto& [member, name] : modeNames) {
        if (member == mode) {
            return name;
        }
    }
    return "booth";
}

bool isExactly(const Json* value, std::string_view text) {
    return value != nullptr && value->is_string() && value->get_ref<const std::string&>() == text;
}

// The number 1 and the string "true" do not count. The type is checked first because get<bool>
// throws for other types.
bool isTrue(const Json* value) {
    return value != nullptr && value->is_boolean() && value->get<bool>();
}

// A number that equals its own integer value, clamped to 1..5; anything else 3.
int readAttempts(const Json* value) {
    constexpr int fallback = 3;
    if (value == nullptr || !value->is_number()) {
        return fallback;
    }
    // 2.0 counts as 2, while 2.5, NaN and infinity give the fallback of 3.
    if (value->is_number_float()) {
        const double number = value->get<double>();
        if (!std::isfinite(number) || std::trunc(number) != number) {
            return fallback;
        }
        // The clamp must come before the cast: converting a double outside the range of int is
        // undefined, and 1e300 has to become 5.
        return static_cast<int>(std::clamp(number, 1.0, 5.0));
    }
    return static_cast<int>(
        std::clamp<std::int64_t>(design::json::truncateToInteger(*value), 1, 5));
}

} // namespace

EventQrPayment EventQrPayment::copyWith(const Changes& changes) const {
    Fields next = f_;
    if (changes.mode) {
        next.mode = *changes.mode;
    }
    if (changes.priceMinor) {
        next.priceMinor = *changes.priceMinor;
    }
    if (changes.timing) {
        next.timing = *changes.timing;
    }
    if (changes.attempts) {
        next.attempts = *changes.attempts;
    }
    if (changes.method) {
        next.method = *changes.method;
    }
    return EventQrPayment(std::move(next));
}

std::optional<std::int64_t>
EventQrPayment::priceForLayout(const BoothQrPayment& booth,
                               const design::NamedPrintLayout* layout) const {
    // Both cases end here whatever prices exist. A paid event passes even with the booth disabled,
    // so it can still reach the booth price below.
    if (f_.mode == EventPaymentMode::free ||
        (f_.mode == EventPaymentMode::booth && !booth.enabled())) {
        return std::nullopt;
    }
    if (layout != nullptr && layout->priceMinor()) {
        return layout->priceMinor();
    }
    if (f_.priceMinor) {
        return f_.priceMinor;
    }
    return booth.priceMinor();
}

EventQrPayment EventQrPayment::fromJson(const Json& value) {
    if (!value.is_object()) {
        return {};
    }
    // The price is settled first because a bad one discards the other fields as well: mode "paid"
    // with an unusable price becomes the default record, which follows the booth. A missing price
    // is no error.
    const Json* price = design::json::present(value, "priceMinor");
    std::optional<std::int64_t> priceMinor;
    if (price != nullptr) {
        priceMinor = design::templatePriceMinorOrNull(*price);
        if (!priceMinor) {
            // A stored price that cannot be charged must not leave a paid event without one.
            return {};
        }
    }
    Fields f;
    const std::optional<EventPaymentMode> named = modeNamed(design::json::present(value, "mode"));
    const bool enabled = isTrue(design::json::present(value, "enabled"));
    if (named) {
        f.mode = *named;
    } else {
        f.mode = enabled ? EventPaymentMode::paid : EventPaymentMode::booth;
        if (!enabled) {
            // This event follows the booth, so its stored price is dropped; if kept,
            // priceForLayout would prefer it to the booth's price.
            priceMinor.reset();
        }
    }
    const Json* provider = design::json::present(value, "provider");
    if (isExactly(provider, "stripe") || isExactly(provider, "gopay")) {
        f.provider = design::json::toQString(*provider);
    }
    f.priceMinor = priceMinor;
    f.timing = isExactly(design::json::present(value, "timing"), "before")
                   ? EventPaymentTiming::beforePhoto
                   : EventPaymentTiming::afterPhoto;
    f.attempts = readAttempts(design::json::present(value, "attempts"));
    f.method = isExactly(design::json::present(value, "method"), "terminal")
                   ? EventPaymentMethod::terminal
                   : EventPaymentMethod::qr;
    return EventQrPayment(std::move(f));
}

Json EventQrPayment::toJson() const {
    Json out = Json::object();
    out["mode"] = std::string(modeName(f_.mode));
    // Derived from the mode. fromJson uses it only when it finds no known mode name.
    out["enabled"] = f_.mode == EventPaymentMode::paid;
    out["provider"] = design::json::text(f_.provider);
    if (f_.priceMinor) {
        out["priceMinor"] = *f_.priceMinor;
    }
    out["timing"] = f_.timing == EventPaymentTiming::beforePhoto ? "before" : "after";
    out["attempts"] = f_.attempts;
    out["method"] = f_.method == EventPaymentMethod::terminal ? "terminal" : "qr";
    return out;
}

size_t qHash(const EventQrPayment& payment, size_t seed) noexcept {
    // Covers the same fields as the equality operator, so equal records hash alike. The has_value
    // flag gives a missing price and a price of 0 different input, though value_or makes both 0.
    return qHashMulti(seed, static_cast<int>(payment.mode()), payment.provider(),
                      payment.priceMinor().has_value(), payment.priceMinor().value_or(0),
                      static_cast<int>(payment.timing()), payment.attempts(),
                      static_cast<int>(payment.method()));
}

} // namespace mivo::payments
