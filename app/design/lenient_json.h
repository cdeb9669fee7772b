#pragma once

#include "app/design/json.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <string_view>
#include <vector>

// Forgiving readers for documents the operator shapes by hand, such as guest
// screen designs: a value of the wrong JSON kind never fails, it takes the
// fallback instead. (Print layouts use the strict readers in json.h.) Every
// reader treats an `object` that is no JSON object as one without keys.
namespace mivo::design::lenient {

// The value when it is a JSON string, else the fallback.
QString text(const Json& object, std::string_view key, const QString& fallback);
// Any JSON number, integer or not, else the fallback.
double number(const Json& object, std::string_view key, double fallback);
// A JSON integer as it is; any other number rounded to the nearest integer,
// halves away from zero, and kept within the 64-bit range; else the fallback.
std::int64_t integer(const Json& object, std::string_view key, std::int64_t fallback);
// JSON true or false, else the fallback.
bool truth(const Json& object, std::string_view key, bool fallback);
// A number clamped to 0..1.
double opacity(const Json& object, std::string_view key, double fallback);

// The value when it is an object, else the fallback when that is an object,
// else an empty object; never a copy.
const Json& object(const Json& value, const Json& fallback);
// The value under the key read with object(); a missing key counts as null.
const Json& objectAt(const Json& object, std::string_view key, const Json& fallback);
// The value under the key, or null when the object lacks it.
const Json& at(const Json& object, std::string_view key);

// The JSON objects of a list, every other item skipped; no list gives none.
std::vector<const Json*> objects(const Json& list);
// The text items of a list, every other item skipped.
QStringList texts(const Json& list);

// An empty JSON object and null that references may point at.
const Json& emptyObject();
const Json& null();

} // namespace mivo::design::lenient
