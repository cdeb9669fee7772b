#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The document database's typed values ({"stringValue": ...}, {"mapValue": {"fields": ...}}, ...)
// and the field paths that name a place inside a document's fields.
namespace devcloud {

using Json = nlohmann::ordered_json;
using FieldPath = std::vector<std::string>;

// Checks one typed value and brings it to its stored form (an integer given as a JSON number
// becomes decimal text). Gives the reason when the value is not a valid typed value.
std::optional<std::string> normalizeValue(Json& value);
// The same for a fields object (name to typed value). Maps and arrays may nest 20 levels deep,
// as in the database; the check stops at the first level too many, so it is safe on any input.
std::optional<std::string> normalizeFields(Json& fields);

// The size the database gives a document (of normalised fields) when it holds it to its 1 MiB
// limit: the ids of its path, its field names and values, and fixed extras.
std::size_t storedDocumentSize(const std::vector<std::string>& segments, const Json& fields);
inline constexpr std::size_t kMaxDocumentBytes = 1048576;

// A dotted field path: simple segments are letters, digits and "_" not starting with a digit;
// any other segment is enclosed in backticks, inside which "\\" stands for a backslash and "\`"
// for a backtick. Absent for a path that breaks these rules.
std::optional<FieldPath> parseFieldPath(std::string_view text);

// The typed value at a path inside a fields object, or nullptr.
const Json* valueAt(const Json& fields, const FieldPath& path);
// Sets the value at a path, making (or replacing with) maps on the way.
void setValueAt(Json& fields, const FieldPath& path, Json value);
// Removes the value at a path; nothing happens when it is not there.
void removeValueAt(Json& fields, const FieldPath& path);

// Order of two typed values of comparable kinds (numbers with numbers, texts with texts, ...);
// absent when the kinds differ.
std::optional<int> compareValues(const Json& a, const Json& b);
bool sameValue(const Json& a, const Json& b);

} // namespace devcloud

namespace devcloud {

// Plain JSON to typed values and back, for the records devcloud writes itself: an integer
// becomes an integerValue, a real number a doubleValue, an object a mapValue.
Json typedFromPlain(const Json& plain);
Json fieldsFromPlain(const Json& object);
Json plainFromTyped(const Json& typed);
Json plainFromFields(const Json& fields);

} // namespace devcloud
