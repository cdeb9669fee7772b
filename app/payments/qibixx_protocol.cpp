/*
 * Turns the adapter's comma-separated reply lines into checked messages and builds the command
 * texts to send. Received bytes go through QibixxLineDecoder, which keeps an unfinished line
 * between calls; a completed line suits QibixxMessage::parse, which hands the fields after "#" to
 * QibixxSetup::parse. The setup then decides whether a price can be charged, and its amount text
 * is what vendRequest takes. Parsing a setup checks form and byte ranges only, so
 * validateForPayment has to pass before a payment relies on it.
 */
#include "app/payments/qibixx_protocol.h"

#include "app/design/errors.h"

#include <algorithm>
#include <cctype>

namespace mivo::payments {

namespace {

using design::FormatError;

// The cast to unsigned char is needed because std::isspace is undefined for negative char values.
std::string trimmed(std::string_view text) {
    const auto isBlank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!text.empty() && isBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isBlank(text.back())) {
        text.remove_suffix(1);
    }
    return std::string(text);
}

std::string upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

// Empty text is refused, and callers rely on it: a lone sign fails in integer, and "50." fails in
// parsePaymentAmountMinor.
bool allDigits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(),
                                        [](unsigned char c) { return std::isdigit(c) != 0; });
}

// A decimal integer with an optional sign, as the adapter writes numbers; none otherwise.
std::optional<std::int64_t> integer(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // Eighteen digits stay below the 64-bit limit of about 9.22e18, so the loop below cannot
    // overflow; a longer number is refused even if it would fit.
    if (!allDigits(text) || text.size() > 18) {
        return std::nullopt;
    }
    std::int64_t value = 0;
    for (const char c : text) {
        value = value * 10 + (c - '0');
    }
    return negative ? -value : value;
}

std::vector<std::string> splitFields(std::string_view line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = line.find(',', start);
        // For the last field comma is npos, and the huge count is cut to the rest of the line. An
        // empty line therefore still yields one empty field, which lets QibixxMessage::parse read
        // fields[0] without a check.
        fields.push_back(trimmed(line.substr(start, comma - start)));
        if (comma == std::string_view::npos) {
            return fields;
        }
        start = comma + 1;
    }
}

std::int64_t powerOfTen(int exponent) {
    std::int64_t value = 1;
    for (int index = 0; index < exponent; ++index) {
        value *= 10;
    }
    return value;
}

} // namespace

namespace qibixx {

std::string vendRequest(std::string_view amountText, std::int64_t productId) {
    return "D,REQ," + std::string(amountText) + "," + std::to_string(productId);
}

std::string commandLine(std::string_view command) {
    return std::string(command) + "\n";
}

} // namespace qibixx

QibixxSetup QibixxSetup::parse(const std::vector<std::string>& values) {
    if (values.size() != 7) {
        throw FormatError("Terminal setup is incomplete; direct-vend capability is required.");
    }
    const std::string& currency = values[1];
    if (currency.empty() || currency.size() > 4 ||
        !std::all_of(currency.begin(), currency.end(),
                     [](unsigned char c) { return std::isxdigit(c) != 0; })) {
        throw FormatError("Invalid MDB currency encoding.");
    }
    const auto byteValue = [&](std::size_t index) {
        const auto value = integer(values[index]);
        if (!value || *value < 0 || *value > 255) {
            throw FormatError("Invalid terminal setup values.");
        }
        return static_cast<int>(*value);
    };
    QibixxSetup setup;
    setup.level = byteValue(0);
    setup.scale = byteValue(2);
    setup.decimals = byteValue(3);
    setup.maxResponseSeconds = byteValue(4);
    setup.options = byteValue(5);
    const auto flag = integer(values[6]);
    if (!flag || (*flag != 0 && *flag != 1)) {
        throw FormatError("Invalid terminal setup values.");
    }
    setup.selectionFirst = *flag == 1;
    // Pads on the left to four digits, so "4cb" becomes "04CB" and codes can be compared as plain
    // text.
    setup.currencyCode = std::string(4 - currency.size(), '0') + upper(currency);
    return setup;
}

void QibixxSetup::validateForPayment(std::int64_t priceMinor) const {
    if (level < 1 || level > 3 || scale < 1 || decimals > 6 || options > 15) {
        throw FormatError("Terminal monetary setup is unsupported or incomplete.");
    }
    if (currencyCode != "1203") {
        throw FormatError("Terminal must be provisioned for CZK (MDB currency 1203).");
    }
    if (!selectionFirst) {
        throw FormatError("Terminal does not support selection-first payments.");
    }
    // Only the lowest bit counts: options 1 or 3 pass, 2 fails.
    if ((options & 1) == 0) {
        throw FormatError("Terminal must support restoring funds when photo delivery fails.");
    }
    rawPrice(priceMinor);
}

// Computes priceMinor * 10^decimals / (scale * 100) and refuses a remainder instead of rounding.
// With scale 5 and no decimals, 5000 gives 5000 / 500 = 10, while 5200 leaves 200 and is refused.
std::int64_t QibixxSetup::rawPrice(std::int64_t priceMinor) const {
    if (scale < 1 || decimals > 6) {
        throw FormatError("Invalid terminal monetary scale.");
    }
    // Wide enough for any price times a million.
    const __int128 numerator = static_cast<__int128>(priceMinor) * powerOfTen(decimals);
    const __int128 denominator = static_cast<__int128>(scale) * 100;
    if (priceMinor < 1 || numerator % denominator != 0) {
        throw FormatError("Price cannot be represented exactly by this terminal.");
    }
    const __int128 quotient = numerator / denominator;
    if (quotient > 65534) {
        throw FormatError("Price exceeds this terminal's MDB amount limit.");
    }
    return static_cast<std::int64_t>(quotient);
}

// The text shows hundredths whatever the scale and decimals are; those only decide, through
// rawPrice, whether the price is refused. That check also rules out prices below 1, so the
// remainder is never negative.
std::string QibixxSetup::amount(std::int64_t priceMinor) const {
    rawPrice(priceMinor);
    const std::int64_t hundredths = priceMinor % 100;
    return std::to_string(priceMinor / 100) + "." + (hundredths < 10 ? "0" : "") +
           std::to_string(hundredths);
}

std::optional<QibixxMessage> QibixxMessage::parse(std::string_view line) {
    std::vector<std::string> fields = splitFields(line);
    if (upper(fields[0]) != "D") {
        return std::nullopt;
    }
    // An ERR line yields a message instead of throwing. Just one lower-case text, with or without
    // quotes and with no further field, counts as ALREADY_ON; other ERR lines become ERROR.
    if (fields.size() >= 2 && upper(fields[1]) == "ERR") {
        QibixxMessage message;
        std::string text = fields.size() == 3 ? fields[2] : std::string();
        text.erase(std::remove(text.begin(), text.end(), '"'), text.end());
        if (fields.size() == 3 && text == "cashless master is on") {
            message.state = "ALREADY_ON";
        } else {
            message.state = "ERROR";
            message.error = true;
        }
        return message;
    }
    if (fields.size() < 3 || upper(fields[1]) != "STATUS") {
        throw FormatError("Unrecognized payment terminal response.");
    }
    QibixxMessage message;
    const auto hash = std::find(fields.begin(), fields.end(), "#");
    if (hash != fields.end()) {
        // Parsed and cut off before the state is looked at, so setup errors win over state errors
        // and the field counts below cover the state part alone.
        message.setup = QibixxSetup::parse(std::vector<std::string>(hash + 1, fields.end()));
        fields.erase(hash, fields.end());
    }
    if (fields.size() < 3) {
        throw FormatError("Unrecognized payment terminal response.");
    }
    message.state = upper(fields[2]);
    if (message.state == "RESULT") {
        if (fields.size() < 4) {
            throw FormatError("Missing payment result.");
        }
        const auto result = integer(fields[3]);
        if (!result || (*result != 1 && *result != -1)) {
            throw FormatError("Unknown payment result.");
        }
        // An approval needs its amount and a decline must not carry one, so amountMinor is set
        // exactly when result is 1.
        if (*result == 1 && fields.size() != 5) {
            throw FormatError("Missing approved amount.");
        }
        if (*result == -1 && fields.size() != 4) {
            throw FormatError("Invalid declined result.");
        }
        message.result = static_cast<int>(*result);
        if (*result == 1) {
            message.amountMinor = parsePaymentAmountMinor(fields[4]);
        }
        return message;
    }
    static const char* const kStates[] = {"INIT", "IDLE", "RESET", "VEND", "CREDIT"};
    if (std::find(std::begin(kStates), std::end(kStates), message.state) == std::end(kStates)) {
        throw FormatError("Unknown payment terminal state.");
    }
    // The extra field of INIT or CREDIT is tolerated but not stored in the message.
    const bool dataAllowed = message.state == "INIT" || message.state == "CREDIT";
    if (fields.size() > 4 || (fields.size() == 4 && !dataAllowed)) {
        throw FormatError("Invalid payment terminal state data.");
    }
    return message;
}

std::int64_t parsePaymentAmountMinor(std::string_view text) {
    const std::size_t dot = text.find('.');
    const std::string_view whole = text.substr(0, dot);
    const std::string_view fraction =
        dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
    // Nine whole digits keep the result at 99999999999 or less. A dot must have digits on both
    // sides, and signs or blanks fail the digit test.
    const bool shapeOk =
        allDigits(whole) && whole.size() <= 9 &&
        (dot == std::string_view::npos || (allDigits(fraction) && fraction.size() <= 6));
    if (!shapeOk) {
        throw FormatError("Invalid approved payment amount.");
    }
    // Digits past the second are allowed only as zeros: "50.500000" passes, "50.505" is refused
    // rather than rounded.
    if (fraction.size() > 2 &&
        fraction.substr(2).find_first_not_of('0') != std::string_view::npos) {
        throw FormatError("Approved payment has unsupported fractional units.");
    }
    std::string hundredths(fraction.substr(0, 2));
    // Pads on the right, because "5" after the dot means 50 hundredths: "50.5" gives 50 * 100 + 50
    // = 5050.
    hundredths.resize(2, '0');
    return *integer(whole) * 100 + *integer(hundredths);
}

std::vector<std::string> QibixxLineDecoder::add(std::string_view bytes) {
    std::vector<std::string> lines;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte == 10 || byte == 13) {
            // Skipping an empty buffer makes a carriage return plus line feed end one line, not
            // two, even when they arrive in separate chunks.
            if (!buffer_.empty()) {
                lines.push_back(std::move(buffer_));
                // A moved-from string has an unspecified value, so it is emptied before the next
                // line.
                buffer_.clear();
            }
        } else if (byte >= 32 && byte <= 126 && buffer_.size() < kMaxLineBytes) {
            buffer_.push_back(c);
        } else {
            buffer_.clear();
            throw FormatError("Invalid payment terminal response.");
        }
    }
    return lines;
}

} // namespace mivo::payments
