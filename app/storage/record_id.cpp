/*
 * Builds record ids and time texts: newRecordId reads the clock and the secure generator and
 * passes both to formatRecordId, which depends on its arguments alone and so gives repeatable
 * results.
 */
#include "app/storage/record_id.h"

#include "platform/crypto.h"
#include "platform/timestamp.h"

#include <chrono>

namespace mivo::storage {

QString formatRecordId(QStringView kind, std::int64_t epochMicros, std::uint32_t random) {
    return kind.toString() + QLatin1Char('-') + QString::number(epochMicros) + QLatin1Char('-') +
           QString::number(random, 36);
}

std::int64_t utcEpochMicrosNow() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

QString newRecordId(QStringView kind) {
    const std::int64_t micros = utcEpochMicrosNow();
    // The bound is below 2^31, so narrowing a value drawn under it loses nothing.
    const auto random =
        static_cast<std::uint32_t>(platform::secureRandomBelow(recordIdRandomBound));
    return formatRecordId(kind, micros, random);
}

QString storeTimestampNow() {
    return QString::fromStdString(platform::isoTimestampUtcNow());
}

} // namespace mivo::storage
