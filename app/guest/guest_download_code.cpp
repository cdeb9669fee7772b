/*
 * Joins the clock's milliseconds and a random number, both in base 36, into a code, and appends a
 * code to a site address.
 */
#include "app/guest/guest_download_code.h"

#include "app/support/clock.h"
#include "platform/crypto.h"

#include <chrono>

namespace mivo::guest {

namespace {

constexpr std::uint64_t kRandomBound = 2147483647;

} // namespace

QString newDownloadCode(const support::Clock& clock, const RandomBelow& randomBelow) {
    const auto sinceEpoch = clock.now().time_since_epoch();
    // Microseconds divided by 1000, rounded down, so that a time before the epoch cannot round up.
    const std::int64_t micros =
        std::chrono::duration_cast<std::chrono::microseconds>(sinceEpoch).count();
    // For -1500 microseconds this gives -((1500 + 999) / 1000) = -2, where plain division would
    // truncate to -1.
    const std::int64_t millis = micros >= 0 ? micros / 1000 : -((-micros + 999) / 1000);
    // An empty function, the default, falls back to the platform's secure source.
    const std::uint64_t random =
        randomBelow ? randomBelow(kRandomBound) : platform::secureRandomBelow(kRandomBound);
    return QString::number(static_cast<qlonglong>(millis), 36) +
           QString::number(static_cast<qulonglong>(random), 36);
}

QString downloadUrlForCode(const QString& publicSiteUrl, const QString& code) {
    return publicSiteUrl + QStringLiteral("/f/") + code;
}

} // namespace mivo::guest
