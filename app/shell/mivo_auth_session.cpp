/*
 * Holds a signed-in session, converts it to and from JSON, and decides when its ID token is due
 * for a refresh. needsRefresh asks effectiveExpiry, which weighs the expiry saved with the session
 * against the one idTokenExpiry reads inside the token. Both readers, fromJson and idTokenExpiry,
 * bound times by kMaxSeconds before they build a TimePoint, and answer with an empty optional when
 * the input has the wrong shape.
 */
#include "app/shell/mivo_auth_session.h"

#include "app/devices/local_timestamp.h"

#include <QByteArray>
#include <QDateTime>
#include <QStringList>
#include <cmath>
#include <cstdlib>

namespace mivo::shell {
namespace {

using Json = design::Json;

std::optional<QString> textField(const Json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string()) {
        return std::nullopt;
    }
    return design::json::toQString(*it);
}

// The clock's nanoseconds reach about 292 years either side of 1970; a time beyond that is no
// usable expiry.
constexpr std::int64_t kMaxSeconds = 9'000'000'000;

std::optional<MivoAuthSession::TimePoint> parseIsoTime(const QString& text) {
    const QDateTime time = QDateTime::fromString(text, Qt::ISODateWithMs);
    // The range is checked before the conversion to the clock's nanoseconds: 9,000,000,000 s is
    // 9.0e18 ns, under the 64-bit limit of about 9.22e18, while a year such as 2500 would
    // overflow.
    if (!time.isValid() || std::llabs(time.toMSecsSinceEpoch() / 1000) > kMaxSeconds) {
        return std::nullopt;
    }
    return MivoAuthSession::TimePoint(std::chrono::milliseconds(time.toMSecsSinceEpoch()));
}

// An integer or a numeric text, as whole seconds.
std::optional<std::int64_t> wholeSeconds(const Json& value) {
    if (value.is_number_integer()) {
        return value.get<std::int64_t>();
    }
    if (value.is_number_float()) {
        const double number = value.get<double>();
        // JSON may write a whole number as 1709211909.0, which is taken, while 1.5 is refused. The
        // 1e15 bound keeps the cast within 64 bits; the caller applies the narrower kMaxSeconds.
        if (std::isfinite(number) && number == std::floor(number) && std::fabs(number) < 1e15) {
            return static_cast<std::int64_t>(number);
        }
        return std::nullopt;
    }
    if (value.is_string()) {
        bool ok = false;
        const qlonglong number = design::json::toQString(value).trimmed().toLongLong(&ok);
        if (ok) {
            return number;
        }
    }
    return std::nullopt;
}

} // namespace

MivoAuthSession::MivoAuthSession(QString email, QString idToken, QString refreshToken,
                                 TimePoint expiresAt, QString displayName)
    : email_(std::move(email)), idToken_(std::move(idToken)),
      refreshToken_(std::move(refreshToken)),
      // The saved form keeps milliseconds, so the session keeps no more than it can save.
      expiresAt_(std::chrono::floor<std::chrono::milliseconds>(expiresAt)),
      displayName_(std::move(displayName)) {}

design::Json MivoAuthSession::toJson() const {
    Json json = Json::object();
    json["email"] = design::json::text(email_);
    json["idToken"] = design::json::text(idToken_);
    json["refreshToken"] = design::json::text(refreshToken_);
    json["expiresAt"] = devices::isoTimestampLocal(expiresAt_);
    json["displayName"] = design::json::text(displayName_);
    return json;
}

std::optional<MivoAuthSession> MivoAuthSession::fromJson(const Json& json) {
    if (!json.is_object()) {
        return std::nullopt;
    }
    auto email = textField(json, "email");
    auto idToken = textField(json, "idToken");
    auto refreshToken = textField(json, "refreshToken");
    const auto expiresText = textField(json, "expiresAt");
    if (!email || !idToken || !refreshToken || !expiresText) {
        return std::nullopt;
    }
    const auto expiresAt = parseIsoTime(*expiresText);
    if (!expiresAt) {
        return std::nullopt;
    }
    // Only displayName is optional: if it is missing or no text, the session is still returned,
    // with an empty name.
    return MivoAuthSession(std::move(*email), std::move(*idToken), std::move(*refreshToken),
                           *expiresAt, textField(json, "displayName").value_or(QString()));
}

std::optional<MivoAuthSession::TimePoint> idTokenExpiry(const QString& idToken) {
    const QStringList parts = idToken.split(QLatin1Char('.'));
    // Empty parts count, so "a.b." has three and "a.b" two.
    if (parts.size() != 3) {
        return std::nullopt;
    }
    // The abort flag makes a foreign character fail the decoding; by default Qt skips such
    // characters and decodes the rest.
    const auto decoded = QByteArray::fromBase64Encoding(
        parts[1].toLatin1(),
        QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) {
        return std::nullopt;
    }
    const auto payload = design::json::tryParse(decoded.decoded.toStdString());
    if (!payload || !payload->is_object()) {
        return std::nullopt;
    }
    const auto exp = payload->find("exp");
    if (exp == payload->end()) {
        return std::nullopt;
    }
    const auto seconds = wholeSeconds(*exp);
    if (!seconds || std::llabs(*seconds) > kMaxSeconds) {
        return std::nullopt;
    }
    return MivoAuthSession::TimePoint(std::chrono::seconds(*seconds));
}

MivoAuthSession::TimePoint effectiveExpiry(const MivoAuthSession& session) {
    const auto own = idTokenExpiry(session.idToken());
    // A token without a readable expiry leaves the session's own to decide.
    return own && *own < session.expiresAt() ? *own : session.expiresAt();
}

bool needsRefresh(const MivoAuthSession& session, MivoAuthSession::TimePoint now) {
    // Strictly later, so a token with exactly 300 s left is not yet due: with the expiry at 1000
    // s, a now of 700 s gives false and 701 s true.
    return now > effectiveExpiry(session) - kRefreshMargin;
}

} // namespace mivo::shell
