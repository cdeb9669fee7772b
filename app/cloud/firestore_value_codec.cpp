/*
 * Turns typed JSON values into plain values and back by recursion. Decoding enters through
 * plainValueFromFirestore or mapFromFirestoreFields at level 0; valueAtLevel and mapAtLevel then
 * call each other, and the level passed along stops input that nests too deeply. Encoding goes
 * through firestoreValueFromPlain and firestoreFieldsFromMap, which call each other in the same
 * way but count no levels. No state is kept between calls.
 */
#include "app/cloud/firestore_value_codec.h"

#include "app/cloud/overloaded.h"
#include "platform/timestamp.h"

#include <charconv>
#include <string>

namespace mivo::cloud {

using design::Json;

namespace {

// The decimal integer of an "integerValue", which the database sends as text (a number is taken
// as its text form too); 0 when it is no integer.
std::int64_t integerOf(const Json& value) {
    // dump() gives 7 as "7", which parses, while 7.5 or true become texts that fail the whole-text
    // check below and give 0.
    const std::string text = value.is_string() ? value.get<std::string>() : value.dump();
    std::int64_t result = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, error] = std::from_chars(text.data(), end, result);
    // from_chars stops at the first character it can't use, so "12ab" parses as 12 with ptr short
    // of end; comparing ptr with end turns that into 0. Empty text and numbers beyond 64 bits set
    // an error and give 0 too.
    return error == std::errc() && ptr == end ? result : 0;
}

// The text of a "stringValue" or "timestampValue": empty for null, bad data for anything else.
QString textOf(const Json& value, const char* key) {
    // Null gives an empty text, not none, so the value keeps its text kind.
    if (value.is_null()) {
        return {};
    }
    if (!value.is_string()) {
        throw design::FormatError(std::string("Firestore \"") + key + "\" holds " +
                                  value.type_name() + " where a text is expected");
    }
    return design::json::toQString(value);
}

} // namespace

namespace {

// Declared ahead because valueAtLevel and mapAtLevel call each other.
PlainMap mapAtLevel(const Json& fields, int level);

// The map or list levels above the value so far: the database keeps at most
// kMaxDocumentLevels, so a deeper value read is refused before it is copied further.
PlainValue valueAtLevel(const Json& typed, int level) {
    if (!typed.is_object()) {
        return {};
    }
    if (typed.contains("nullValue")) {
        return {};
    }
    // A kind whose content has the wrong type is passed over here, so a later key of the same
    // object may still match. integerValue below has no such check and ends the search whenever it
    // is present.
    if (const auto it = typed.find("booleanValue"); it != typed.end() && it->is_boolean()) {
        return it->get<bool>();
    }
    if (const auto it = typed.find("integerValue"); it != typed.end()) {
        return integerOf(*it);
    }
    if (const auto it = typed.find("doubleValue"); it != typed.end() && it->is_number()) {
        return it->get<double>();
    }
    if (const auto it = typed.find("stringValue"); it != typed.end()) {
        return textOf(*it, "stringValue");
    }
    if (const auto it = typed.find("timestampValue"); it != typed.end()) {
        return textOf(*it, "timestampValue");
    }
    const bool nests = typed.contains("arrayValue") || typed.contains("mapValue");
    // The level counts the lists and maps around this value. A number inside 20 nested lists is at
    // level 20 and is read; a list in its place would be the 21st and throws.
    if (nests && level >= kMaxDocumentLevels) {
        throw design::FormatError("A document value nests more than " +
                                  std::to_string(kMaxDocumentLevels) + " map or list levels.");
    }
    if (const auto it = typed.find("arrayValue"); it != typed.end() && it->is_object()) {
        PlainList list;
        if (const auto values = it->find("values"); values != it->end() && values->is_array()) {
            for (const auto& element : *values) {
                list.push_back(valueAtLevel(element, level + 1));
            }
        }
        return list;
    }
    if (const auto it = typed.find("mapValue"); it != typed.end() && it->is_object()) {
        const auto fields = it->find("fields");
        // Only this step and the list step above raise the level, so a map counts once, however
        // many entries it has.
        return fields == it->end() ? PlainMap() : mapAtLevel(*fields, level + 1);
    }
    return {};
}

PlainMap mapAtLevel(const Json& fields, int level) {
    PlainMap map;
    if (!fields.is_object()) {
        return map;
    }
    for (const auto& [key, value] : fields.items()) {
        // The level is passed on unchanged because the caller has already counted this map. For a
        // document's own fields it is 0, so the document itself is not a level.
        map.set(QString::fromStdString(key), valueAtLevel(value, level));
    }
    return map;
}

} // namespace

PlainValue plainValueFromFirestore(const Json& typed) {
    return valueAtLevel(typed, 0);
}

PlainMap mapFromFirestoreFields(const Json& fields) {
    return mapAtLevel(fields, 0);
}

Json firestoreValueFromPlain(const PlainValue& value) {
    return std::visit(Overloaded{
                          [](std::monostate) {
                              return Json{{"nullValue", nullptr}};
                          },
                          [](bool v) {
                              return Json{{"booleanValue", v}};
                          },
                          [](std::int64_t v) {
                              return Json{{"integerValue", std::to_string(v)}};
                          },
                          [](double v) {
                              return Json{{"doubleValue", v}};
                          },
                          [](const QString& v) {
                              return Json{{"stringValue", design::json::text(v)}};
                          },
                          [](DateTime v) {
                              return Json{{"timestampValue", platform::isoTimestampUtc(v)}};
                          },
                          [](const PlainList& list) {
                              // Starting from an explicit array makes an empty list come out as []
                              // and not as null.
                              Json values = Json::array();
                              for (const auto& element : list) {
                                  values.push_back(firestoreValueFromPlain(element));
                              }
                              return Json{{"arrayValue", {{"values", values}}}};
                          },
                          [](const PlainMap& map) {
                              return Json{{"mapValue", {{"fields", firestoreFieldsFromMap(map)}}}};
                          },
                      },
                      value.storage());
}

Json firestoreFieldsFromMap(const PlainMap& map) {
    // An explicit object makes an empty map come out as {} and not as null.
    Json fields = Json::object();
    for (const auto& [key, value] : map) {
        fields[key.toStdString()] = firestoreValueFromPlain(value);
    }
    return fields;
}

} // namespace mivo::cloud
