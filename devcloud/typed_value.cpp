/*
 * Works with the document database's typed JSON, where each value is an object with a single key
 * naming its kind, such as {"integerValue": "5"}. Incoming fields go through normalizeFields or
 * normalizeValue first, which check them and bring integers to text; size counting and comparison
 * rely on that form. Field paths are parsed into segments, then used to read, set or remove a
 * value inside nested maps, each step going through "mapValue" and "fields". Comparison gives an
 * order only where two values have one. The conversions at the end translate between typed values
 * and plain JSON.
 */
#include "devcloud/typed_value.h"

#include "devcloud/text_util.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace devcloud {
namespace {

// A segment that needs no backticks: letters, digits and underscores, not starting with a digit.
// Empty is refused, which also rules out paths such as "a..b" and "a.".
bool isSimpleSegment(std::string_view segment) {
    if (segment.empty() || (segment[0] >= '0' && segment[0] <= '9')) {
        return false;
    }
    for (char c : segment) {
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '_')) {
            return false;
        }
    }
    return true;
}

// The whole text must be one decimal 64-bit integer. from_chars skips no spaces, takes no '+', and
// reports overflow, so " 5", "+5", "5x" and "9223372036854775808" are all absent.
std::optional<long long> parseInteger(const std::string& text) {
    long long value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc() || ptr != end || text.empty()) {
        return std::nullopt;
    }
    return value;
}

// Expects integerValue to hold text, as it does after normalizing. A doubleValue written as text,
// such as "NaN", has no number here.
std::optional<double> numberOf(const Json& value) {
    if (value.contains("integerValue")) {
        const auto parsed = parseInteger(value["integerValue"].get<std::string>());
        return parsed ? std::optional<double>(double(*parsed)) : std::nullopt;
    }
    const auto d = value.find("doubleValue");
    if (d != value.end() && d->is_number()) {
        return d->get<double>();
    }
    return std::nullopt;
}

// Integers and doubles share the kind "number", which lets compareValues set 1 against 1.0. Empty
// means that the value is not a one-key object.
std::string kindOf(const Json& value) {
    if (!value.is_object() || value.size() != 1) {
        return "";
    }
    const std::string key = value.begin().key();
    if (key == "integerValue" || key == "doubleValue") {
        return "number";
    }
    return key;
}

int sign(double d) {
    return d < 0 ? -1 : (d > 0 ? 1 : 0);
}

// The database allows 20 levels of maps and arrays in a document; `enclosing` counts the maps
// and arrays around a value.
constexpr int kMaxNesting = 20;

// Declared ahead because values and fields check each other recursively, through maps.
std::optional<std::string> normalizeFieldsAt(Json& fields, int enclosing);

// Checks one value and rewrites it in place. Returns the error text, or nothing on success; after
// an error, parts visited earlier may already be rewritten.
std::optional<std::string> normalizeValueAt(Json& value, int enclosing) {
    if (!value.is_object() || value.size() != 1) {
        return "a value must be an object with exactly one kind";
    }
    const std::string kind = value.begin().key();
    Json& inner = value.begin().value();
    if (kind == "nullValue") {
        // Whatever came with nullValue is replaced, so that stored nulls have one form.
        inner = nullptr;
    } else if (kind == "booleanValue") {
        if (!inner.is_boolean()) {
            return "booleanValue must be true or false";
        }
    } else if (kind == "integerValue") {
        // A JSON number is turned into text, so {"integerValue": 5} becomes {"integerValue": "5"}
        // and later readers need only handle text.
        if (inner.is_number_integer()) {
            inner = std::to_string(inner.get<long long>());
        } else if (!inner.is_string() || !parseInteger(inner.get<std::string>())) {
            return "integerValue must be a 64-bit integer";
        }
    } else if (kind == "doubleValue") {
        if (inner.is_string()) {
            // JSON has no literals for these three doubles, so they are the only texts accepted.
            const auto text = inner.get<std::string>();
            if (text != "NaN" && text != "Infinity" && text != "-Infinity") {
                return "doubleValue must be a number";
            }
        } else if (!inner.is_number()) {
            return "doubleValue must be a number";
        }
    } else if (kind == "stringValue" || kind == "bytesValue" || kind == "referenceValue" ||
               kind == "timestampValue") {
        if (!inner.is_string()) {
            return kind + " must be text";
        }
    } else if (kind == "geoPointValue") {
        if (!inner.is_object()) {
            return "geoPointValue must be an object";
        }
    } else if ((kind == "arrayValue" || kind == "mapValue") && enclosing >= kMaxNesting) {
        // Tested before the array and map branches, so recursion stops here. A map directly in a
        // field has enclosing 0; the twentieth level has 19 and passes, the twenty-first has 20
        // and is refused.
        return "maps and arrays nest more than " + std::to_string(kMaxNesting) + " levels deep";
    } else if (kind == "arrayValue") {
        if (!inner.is_object()) {
            return "arrayValue must be an object";
        }
        // A missing "values" is allowed and means an empty list.
        if (inner.contains("values")) {
            if (!inner["values"].is_array()) {
                return "arrayValue.values must be a list";
            }
            for (auto& element : inner["values"]) {
                // Only direct nesting is refused; a list inside a map inside a list passes.
                if (kindOf(element) == "arrayValue") {
                    return "a list cannot directly hold a list";
                }
                if (auto error = normalizeValueAt(element, enclosing + 1)) {
                    return error;
                }
            }
        }
    } else if (kind == "mapValue") {
        if (!inner.is_object()) {
            return "mapValue must be an object";
        }
        // A missing "fields" is an empty map. The map itself counts as one more level around its
        // fields.
        if (inner.contains("fields")) {
            return normalizeFieldsAt(inner["fields"], enclosing + 1);
        }
    } else {
        return "unknown value kind " + kind;
    }
    return std::nullopt;
}

std::optional<std::string> normalizeFieldsAt(Json& fields, int enclosing) {
    if (!fields.is_object()) {
        return "fields must be an object";
    }
    for (auto it = fields.begin(); it != fields.end(); ++it) {
        if (it.key().empty()) {
            return "a field name cannot be empty";
        }
        if (auto error = normalizeValueAt(it.value(), enclosing)) {
            // Each level puts its own name in front, so a nested error reads like a path: "field
            // a: field b: unknown value kind x".
            return "field " + it.key() + ": " + *error;
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<std::string> normalizeValue(Json& value) {
    return normalizeValueAt(value, 0);
}

std::optional<std::string> normalizeFields(Json& fields) {
    return normalizeFieldsAt(fields, 0);
}

namespace {

// Every text counts one byte more than its length.
std::size_t textSize(const std::string& text) {
    return text.size() + 1;
}

std::size_t fieldsSize(const Json& fields);

// Expects a normalized value: it reads the first key without checking that there is one, and takes
// the inner text without checking its type.
std::size_t valueSize(const Json& value) {
    const std::string& kind = value.begin().key();
    const Json& inner = value.begin().value();
    if (kind == "nullValue" || kind == "booleanValue") {
        return 1;
    }
    if (kind == "stringValue" || kind == "referenceValue") {
        return textSize(inner.get<std::string>());
    }
    if (kind == "bytesValue") {
        // Four base64 characters stand for three bytes, so 8 characters count as 6. Padding is not
        // taken off.
        return inner.get<std::string>().size() * 3 / 4; // base64 text
    }
    if (kind == "geoPointValue") {
        return 16;
    }
    if (kind == "arrayValue") {
        std::size_t size = 0;
        // An absent list counts as empty, and a list adds nothing for itself, only for its
        // elements.
        for (const auto& element : inner.value("values", Json::array())) {
            size += valueSize(element);
        }
        return size;
    }
    if (kind == "mapValue") {
        return fieldsSize(inner.value("fields", Json::object()));
    }
    return 8; // numbers and times
}

std::size_t fieldsSize(const Json& fields) {
    std::size_t size = 0;
    for (auto it = fields.begin(); it != fields.end(); ++it) {
        // A field costs its name and its value, so a nested map also pays for the names inside it.
        size += textSize(it.key()) + valueSize(it.value());
    }
    return size;
}

} // namespace

// Adds 16 and the path segments for the name, then the fields, then 32. For the path "users", "ab"
// and one integer field "n": 16 + 6 + 3 = 25, plus 2 + 8, plus 32, makes 67.
std::size_t storedDocumentSize(const std::vector<std::string>& segments, const Json& fields) {
    std::size_t name = 16;
    for (const auto& segment : segments) {
        name += textSize(segment);
    }
    return name + fieldsSize(fields) + 32;
}

// Splits a dotted path into segments, where backticks allow any characters in one: "a.`b.c`" gives
// "a" and "b.c". Absent for empty text, an empty segment or a badly quoted one.
std::optional<FieldPath> parseFieldPath(std::string_view text) {
    FieldPath path;
    std::size_t i = 0;
    for (;;) {
        std::string segment;
        if (i < text.size() && text[i] == '`') {
            ++i;
            bool closed = false;
            while (i < text.size()) {
                // Moves past the character at once, so after the closing backtick i is already at
                // the dot or at the end.
                const char c = text[i++];
                if (c == '`') {
                    closed = true;
                    break;
                }
                // A backslash may only escape a backslash or a backtick; before anything else, or
                // at the end, the path is refused.
                if (c == '\\') {
                    if (i >= text.size() || (text[i] != '\\' && text[i] != '`')) {
                        return std::nullopt;
                    }
                    segment += text[i++];
                } else {
                    segment += c;
                }
            }
            if (!closed || segment.empty()) {
                return std::nullopt;
            }
        } else {
            // find gives npos when no dot is left, and min turns that into the end of the text.
            const auto end = std::min(text.find('.', i), text.size());
            segment = std::string(text.substr(i, end - i));
            if (!isSimpleSegment(segment)) {
                return std::nullopt;
            }
            i = end;
        }
        path.push_back(std::move(segment));
        // The path may end only after a segment. After a trailing dot the loop runs once more and
        // fails on the empty segment.
        if (i == text.size()) {
            return path;
        }
        // Can only happen after a quoted segment, as in "`a`b"; a plain one stops at a dot or at
        // the end.
        if (text[i] != '.') {
            return std::nullopt;
        }
        ++i;
    }
}

// Follows the path through nested maps: "a.b" reads fields["a"]["mapValue"]["fields"]["b"]. The
// pointer leads into the given tree, so it holds only while that tree lives and is unchanged. Null
// for a missing step, a step that is not a map, or an empty path.
const Json* valueAt(const Json& fields, const FieldPath& path) {
    const Json* current = &fields;
    for (std::size_t k = 0; k < path.size(); ++k) {
        if (!current->is_object()) {
            return nullptr;
        }
        const auto it = current->find(path[k]);
        if (it == current->end()) {
            return nullptr;
        }
        // The last segment returns the typed value whatever its kind; only the steps before it
        // must be maps.
        if (k + 1 == path.size()) {
            return &*it;
        }
        const auto map = it->find("mapValue");
        if (map == it->end() || !map->is_object()) {
            return nullptr;
        }
        const auto inner = map->find("fields");
        if (inner == map->end()) {
            return nullptr;
        }
        current = &*inner;
    }
    return nullptr;
}

// Creates the maps missing on the way. The path must not be empty, since its last segment is used
// without a check.
void setValueAt(Json& fields, const FieldPath& path, Json value) {
    Json* current = &fields;
    for (std::size_t k = 0; k + 1 < path.size(); ++k) {
        Json& slot = (*current)[path[k]];
        // A value of another kind on the way is replaced: setting "a.b" where "a" is text drops
        // the text and makes "a" a map.
        if (!slot.is_object() || !slot.contains("mapValue") || !slot["mapValue"].is_object()) {
            slot = Json{{"mapValue", Json::object()}};
        }
        Json& map = slot["mapValue"];
        if (!map.contains("fields") || !map["fields"].is_object()) {
            map["fields"] = Json::object();
        }
        // Taken only after "fields" has been added, because adding a key to an ordered object can
        // move its entries in memory.
        current = &map["fields"];
    }
    (*current)[path.back()] = std::move(value);
}

// Unlike setValueAt it creates nothing: a missing step means that there is nothing to remove. Maps
// emptied by the removal stay in place. The path must not be empty.
void removeValueAt(Json& fields, const FieldPath& path) {
    Json* current = &fields;
    for (std::size_t k = 0; k + 1 < path.size(); ++k) {
        const auto it = current->find(path[k]);
        if (it == current->end() || !it->contains("mapValue")) {
            return;
        }
        Json& map = (*it)["mapValue"];
        if (!map.is_object() || !map.contains("fields")) {
            return;
        }
        current = &map["fields"];
    }
    if (current->is_object()) {
        current->erase(path.back());
    }
}

// Gives -1, 0 or 1, or nothing when the two have no order: different kinds, malformed values, or
// numbers that numberOf cannot give.
std::optional<int> compareValues(const Json& a, const Json& b) {
    const std::string kind = kindOf(a);
    if (kind.empty() || kind != kindOf(b)) {
        return std::nullopt;
    }
    if (kind == "number") {
        // Two integers are compared exactly, because a double cannot tell 9007199254740992 from
        // 9007199254740993.
        if (a.contains("integerValue") && b.contains("integerValue")) {
            const auto x = parseInteger(a["integerValue"].get<std::string>());
            const auto y = parseInteger(b["integerValue"].get<std::string>());
            if (x && y) {
                return *x < *y ? -1 : (*x > *y ? 1 : 0);
            }
        }
        // At least one side is a double here, so both are compared as doubles.
        const auto x = numberOf(a);
        const auto y = numberOf(b);
        if (!x || !y || std::isnan(*x) || std::isnan(*y)) {
            return std::nullopt;
        }
        return sign(*x - *y);
    }
    const Json& x = a.begin().value();
    const Json& y = b.begin().value();
    if (kind == "nullValue") {
        return 0;
    }
    if (kind == "referenceValue" && x.is_string() && y.is_string()) {
        // Names order segment by segment: "a/b/c" comes before "a/b-x", though '/' > '-'.
        const auto xs = split(x.get<std::string>(), '/');
        const auto ys = split(y.get<std::string>(), '/');
        return std::lexicographical_compare(xs.begin(), xs.end(), ys.begin(), ys.end())
                   ? -1
                   : (std::lexicographical_compare(ys.begin(), ys.end(), xs.begin(), xs.end()) ? 1
                                                                                               : 0);
    }
    // Text compares byte by byte, and false comes before true. Timestamps are text as well, so
    // their order follows time when both have the same fixed-width form, as isoTime writes it.
    if (kind == "booleanValue" || x.is_string()) {
        return x < y ? -1 : (y < x ? 1 : 0);
    }
    // Lists, maps and points: only equality is meaningful here.
    return x == y ? std::optional<int>(0) : std::nullopt;
}

// Values without an order count as different, so a NaN does not equal itself, while integer 1
// equals double 1.0.
bool sameValue(const Json& a, const Json& b) {
    const auto order = compareValues(a, b);
    return order && *order == 0;
}

} // namespace devcloud

namespace devcloud {

// Picks the kind from the JSON type. Text becomes stringValue even when it looks like a time or a
// reference.
Json typedFromPlain(const Json& plain) {
    if (plain.is_null()) {
        return Json{{"nullValue", nullptr}};
    }
    if (plain.is_boolean()) {
        return Json{{"booleanValue", plain}};
    }
    // Must come before the is_number test, which is true for integers too and would make them
    // doubles.
    if (plain.is_number_integer()) {
        return Json{{"integerValue", plain.dump()}};
    }
    if (plain.is_number()) {
        return Json{{"doubleValue", plain}};
    }
    if (plain.is_string()) {
        return Json{{"stringValue", plain}};
    }
    if (plain.is_array()) {
        Json values = Json::array();
        // A list directly inside a list is converted as it stands, though normalizeValue would
        // refuse the result.
        for (const auto& element : plain) {
            values.push_back(typedFromPlain(element));
        }
        return Json{{"arrayValue", {{"values", values}}}};
    }
    return Json{{"mapValue", {{"fields", fieldsFromPlain(plain)}}}};
}

Json fieldsFromPlain(const Json& object) {
    Json fields = Json::object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        fields[it.key()] = typedFromPlain(it.value());
    }
    return fields;
}

// The way back to plain JSON. Times, references and bytes come out as bare text, so converting
// them again gives stringValue: the kind is lost.
Json plainFromTyped(const Json& typed) {
    if (!typed.is_object() || typed.size() != 1) {
        return nullptr;
    }
    const std::string kind = typed.begin().key();
    const Json& inner = typed.begin().value();
    if (kind == "booleanValue" || kind == "stringValue" || kind == "timestampValue" ||
        kind == "doubleValue" || kind == "referenceValue" || kind == "bytesValue") {
        return inner;
    }
    if (kind == "integerValue") {
        // Takes both forms, text and a bare JSON number, so the value need not be normalized
        // first. Text that is no 64-bit integer gives 0.
        const auto parsed =
            parseInteger(inner.is_string() ? inner.get<std::string>() : inner.dump());
        return parsed ? Json(*parsed) : Json(0);
    }
    if (kind == "arrayValue") {
        Json out = Json::array();
        for (const auto& element : inner.value("values", Json::array())) {
            out.push_back(plainFromTyped(element));
        }
        return out;
    }
    if (kind == "mapValue") {
        return plainFromFields(inner.value("fields", Json::object()));
    }
    // Reached by nullValue, and also by geoPointValue and unknown kinds, which have no plain form
    // here.
    return nullptr;
}

// The inverse of fieldsFromPlain, calling plainFromTyped for each field; the two recurse through
// nested maps and keep the order of the fields.
Json plainFromFields(const Json& fields) {
    Json out = Json::object();
    for (auto it = fields.begin(); it != fields.end(); ++it) {
        out[it.key()] = plainFromTyped(it.value());
    }
    return out;
}

} // namespace devcloud
