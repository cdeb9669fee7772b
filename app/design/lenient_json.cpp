/*
 * Reads single values and lists out of JSON without failing on a wrong kind. The keyed readers go
 * through at(), which turns a missing key or a non-object into one shared null, so a single kind
 * check afterwards is enough to choose the fallback.
 */
#include "app/design/lenient_json.h"

#include <algorithm>
#include <cmath>

namespace mivo::design::lenient {

const Json& emptyObject() {
    static const Json empty = Json::object();
    return empty;
}

const Json& null() {
    static const Json value;
    return value;
}

const Json& at(const Json& object, std::string_view key) {
    if (!object.is_object()) {
        return null();
    }
    auto found = object.find(key);
    return found == object.end() ? null() : *found;
}

QString text(const Json& object, std::string_view key, const QString& fallback) {
    const Json& value = at(object, key);
    return value.is_string() ? json::toQString(value) : fallback;
}

double number(const Json& object, std::string_view key, double fallback) {
    const Json& value = at(object, key);
    return value.is_number() ? value.get<double>() : fallback;
}

// Integers skip the path through double, which holds them exactly only up to 2^53. Floats are
// rounded first: 2.5 gives 3 and -2.5 gives -3.
std::int64_t integer(const Json& object, std::string_view key, std::int64_t fallback) {
    const Json& value = at(object, key);
    if (!value.is_number()) {
        return fallback;
    }
    if (!value.is_number_float()) {
        return json::truncateToInteger(value);
    }
    const double rounded = std::round(value.get<double>());
    if (std::isnan(rounded)) {
        return fallback;
    }
    // Rounded, the value is integral; truncation then only clamps the range.
    return json::truncateToInteger(Json(rounded));
}

bool truth(const Json& object, std::string_view key, bool fallback) {
    const Json& value = at(object, key);
    return value.is_boolean() ? value.get<bool>() : fallback;
}

// NaN is tested before clamping because its comparisons are all false, so std::clamp would hand it
// back.
double opacity(const Json& object, std::string_view key, double fallback) {
    const double value = number(object, key, fallback);
    return std::isnan(value) ? fallback : std::clamp(value, 0.0, 1.0);
}

// The result may refer to either argument, so a temporary fallback must not be used beyond its own
// lifetime.
const Json& object(const Json& value, const Json& fallback) {
    if (value.is_object()) {
        return value;
    }
    return fallback.is_object() ? fallback : emptyObject();
}

const Json& objectAt(const Json& object, std::string_view key, const Json& fallback) {
    // The qualified name is needed because the parameter named object hides the function.
    return lenient::object(at(object, key), fallback);
}

// The pointers lead into the list and hold only while it lives unchanged.
std::vector<const Json*> objects(const Json& list) {
    std::vector<const Json*> found;
    if (list.is_array()) {
        for (const Json& item : list) {
            if (item.is_object()) {
                found.push_back(&item);
            }
        }
    }
    return found;
}

QStringList texts(const Json& list) {
    QStringList found;
    if (list.is_array()) {
        for (const Json& item : list) {
            if (item.is_string()) {
                found.append(json::toQString(item));
            }
        }
    }
    return found;
}

} // namespace mivo::design::lenient
