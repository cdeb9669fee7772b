#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

// Strict readers for the payment files: a required key must be there with its kind, an optional
// one may be absent or null. Each failure is a FormatError that names the record and the key.
// Free of Qt, so that the journal reader can be fuzzed on its own.
namespace mivo::payments::strict {

using Json = nlohmann::ordered_json;

bool requiredBool(const Json& object, std::string_view key, std::string_view what);
std::string requiredText(const Json& object, std::string_view key, std::string_view what);
// A JSON integer (not a number with a fraction or an exponent form) that fits 64 bits.
std::int64_t requiredInteger(const Json& object, std::string_view key, std::string_view what);

std::optional<bool> optionalBool(const Json& object, std::string_view key, std::string_view what);
std::optional<std::string> optionalText(const Json& object, std::string_view key,
                                        std::string_view what);
std::optional<std::int64_t> optionalInteger(const Json& object, std::string_view key,
                                            std::string_view what);

// The compact JSON text (no blanks); throws FormatError for text that is not valid UTF-8.
std::string compact(const Json& value);

} // namespace mivo::payments::strict
