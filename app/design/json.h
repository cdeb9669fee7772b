#pragma once

#include "app/design/errors.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

// The JSON layer of the whole application. Every model reads and writes its
// JSON through these helpers so that all stored and synchronised texts share
// one form:
// - objects keep their keys in insertion order (ordered_json);
// - a floating value is written in its shortest round-trip form and always
//   with a decimal point or an exponent ("1800.0", "0.5", "1e+21", "1e-7"),
//   laid out as JavaScript and Dart print numbers (plain notation from 1e-6 up
//   to below 1e21); an integer is written without either ("1800"); so a value
//   keeps its kind when read and written again and two records can be
//   compared through their JSON texts;
// - compact texts have no white space at all; pretty texts indent by two.
// Put a double into a Json to get the floating form and an integer type to get
// the integer form; the readers below convert numbers to the field's kind.
namespace mivo::design {

using Json = nlohmann::ordered_json;

namespace json {

// Compact text. Throws FormatError when a string holds invalid UTF-8 or a
// number is not finite (neither has a JSON form).
std::string dump(const Json& value);
// Indented by two spaces, "key": value, one entry per line.
std::string dumpPretty(const Json& value);

// How deeply a JSON text may nest (every object and array is one level) where nothing stricter
// applies. It is far beyond any text the booth writes, and it keeps every value read shallow
// enough to copy, compare, write out and walk without running out of stack.
inline constexpr int kMaxDepth = 100;

// The value of a JSON text; throws FormatError with the decoder's message, or one saying that
// the text nests more than maxDepth levels. The bound is checked while the text is read.
Json parse(std::string_view text, int maxDepth = kMaxDepth);
// The value of a JSON text, or none when the text is no JSON or nests more than maxDepth levels.
std::optional<Json> tryParse(std::string_view text, int maxDepth = kMaxDepth);

// Conversions between the app's texts and JSON strings (UTF-8).
Json text(const QString& value);
QString toQString(const Json& string);

// Field readers for an object. Each takes the key's value when it is present
// and not null, returns none when the key is absent or null, and throws
// FormatError naming `what` and the key when the value has another JSON kind.
// A non-object `object` counts as having no keys.
std::optional<QString> optionalText(const Json& object, std::string_view key,
                                    std::string_view what);
std::optional<double> optionalNumber(const Json& object, std::string_view key,
                                     std::string_view what);
// A number truncated toward zero and clamped to the 64-bit range.
std::optional<std::int64_t> optionalInteger(const Json& object, std::string_view key,
                                            std::string_view what);
std::optional<bool> optionalBool(const Json& object, std::string_view key, std::string_view what);

// The value under the key, or nullptr when the key is absent or holds null.
const Json* present(const Json& object, std::string_view key);

// A JSON number truncated toward zero and clamped to the 64-bit range; the
// value must be a number.
std::int64_t truncateToInteger(const Json& number);

} // namespace json
} // namespace mivo::design
