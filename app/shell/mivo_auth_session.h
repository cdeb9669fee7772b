#pragma once

#include "app/design/json.h"

#include <QString>
#include <chrono>
#include <optional>

namespace mivo::shell {

// The signed-in operator's session. Only the sign-in client holds one: the refresh token in it
// is the one credential that outlives a restart.
class MivoAuthSession {
  public:
    using TimePoint = std::chrono::system_clock::time_point;

    MivoAuthSession(QString email, QString idToken, QString refreshToken, TimePoint expiresAt,
                    QString displayName = {});

    const QString& email() const { return email_; }
    const QString& idToken() const { return idToken_; }
    const QString& refreshToken() const { return refreshToken_; }
    // When the ID token expires, by the booth's clock, to the millisecond.
    TimePoint expiresAt() const { return expiresAt_; }
    const QString& displayName() const { return displayName_; }

    // {"email", "idToken", "refreshToken", "expiresAt" (local ISO time, no zone), "displayName"}.
    design::Json toJson() const;
    // The session of such an object; none when a field is missing or of another kind, or the
    // expiry is no ISO-8601 time (one without a zone is local time).
    static std::optional<MivoAuthSession> fromJson(const design::Json& json);

    bool operator==(const MivoAuthSession&) const = default;

  private:
    QString email_;
    QString idToken_;
    QString refreshToken_;
    TimePoint expiresAt_;
    QString displayName_;
};

// The expiry that an ID token carries itself: its middle part, base64url-decoded, as a JSON
// object whose "exp" (an integer or a numeric text) counts seconds since 1970 UTC. None for any
// other shape.
std::optional<MivoAuthSession::TimePoint> idTokenExpiry(const QString& idToken);

// The earlier of the token's own expiry and the session's.
MivoAuthSession::TimePoint effectiveExpiry(const MivoAuthSession& session);

// How long before its expiry a token is refreshed.
inline constexpr std::chrono::seconds kRefreshMargin{300};

// Whether the session's token is due for a refresh at now.
bool needsRefresh(const MivoAuthSession& session, MivoAuthSession::TimePoint now);

} // namespace mivo::shell
