/*
 * Reads typed values from a document's field map and builds a few values that go into documents.
 * The typed readers share one lookup, which gives null both for a missing key and for a value of
 * another kind. Text, number and flag readers copy what it finds, while the map and list readers
 * pass the pointer on, so their result must not outlive the map.
 */
#include "app/cloud/document_fields.h"

#include "app/design/json.h"

namespace mivo::cloud {
namespace {

template <typename T>
const T* fieldOf(const PlainMap& fields, const QString& key) {
    const PlainValue* value = fields.find(key);
    return value == nullptr ? nullptr : value->get<T>();
}

} // namespace

std::optional<QString> textField(const PlainMap& fields, const QString& key) {
    const QString* text = fieldOf<QString>(fields, key);
    return text == nullptr ? std::nullopt : std::optional<QString>(*text);
}

QString textOr(const PlainMap& fields, const QString& key, const QString& fallback) {
    const QString* text = fieldOf<QString>(fields, key);
    // A text that is present but empty wins over the fallback.
    return text == nullptr ? fallback : *text;
}

std::optional<std::int64_t> integerField(const PlainMap& fields, const QString& key) {
    const std::int64_t* number = fieldOf<std::int64_t>(fields, key);
    return number == nullptr ? std::nullopt : std::optional<std::int64_t>(*number);
}

std::optional<bool> boolField(const PlainMap& fields, const QString& key) {
    const bool* flag = fieldOf<bool>(fields, key);
    return flag == nullptr ? std::nullopt : std::optional<bool>(*flag);
}

const PlainMap* mapField(const PlainMap& fields, const QString& key) {
    return fieldOf<PlainMap>(fields, key);
}

const PlainList* listField(const PlainMap& fields, const QString& key) {
    return fieldOf<PlainList>(fields, key);
}

QString jsonTextOf(const PlainMap& map, const QString& fallback) {
    try {
        return QString::fromStdString(design::json::dump(PlainValue(map).toJson()));
    } catch (const design::FormatError&) {
        // Other exceptions pass through to the caller.
        return fallback;
    }
}

PlainValue textOrNull(const QString& text) {
    // textOr with its default fallback reads the null back as an empty text.
    return text.isEmpty() ? PlainValue() : PlainValue(text);
}

QString boothWriterTag(const QString& boothId) {
    return QStringLiteral("booth:") + boothId;
}

} // namespace mivo::cloud
