#pragma once

#include "app/cloud/plain_value.h"
#include "app/design/json.h"

// The document database's typed field values ({"stringValue": "a"}, {"integerValue": "5"},
// {"mapValue": {"fields": {...}}}, ...) and the plain values the rest of the booth works with.
namespace mivo::cloud {

// Decoding never fails on an unknown or malformed kind: it gives none. Integers travel as
// decimal text and read back as integers (0 when the text is no integer); doubles given as text
// (the database's form of NaN and the infinities) read back as none; timestamps read back as
// their ISO-8601 text. A "stringValue" or "timestampValue" that is neither text nor null is bad
// data and fails with design::FormatError, as does a value with more than kMaxDocumentLevels
// map or list levels (the database's own limit).
inline constexpr int kMaxDocumentLevels = 20;
PlainValue plainValueFromFirestore(const design::Json& typed);
// Every entry of a fields object, keys and their order kept; a non-object gives an empty map.
PlainMap mapFromFirestoreFields(const design::Json& fields);

// A date-time is written as UTC ISO-8601 with milliseconds (microseconds when they are not
// zero). A double that is not finite is kept here and refused when the request body is written.
design::Json firestoreValueFromPlain(const PlainValue& value);
design::Json firestoreFieldsFromMap(const PlainMap& map);

} // namespace mivo::cloud
