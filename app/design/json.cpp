/*
 * Writes Json values as text with its own recursive writer and reads text back through the
 * platform's depth-bounded parser. Both dump functions go through dumpWith, which hands one
 * growing string down the recursion, so a FormatError thrown halfway leaves the caller with no
 * partial text. On the reading side parse turns a failed result into an exception where tryParse
 * gives none. The optional readers share one template that first looks the key up with present,
 * then checks the kind, then converts. Nothing is kept between calls.
 */
#include "app/design/json.h"

#include "platform/bounded_json.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace mivo::design::json {
namespace {

const char* kindName(const Json& value) {
    // The JSON library calls signed, unsigned and floating values alike "number", so a message
    // built from this cannot tell 1 from 1.0.
    return value.type_name();
}

// Never returns, which lets optionalOfKind read the value right after its kind check without an
// else branch.
[[noreturn]] void wrongKind(std::string_view what, std::string_view key, const Json& value,
                            const char* expected) {
    throw FormatError(std::string(what) + ": \"" + std::string(key) + "\" holds " +
                      kindName(value) + " where " + expected + " is expected");
}

// Shortest round-trip digits laid out as JavaScript and Dart print numbers:
// plain notation from 1e-6 up to below 1e21, an exponent outside; integral
// values in plain notation get ".0" so that they read back as floating.
void writeDouble(std::string& out, double value) {
    if (!std::isfinite(value)) {
        throw FormatError("JSON text cannot hold a number that is not finite");
    }
    // The sign bit is tested rather than value < 0 because negative zero compares equal to zero;
    // this way it is written as "-0.0" and keeps its sign.
    if (std::signbit(value)) {
        out += '-';
        value = -value;
    }
    if (value == 0) {
        out += "0.0";
        return;
    }
    char buffer[64];
    // Without a precision argument to_chars gives the fewest digits that read back to the same
    // double. The scientific form is asked for because digits and exponent are then easy to split:
    // 1799.6 gives "1.7996e+03". 64 bytes are ample for it, so the result code is not looked at.
    auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    std::string_view scientific(buffer, static_cast<std::size_t>(result.ptr - buffer));
    const std::size_t e = scientific.find('e');
    std::string digits;
    for (char c : scientific.substr(0, e)) {
        if (c != '.') {
            digits += c;
        }
    }
    int exponent = 0;
    // from_chars accepts a leading minus but no plus, so a plus is stepped over.
    std::from_chars(scientific.data() + e + 1 + (scientific[e + 1] == '+' ? 1 : 0),
                    scientific.data() + scientific.size(), exponent);
    const int k = static_cast<int>(digits.size());
    const int n = exponent + 1; // value = 0.digits x 10^n
    // All digits lie before the point: 1e16 has k = 1 and n = 17, so 16 zeros follow the "1". The
    // limit of 21 lets 1e20 (n = 21) through and sends 1e21 (n = 22) to the exponent form.
    if (k <= n && n <= 21) {
        out += digits;
        out.append(static_cast<std::size_t>(n - k), '0');
        out += ".0";
    } else if (0 < n && n <= 21) {
        // The point falls inside the digits: 1799.6 has digits "17996" and n = 4, which gives
        // "1799" and "6".
        out.append(digits, 0, static_cast<std::size_t>(n));
        out += '.';
        out.append(digits, static_cast<std::size_t>(n));
    } else if (-6 < n && n <= 0) {
        // Small values get -n zeros after the point: 0.000001 has n = -5, so five zeros and then
        // "1". 1.5e-7 has n = -6 and takes the exponent form.
        out += "0.";
        out.append(static_cast<std::size_t>(-n), '0');
        out += digits;
    } else {
        out += digits[0];
        if (k > 1) {
            out += '.';
            out.append(digits, 1);
        }
        out += 'e';
        // The exponent counts from the first digit, hence n - 1; it is written without leading
        // zeros, "1e-7" and not "1e-07".
        out += n - 1 < 0 ? '-' : '+';
        out += std::to_string(std::abs(n - 1));
    }
}

// The length of the UTF-8 sequence that starts at i, or 0 when it is invalid.
std::size_t utf8SequenceLength(std::string_view s, std::size_t i) {
    const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(s[at]); };
    const unsigned char lead = byte(i);
    std::size_t length = 0;
    std::uint32_t code = 0;
    if (lead < 0x80) {
        return 1;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2;
        code = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        code = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        code = lead & 0x07;
    } else {
        return 0;
    }
    // Checked before the continuation bytes are read, so a sequence cut off by the end of the text
    // is refused without reading past it.
    if (i + length > s.size()) {
        return 0;
    }
    for (std::size_t j = 1; j < length; ++j) {
        if ((byte(i + j) & 0xC0) != 0x80) {
            return 0;
        }
        code = (code << 6) | (byte(i + j) & 0x3F);
    }
    // Indexed by sequence length, the smallest code that needs that many bytes. It refuses
    // overlong forms: C0 80 decodes to 0, below 0x80.
    static constexpr std::uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < smallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        return 0;
    }
    return length;
}

// The characters JSON escapes by a letter (or themselves) after a backslash, and those letters.
constexpr std::string_view kNamedEscapes = "\"\\\b\f\n\r\t";
// Runs parallel to kNamedEscapes: the position found there picks the letter here, so a tab at
// index 6 gives 't'. Both strings must change together.
constexpr std::string_view kEscapeLetters = "\"\\bfnrt";

void writeString(std::string& out, std::string_view s) {
    out += '"';
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        const std::size_t length = utf8SequenceLength(s, i);
        if (length == 0) {
            throw FormatError("JSON text cannot hold a string that is not UTF-8");
        }
        if (length > 1) {
            out.append(s, i, length);
        } else if (const std::size_t named = kNamedEscapes.find(static_cast<char>(c));
                   named != std::string_view::npos) {
            out += '\\';
            out += kEscapeLetters[named];
        } else if (c < 0x20) {
            static constexpr char hex[] = "0123456789abcdef";
            out += "\\u00";
            out += hex[c >> 4];
            out += hex[c & 0xF];
        } else {
            out += static_cast<char>(c);
        }
        i += length;
    }
    out += '"';
}

// A negative indent means compact text, for which this adds nothing.
void newline(std::string& out, int indent, int depth) {
    if (indent >= 0) {
        out += '\n';
        out.append(static_cast<std::size_t>(indent * depth), ' ');
    }
}

// The depth is that of the value itself; its entries are indented one level deeper and the closing
// bracket returns to it. Each nested level costs a stack frame, so the nesting bound set when
// parsing also bounds this.
void write(std::string& out, const Json& value, int indent, int depth) {
    switch (value.type()) {
    case Json::value_t::object: {
        // Empty containers return early, or the pretty form would put a line break between the
        // brackets.
        if (value.empty()) {
            out += "{}";
            return;
        }
        out += '{';
        bool first = true;
        for (const auto& [key, child] : value.items()) {
            if (!first) {
                out += ',';
            }
            first = false;
            newline(out, indent, depth + 1);
            writeString(out, key);
            out += indent >= 0 ? ": " : ":";
            write(out, child, indent, depth + 1);
        }
        newline(out, indent, depth);
        out += '}';
        return;
    }
    case Json::value_t::array: {
        if (value.empty()) {
            out += "[]";
            return;
        }
        out += '[';
        bool first = true;
        for (const Json& child : value) {
            if (!first) {
                out += ',';
            }
            first = false;
            newline(out, indent, depth + 1);
            write(out, child, indent, depth + 1);
        }
        newline(out, indent, depth);
        out += ']';
        return;
    }
    case Json::value_t::string:
        writeString(out, value.get_ref<const std::string&>());
        return;
    case Json::value_t::boolean:
        out += value.get<bool>() ? "true" : "false";
        return;
    case Json::value_t::number_integer:
        out += std::to_string(value.get<std::int64_t>());
        return;
    // Kept apart from the signed case so that values above the signed 64-bit maximum are written
    // in full.
    case Json::value_t::number_unsigned:
        out += std::to_string(value.get<std::uint64_t>());
        return;
    case Json::value_t::number_float:
        writeDouble(out, value.get<double>());
        return;
    case Json::value_t::null:
    case Json::value_t::discarded:
    case Json::value_t::binary:
        break;
    }
    out += "null";
}

std::string dumpWith(const Json& value, int indent) {
    std::string out;
    write(out, value, indent, 0);
    return out;
}

} // namespace

std::string dump(const Json& value) {
    return dumpWith(value, -1);
}

std::string dumpPretty(const Json& value) {
    return dumpWith(value, 2);
}

Json parse(std::string_view text, int maxDepth) {
    platform::BoundedJson parsed = platform::parseBoundedJson(text, maxDepth);
    // Tested before the missing value, so a text that nests too deep gets the message with the
    // limit rather than the parser's own.
    if (parsed.tooDeep) {
        throw FormatError("invalid JSON: the text nests more than " + std::to_string(maxDepth) +
                          " levels deep");
    }
    if (!parsed.value) {
        throw FormatError("invalid JSON: " + parsed.error);
    }
    return std::move(*parsed.value);
}

std::optional<Json> tryParse(std::string_view text, int maxDepth) {
    return std::move(platform::parseBoundedJson(text, maxDepth).value);
}

Json text(const QString& value) {
    return value.toStdString();
}

// The value must hold a string: get_ref otherwise throws the library's own exception, not a
// FormatError.
QString toQString(const Json& string) {
    return QString::fromStdString(string.get_ref<const std::string&>());
}

// The pointer leads into the object itself, so it holds only while the object lives and its keys
// are not changed.
const Json* present(const Json& object, std::string_view key) {
    if (!object.is_object()) {
        return nullptr;
    }
    auto found = object.find(key);
    if (found == object.end() || found->is_null()) {
        return nullptr;
    }
    return &*found;
}

std::int64_t truncateToInteger(const Json& number) {
    constexpr auto lowest = std::numeric_limits<std::int64_t>::min();
    constexpr auto highest = std::numeric_limits<std::int64_t>::max();
    // Must come before the signed test, since is_number_integer is true for unsigned values too;
    // 18446744073709551615 would otherwise be read as a signed number and turn into -1.
    if (number.is_number_unsigned()) {
        auto value = number.get<std::uint64_t>();
        return value > static_cast<std::uint64_t>(highest) ? highest
                                                           : static_cast<std::int64_t>(value);
    }
    if (number.is_number_integer()) {
        return number.get<std::int64_t>();
    }
    double value = std::trunc(number.get<double>());
    // 2^63 is exactly representable; anything at or above it does not fit.
    if (value >= 9223372036854775808.0) {
        return highest;
    }
    if (value <= -9223372036854775808.0) {
        return lowest;
    }
    return static_cast<std::int64_t>(value);
}

namespace {

// The key's value, read when it is there and of the kind `isKind` accepts; a value of another
// kind is a format error naming what was expected.
template <typename Read>
auto optionalOfKind(const Json& object, std::string_view key, std::string_view what,
                    bool (Json::*isKind)() const noexcept, const char* expected, Read read)
    -> std::optional<decltype(read(object))> {
    const Json* value = present(object, key);
    if (value == nullptr) {
        return std::nullopt;
    }
    // Checking first keeps the library's conversion errors away from callers, who get a
    // FormatError naming the key instead.
    if (!(value->*isKind)()) {
        wrongKind(what, key, *value, expected);
    }
    return read(*value);
}

} // namespace

std::optional<QString> optionalText(const Json& object, std::string_view key,
                                    std::string_view what) {
    return optionalOfKind(object, key, what, &Json::is_string, "a string",
                          [](const Json& value) { return toQString(value); });
}

// Integers are accepted as well, so a stored -3 reads as -3.0.
std::optional<double> optionalNumber(const Json& object, std::string_view key,
                                     std::string_view what) {
    return optionalOfKind(object, key, what, &Json::is_number, "a number",
                          [](const Json& value) { return value.get<double>(); });
}

// Accepts fractions too and drops them: 2.75 reads as 2.
std::optional<std::int64_t> optionalInteger(const Json& object, std::string_view key,
                                            std::string_view what) {
    return optionalOfKind(object, key, what, &Json::is_number, "a number",
                          [](const Json& value) { return truncateToInteger(value); });
}

std::optional<bool> optionalBool(const Json& object, std::string_view key, std::string_view what) {
    return optionalOfKind(object, key, what, &Json::is_boolean, "a truth value",
                          [](const Json& value) { return value.get<bool>(); });
}

} // namespace mivo::design::json
