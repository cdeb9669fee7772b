#pragma once

#include <QString>

namespace mivo::support {

// What replaces a secret in logs and error reports.
inline constexpr char16_t kRedacted[] = u"[redacted]";

// The text with every secret it carries replaced by kRedacted, for anything that is logged or
// sent to the error-reporting service: the values of the "key" and "auth" query parameters (and
// of the token parameters that carry bearer tokens in URLs), a bearer token after "Bearer ", and
// the user information (user:password@) of a URL. Everything else stays as it was.
QString redactSecrets(const QString& text);

} // namespace mivo::support
