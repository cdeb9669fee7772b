/*
 * Reads single keys of a JSON object as a bool, a text or a 64-bit integer, without converting one
 * kind into another. The lookup in present treats an absent key and a null alike; the required
 * readers turn that into an error and the optional ones into an empty result. A value of the wrong
 * kind fails in both.
 */
#include "app/payments/strict_json.h"

#include "app/design/errors.h"

#include <limits>

namespace mivo::payments::strict {

namespace {

// For "Entry", "amount" and "an integer" the text is: Entry: "amount" must be an integer. Since
// this never returns, callers can use the value right after their check.
[[noreturn]] void fail(std::string_view what, std::string_view key, std::string_view expected) {
    throw design::FormatError(std::string(what) + ": \"" + std::string(key) + "\" must be " +
                              std::string(expected) + ".");
}

// A value that is not an object counts as having no keys, so an optional read from it gives
// nothing instead of an error. The pointer leads into object and is valid only as long as that is
// unchanged.
const Json* present(const Json& object, std::string_view key) {
    if (!object.is_object()) {
        return nullptr;
    }
    const auto found = object.find(key);
    if (found == object.end() || found->is_null()) {
        return nullptr;
    }
    return &*found;
}

// Returns a reference into object, not a copy.
const Json& required(const Json& object, std::string_view key, std::string_view what,
                     std::string_view expected) {
    const Json* value = present(object, key);
    if (!value) {
        fail(what, key, expected);
    }
    return *value;
}

std::int64_t integerOf(const Json& value, std::string_view key, std::string_view what) {
    // Unsigned values need their own range check before the cast: 9223372036854775807 passes,
    // while 9223372036854775808 fails here instead of turning negative.
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            fail(what, key, "an integer");
        }
        return static_cast<std::int64_t>(number);
    }
    // Negative integers pass this test. 5.0 and 1e3 are floating-point values to the JSON library
    // and fail, as does a number written as text.
    if (!value.is_number_integer()) {
        fail(what, key, "an integer");
    }
    return value.get<std::int64_t>();
}

} // namespace

bool requiredBool(const Json& object, std::string_view key, std::string_view what) {
    const Json& value = required(object, key, what, "true or false");
    if (!value.is_boolean()) {
        fail(what, key, "true or false");
    }
    return value.get<bool>();
}

std::string requiredText(const Json& object, std::string_view key, std::string_view what) {
    const Json& value = required(object, key, what, "a text");
    if (!value.is_string()) {
        fail(what, key, "a text");
    }
    return value.get<std::string>();
}

std::int64_t requiredInteger(const Json& object, std::string_view key, std::string_view what) {
    return integerOf(required(object, key, what, "an integer"), key, what);
}

std::optional<bool> optionalBool(const Json& object, std::string_view key, std::string_view what) {
    const Json* value = present(object, key);
    if (!value) {
        return std::nullopt;
    }
    // Optional covers absence only: the text "true" is an error here, not a missing value.
    if (!value->is_boolean()) {
        fail(what, key, "true or false");
    }
    return value->get<bool>();
}

std::optional<std::string> optionalText(const Json& object, std::string_view key,
                                        std::string_view what) {
    const Json* value = present(object, key);
    if (!value) {
        return std::nullopt;
    }
    if (!value->is_string()) {
        fail(what, key, "a text");
    }
    return value->get<std::string>();
}

std::optional<std::int64_t> optionalInteger(const Json& object, std::string_view key,
                                            std::string_view what) {
    const Json* value = present(object, key);
    if (!value) {
        return std::nullopt;
    }
    return integerOf(*value, key, what);
}

std::string compact(const Json& value) {
    try {
        // dump throws on invalid UTF-8 by default; the library's exception is translated so that
        // callers meet the same error type as from the readers.
        return value.dump();
    } catch (const nlohmann::json::exception& error) {
        throw design::FormatError(error.what());
    }
}

} // namespace mivo::payments::strict
