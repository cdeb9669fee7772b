#pragma once

#include "app/cloud/plain_value.h"

#include <QString>
#include <cstdint>
#include <optional>

// Readers of document fields by kind. A field whose value has another kind reads as absent: a
// real number is not an integer, a null is not a text.
namespace mivo::cloud {

std::optional<QString> textField(const PlainMap& fields, const QString& key);
// The text, or the fallback when the field is absent or no text.
QString textOr(const PlainMap& fields, const QString& key, const QString& fallback = {});
std::optional<std::int64_t> integerField(const PlainMap& fields, const QString& key);
std::optional<bool> boolField(const PlainMap& fields, const QString& key);
const PlainMap* mapField(const PlainMap& fields, const QString& key);
const PlainList* listField(const PlainMap& fields, const QString& key);

// The map as compact JSON text; the fallback when it has no JSON form.
QString jsonTextOf(const PlainMap& map, const QString& fallback);

// A text value, or none for an empty one: how optional times are written.
PlainValue textOrNull(const QString& text);

// "booth:" and the booth's id, the updatedBy of every document the booth writes.
QString boothWriterTag(const QString& boothId);

} // namespace mivo::cloud
