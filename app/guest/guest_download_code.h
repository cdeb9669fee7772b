#pragma once

#include <QString>
#include <cstdint>
#include <functional>

namespace mivo::support {
class Clock;
}

namespace mivo::guest {

// A secure random integer from 0 up to, not including, the bound.
using RandomBelow = std::function<std::uint64_t(std::uint64_t bound)>;

// A session's download code: the time in UTC milliseconds in base 36, directly followed by a
// secure random integer below 2147483647 in base 36 (lower-case digits and letters, no separator,
// no fixed length). The time keeps codes of one booth apart; the random part keeps them from being
// guessed, since the code alone opens the guest's photos.
QString newDownloadCode(const support::Clock& clock, const RandomBelow& randomBelow = {});

// The download page of a code on the public web site: the site's address, "/f/" and the code.
QString downloadUrlForCode(const QString& publicSiteUrl, const QString& code);

} // namespace mivo::guest
