/*
 * Stores maps as a vector of pairs searched from the front, and converts plain values to and from
 * JSON. Going out, toJson picks a branch by the kind held and calls itself for the elements of
 * lists and maps. Coming in, fromJson and plainMapFromJson call each other for nested objects, and
 * a kind without a plain form leaves through unsupported, which throws. A date-time does not keep
 * its kind on a round trip: it goes out as text and returns as a QString.
 */
#include "app/cloud/plain_value.h"

#include "app/cloud/overloaded.h"
#include "platform/timestamp.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace mivo::cloud {

using design::Json;

// PlainValue contains a PlainMap by value, so the header can only declare these members; copying,
// moving and destroying the entries needs PlainValue complete, as it is here.
PlainMap::PlainMap() = default;
PlainMap::PlainMap(std::initializer_list<Entry> entries) {
    // Going through set merges duplicate keys: {a: 1, b: 2, a: 3} becomes a = 3, b = 2, with a
    // still first.
    for (const auto& [key, value] : entries) {
        set(key, value);
    }
}
PlainMap::PlainMap(const PlainMap&) = default;
PlainMap::PlainMap(PlainMap&&) noexcept = default;
PlainMap& PlainMap::operator=(const PlainMap&) = default;
PlainMap& PlainMap::operator=(PlainMap&&) noexcept = default;
PlainMap::~PlainMap() = default;

const PlainValue* PlainMap::find(const QString& key) const {
    const auto it = std::find_if(entries_.begin(), entries_.end(),
                                 [&](const Entry& entry) { return entry.first == key; });
    // Points into the vector, so a later set that appends may reallocate and leave the pointer
    // dangling.
    return it == entries_.end() ? nullptr : &it->second;
}

void PlainMap::set(QString key, PlainValue value) {
    const auto it = std::find_if(entries_.begin(), entries_.end(),
                                 [&](const Entry& entry) { return entry.first == key; });
    if (it != entries_.end()) {
        it->second = std::move(value);
    } else {
        entries_.emplace_back(std::move(key), std::move(value));
    }
}

std::size_t PlainMap::size() const {
    return entries_.size();
}
bool PlainMap::empty() const {
    return entries_.empty();
}
std::vector<PlainMap::Entry>::const_iterator PlainMap::begin() const {
    return entries_.begin();
}
std::vector<PlainMap::Entry>::const_iterator PlainMap::end() const {
    return entries_.end();
}

std::vector<QString> PlainMap::keys() const {
    std::vector<QString> keys;
    keys.reserve(entries_.size());
    for (const auto& entry : entries_) {
        keys.push_back(entry.first);
    }
    return keys;
}

bool PlainMap::operator==(const PlainMap& other) const {
    // Order and kind both count: a map set as a, b differs from one set as b, a, and integer 2
    // differs from double 2.0.
    return entries_ == other.entries_;
}

namespace {

[[noreturn]] void unsupported(const Json& json) {
    // dump() of binary data shows its bytes; a short form is enough to name the culprit.
    std::string text = json.is_binary() ? "binary data" : json.dump();
    throw std::invalid_argument("Unsupported Firestore value: " + text);
}

} // namespace

Json PlainValue::toJson() const {
    return std::visit(Overloaded{
                          [](std::monostate) { return Json(nullptr); },
                          [](bool value) { return Json(value); },
                          [](std::int64_t value) { return Json(value); },
                          [](double value) { return Json(value); },
                          [](const QString& value) { return design::json::text(value); },
                          [](DateTime value) { return Json(platform::isoTimestampUtc(value)); },
                          [](const PlainList& list) {
                              // Starting from array() makes an empty list [] rather than null;
                              // object() below does the same for an empty map.
                              Json array = Json::array();
                              for (const auto& element : list) {
                                  array.push_back(element.toJson());
                              }
                              return array;
                          },
                          [](const PlainMap& map) {
                              Json object = Json::object();
                              for (const auto& [key, value] : map) {
                                  object[key.toStdString()] = value.toJson();
                              }
                              return object;
                          },
                      },
                      value_);
}

PlainValue PlainValue::fromJson(const Json& json) {
    switch (json.type()) {
    case Json::value_t::null:
        return {};
    case Json::value_t::boolean:
        return json.get<bool>();
    case Json::value_t::number_integer:
        return json.get<std::int64_t>();
    case Json::value_t::number_unsigned: {
        const auto value = json.get<std::uint64_t>();
        // The JSON parser stores non-negative integers as unsigned, so an ordinary 7 takes this
        // branch. 9223372036854775807 still passes, while one more throws instead of turning
        // negative in the cast.
        if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            unsupported(json);
        }
        return static_cast<std::int64_t>(value);
    }
    case Json::value_t::number_float:
        return json.get<double>();
    case Json::value_t::string:
        return design::json::toQString(json);
    case Json::value_t::array: {
        PlainList list;
        list.reserve(json.size());
        for (const auto& element : json) {
            list.push_back(fromJson(element));
        }
        return list;
    }
    case Json::value_t::object:
        return plainMapFromJson(json);
    default:
        unsupported(json);
    }
}

PlainMap plainMapFromJson(const Json& object) {
    // Direct callers may pass another kind. Without this check, items() on the array [5] would
    // yield the index as key and give {"0": 5}.
    if (!object.is_object()) {
        unsupported(object);
    }
    PlainMap map;
    for (const auto& [key, value] : object.items()) {
        map.set(QString::fromStdString(key), PlainValue::fromJson(value));
    }
    return map;
}

} // namespace mivo::cloud
