#pragma once

#include "app/devices/boundary_reader.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <cstdint>
#include <optional>

// The native core's records read field by field: each field as its type crosses the boundary,
// in the order the record's reader names them. A record that stands inside another adds a
// `readField` of its own beside its reader.
namespace mivo::devices::native {

inline void readField(BoundaryReader& reader, bool& value) {
    value = reader.readBool();
}
inline void readField(BoundaryReader& reader, std::uint32_t& value) {
    value = reader.readU32();
}
inline void readField(BoundaryReader& reader, std::uint64_t& value) {
    value = reader.readU64();
}
inline void readField(BoundaryReader& reader, float& value) {
    value = reader.readF32();
}
inline void readField(BoundaryReader& reader, QString& value) {
    value = reader.readText();
}
inline void readField(BoundaryReader& reader, QByteArray& value) {
    value = reader.readBytes();
}

template <typename T>
T readValue(BoundaryReader& reader) {
    T value{};
    readField(reader, value);
    return value;
}

template <typename T>
void readField(BoundaryReader& reader, std::optional<T>& value) {
    value = reader.readOptional(readValue<T>);
}

template <typename T>
void readField(BoundaryReader& reader, QList<T>& value) {
    value = reader.readList(readValue<T>);
}

// A record of the fields, read in the order given.
template <typename Record, typename... Field>
Record readFields(BoundaryReader& reader, Field Record::*... fields) {
    Record record;
    (readField(reader, record.*fields), ...);
    return record;
}

} // namespace mivo::devices::native
