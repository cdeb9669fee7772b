#pragma once

#include <QString>
#include <QStringView>
#include <cstdint>

namespace mivo::storage {

// The largest random part of a record id, plus one: the part is drawn below this bound.
inline constexpr std::uint32_t recordIdRandomBound = 2147483647;

// kind, "-", the time in UTC microseconds since the Unix epoch, "-" and the random part in
// lower-case base 36. Ids are opaque: nothing parses them.
QString formatRecordId(QStringView kind, std::int64_t epochMicros, std::uint32_t random);

// A new id of the kind ("event", "prompt", "asset", "session", "photo") at the current time,
// with a random part from the system's secure generator.
QString newRecordId(QStringView kind);

// The current UTC time in whole microseconds since the Unix epoch (ids and file names).
std::int64_t utcEpochMicrosNow();

// The current UTC time in the one text form the store writes (see platform/timestamp.h).
QString storeTimestampNow();

} // namespace mivo::storage
