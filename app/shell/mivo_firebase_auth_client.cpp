/*
 * Signs accounts in and up over HTTP, keeps the session in memory and in a file, and renews its ID
 * token. Answers pass through decodeAnswer and then sessionFromAnswer, and a new session is
 * written to the file before it replaces the one in memory. Callers that need a token take the
 * session from memory or restore it from the file, and concurrent refreshes share one flight. Two
 * kinds of ticket guard the steps after a wait: one tells whether the client still exists, the
 * other whether the session being refreshed is still current.
 */
#include "app/shell/mivo_firebase_auth_client.h"

#include "app/design/errors.h"
#include "app/devices/booth_log.h"
#include "app/devices/local_timestamp.h"
#include "app/shell/refresh_flight.h"
#include "app/support/http_client.h"
#include "app/support/secret_redaction.h"
#include "platform/timestamp.h"

#include <QCoro/QCoroSignal>
#include <QUrlQuery>
#include <algorithm>
#include <cmath>
#include <filesystem>

namespace mivo::shell {
namespace {

namespace fs = std::filesystem;
using design::Json;
using TimePoint = MivoAuthSession::TimePoint;

constexpr std::chrono::seconds kDefaultLifetime{3600};
// Beyond this a lifetime is no usable answer (and would overflow the clock); it is capped.
constexpr double kLongestLifetimeSeconds = 10.0 * 365 * 24 * 3600;

QString pathText(const fs::path& path) {
    return QString::fromStdString(path.string());
}

QString localTimeText(TimePoint time) {
    return QString::fromStdString(devices::isoTimestampLocal(time));
}

// The text of an error, stripped of anything secret it might carry.
QString errorText(const std::exception& failure) {
    return support::redactSecrets(QString::fromStdString(failure.what()));
}

// The decoded answer of a call: a JSON object for a success; a refusal becomes the
// MivoAuthException of the service's message.
Json decodeAnswer(const AuthHttpAnswer& answer) {
    // The decoder's own message quotes the body, which may hold tokens, so it is not passed on.
    auto json = design::json::tryParse(answer.body.toStdString());
    // A body that does not parse is a format error whatever the status, so an HTML page sent with
    // status 502 ends here and not as a refusal.
    if (!json) {
        throw design::FormatError("the service answered with status " +
                                  std::to_string(answer.status) + " and a body that is no JSON");
    }
    if (support::isSuccessStatus(answer.status)) {
        if (!json->is_object()) {
            throw MivoAuthException(MivoAuthErrorCode::unexpectedResponse);
        }
        return std::move(*json);
    }
    // The message is looked for in {"error": {"message": "..."}}. In any other shape it stays
    // empty, and the refusal is still thrown with whatever code authErrorCodeOf gives for none.
    std::optional<QString> message;
    if (json->is_object()) {
        const Json* error = design::json::present(*json, "error");
        const Json* text =
            error && error->is_object() ? design::json::present(*error, "message") : nullptr;
        if (text && text->is_string()) {
            message = design::json::toQString(*text);
        }
    }
    throw MivoAuthException(authErrorCodeOf(message), message);
}

// A value that is no string reads like a missing one, so callers need only one fallback.
std::optional<QString> answerText(const Json& answer, const char* key) {
    const Json* value = design::json::present(answer, key);
    if (value && value->is_string()) {
        return design::json::toQString(*value);
    }
    return std::nullopt;
}

// The lifetime in an answer, a number or a numeric text; an hour when it is neither.
std::chrono::milliseconds lifetimeOf(const Json& answer, const char* key) {
    const Json* value = design::json::present(answer, key);
    std::optional<double> seconds;
    if (value && value->is_number()) {
        seconds = value->get<double>();
    } else if (value && value->is_string()) {
        bool ok = false;
        const double number = design::json::toQString(*value).trimmed().toDouble(&ok);
        if (ok) {
            seconds = number;
        }
    }
    // The texts "inf" and "nan" convert too. NaN would pass through the clamp below unchanged, and
    // casting it to an integer is undefined.
    if (!seconds || !std::isfinite(*seconds)) {
        return kDefaultLifetime;
    }
    // The cap is 315,360,000 seconds, which in milliseconds still fits the integer easily.
    // "3599.5" becomes 3,599,500 ms, and a negative lifetime stays negative, which puts the expiry
    // before now.
    const double capped =
        std::clamp(*seconds, -kLongestLifetimeSeconds, kLongestLifetimeSeconds) * 1000.0;
    return std::chrono::milliseconds(static_cast<std::int64_t>(capped));
}

// The session of a sign-in, sign-up or refresh answer received at now.
MivoAuthSession sessionFromAnswer(const Json& answer, const QString& knownEmail, bool refresh,
                                  TimePoint now) {
    // The token service names its fields with underscores, the identity service in camel case;
    // refresh says whose answer this is.
    const auto idToken = answerText(answer, refresh ? "id_token" : "idToken");
    const auto refreshToken = answerText(answer, refresh ? "refresh_token" : "refreshToken");
    if (!idToken || !refreshToken) {
        throw design::FormatError("the service's answer carries no ID token and refresh token");
    }
    // An answer without an email keeps the one already known. The expiry counts from the receipt
    // of the answer on the local clock: 3600 received at 12:00 expires at 13:00.
    return MivoAuthSession(answerText(answer, "email").value_or(knownEmail), *idToken,
                           *refreshToken,
                           now + lifetimeOf(answer, refresh ? "expires_in" : "expiresIn"),
                           answerText(answer, "displayName").value_or(QString()));
}

QByteArray jsonBody(const Json& json) {
    return QByteArray::fromStdString(design::json::dump(json));
}

} // namespace

// A MivoAuthException arises only once the service has answered with JSON. All else, such as a
// time limit passed, an unparsable body or a session that ended, is put under
// network-or-transient. Of a refusal only the code's name is given, not the service's message.
QString refreshFailureReason(const std::exception& failure) {
    if (const auto* refusal = dynamic_cast<const MivoAuthException*>(&failure)) {
        return QStringLiteral("auth-rejected: ") + authErrorCodeName(refusal->code());
    }
    return QStringLiteral("network-or-transient: ") + errorText(failure);
}

MivoFirebaseAuthClient::MivoFirebaseAuthClient(MivoAuthSettings settings,
                                               AuthSessionFile sessionFile,
                                               std::shared_ptr<const support::Clock> clock,
                                               std::shared_ptr<support::TimerFactory> timers)
    : settings_(std::move(settings)), sessionFile_(std::move(sessionFile)),
      clock_(std::move(clock)), http_(std::move(timers)) {}

MivoFirebaseAuthClient::~MivoFirebaseAuthClient() {
    // The tickets go first, so that a call resumed by the closing of http_ already finds its
    // ticket void and keeps off the members.
    lifetime_.close();
    http_.close();
}

void MivoFirebaseAuthClient::close() {
    // lifetime_ stays open here, because the object and its members still exist.
    http_.close();
}

// A host path of "/auth/" and the path "/v1/token" give "/auth/v1/token". A query that the host
// carried is replaced by the key.
QUrl MivoFirebaseAuthClient::serviceUrl(const QUrl& host, const QString& path) const {
    QUrl url = host;
    QString base = url.path();
    while (base.endsWith(QLatin1Char('/'))) {
        base.chop(1);
    }
    url.setPath(base + path);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("key"), settings_.webApiKey);
    url.setQuery(query);
    return url;
}

// After the wait nothing of this object is used, so no ticket is needed here. A caller that goes
// on to touch members must hold its own, as accountCall does.
QCoro::Task<Json> MivoFirebaseAuthClient::postJson(QUrl url, QByteArray body) {
    auto posting = http_.post(std::move(url), QByteArrayLiteral("application/json"),
                              std::move(body), settings_.requestLimit);
    const AuthHttpAnswer answer = co_await posting;
    co_return decodeAnswer(answer);
}

QCoro::Task<MivoAuthSession> MivoFirebaseAuthClient::signIn(QString email, QString password) {
    return accountCall(MivoAuthMode::signIn, std::move(email), std::move(password));
}

QCoro::Task<MivoAuthSession> MivoFirebaseAuthClient::signUp(QString email, QString password) {
    return accountCall(MivoAuthMode::signUp, std::move(email), std::move(password));
}

// The parameters are taken by value because the coroutine's frame must own them across the wait:
// email is read again when the answer is in.
QCoro::Task<MivoAuthSession> MivoFirebaseAuthClient::accountCall(MivoAuthMode mode, QString email,
                                                                 QString password) {
    const bool signingIn = mode == MivoAuthMode::signIn;
    Json body = Json::object();
    body["email"] = design::json::text(email);
    body["password"] = design::json::text(password);
    // Asks for the tokens in the answer; sessionFromAnswer throws when either is missing.
    body["returnSecureToken"] = true;
    const QUrl url = serviceUrl(settings_.identityHost,
                                signingIn ? QStringLiteral("/v1/accounts:signInWithPassword")
                                          : QStringLiteral("/v1/accounts:signUp"));
    // Taken before the wait, since afterwards lifetime_ itself may be gone and could not be asked.
    const support::TaskTicket alive = lifetime_.current();
    auto posting = postJson(url, jsonBody(body));
    const Json answer = co_await posting;
    if (!alive) {
        throw AuthHttpError("the sign-in client is closed");
    }
    MivoAuthSession session = sessionFromAnswer(answer, email, false, clock_->now());
    // The file comes first: if writing throws, memory still holds the previous session and its
    // refresh goes on undisturbed.
    sessionFile_.write(session);
    session_ = session;
    // A refresh of the previous session still under way must not replace this one.
    sessions_.invalidate();
    // The next refresh then starts a flight with the new session's token. Callers waiting on the
    // old flight hold their own reference and still get its outcome.
    refresh_.reset();
    devices::authLog((signingIn ? QStringLiteral("signIn: success email=\"")
                                : QStringLiteral("signUp: account created email=\"")) +
                     session.email() + QLatin1Char('"'));
    co_return session;
}

QCoro::Task<> MivoFirebaseAuthClient::sendEmailVerification(MivoAuthSession session) {
    Json body = Json::object();
    body["requestType"] = "VERIFY_EMAIL";
    body["idToken"] = design::json::text(session.idToken());
    auto posting =
        postJson(serviceUrl(settings_.identityHost, QStringLiteral("/v1/accounts:sendOobCode")),
                 jsonBody(body));
    // The answer's content is not needed, but waiting for it passes a refusal or failed call on to
    // the caller.
    co_await posting;
}

QCoro::Task<> MivoFirebaseAuthClient::sendPasswordResetEmail(QString email, QString locale) {
    Json body = Json::object();
    body["email"] = design::json::text(email);
    body["locale"] = design::json::text(locale);
    // This address is used as configured, without the key that serviceUrl adds for the other
    // services.
    auto posting = postJson(settings_.passwordResetUrl, jsonBody(body));
    co_await posting;
}

// Copies, narrows the mode and only then deletes, so that a failure on the way leaves the legacy
// file in place. Failures are only logged, because restoring goes on without the migration.
void MivoFirebaseAuthClient::migrateLegacyFile() {
    const fs::path& file = sessionFile_.file();
    const fs::path& legacy = sessionFile_.legacyFile();
    try {
        // A file already at the new place wins; the legacy one then stays untouched until signOut
        // removes it.
        if (file == legacy || fs::exists(file) || !fs::exists(legacy)) {
            return;
        }
        fs::create_directories(file.parent_path());
        fs::copy_file(legacy, file);
        // It holds the tokens, whatever mode the old file had.
        fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
        devices::authLog(QStringLiteral("migrated legacy session ") + pathText(legacy) +
                         QStringLiteral(" -> ") + pathText(file));
        fs::remove(legacy);
    } catch (const std::exception& failure) {
        devices::authLog(QStringLiteral("legacy session migration failed: ") + errorText(failure));
    }
}

// Returns the saved session even when its token is due for renewal. A missing, unreadable or
// malformed file gives none, and a file that cannot be used is left as it is.
QCoro::Task<std::optional<MivoAuthSession>> MivoFirebaseAuthClient::restoreSession() {
    migrateLegacyFile();
    std::error_code missing;
    // This overload does not throw; a path that cannot be examined counts as no file.
    if (!fs::exists(sessionFile_.file(), missing)) {
        devices::authLog(QStringLiteral("restoreSession: no saved session file"));
        co_return std::nullopt;
    }
    AuthSessionFile::Content content;
    try {
        content = sessionFile_.read();
    } catch (const std::exception& failure) {
        devices::authLog(QStringLiteral("restoreSession: saved session unreadable: ") +
                         errorText(failure) + QStringLiteral(" (kept on disk)"));
        co_return std::nullopt;
    }
    if (!content.session) {
        devices::authLog(QStringLiteral("restoreSession: saved session malformed (kept on disk)"));
        co_return std::nullopt;
    }
    const MivoAuthSession session = *content.session;
    if (content.plain) {
        // An earlier version wrote the tokens in the clear; from now on they are kept protected.
        try {
            sessionFile_.write(session);
        } catch (const std::exception& failure) {
            // Not fatal: the session has been read and is used whatever becomes of the rewrite.
            devices::authLog(QStringLiteral("restoreSession: saved session could not be "
                                            "rewritten protected: ") +
                             errorText(failure));
        }
    }
    session_ = session;
    // The saved expiry was counted from this machine's clock, while the token carries the
    // service's own, so clocks that disagree show up here. It is only logged, and the saved expiry
    // stays in use.
    if (const auto tokenExpiry = idTokenExpiry(session.idToken())) {
        // The earlier time is subtracted from the later, so one comparison covers both directions.
        // A difference of exactly 120 seconds still passes.
        const auto difference = *tokenExpiry > session.expiresAt()
                                    ? *tokenExpiry - session.expiresAt()
                                    : session.expiresAt() - *tokenExpiry;
        if (difference > std::chrono::seconds(120)) {
            devices::authLog(
                QStringLiteral("restoreSession: expiry mismatch saved=") +
                QString::fromStdString(platform::isoTimestampUtc(session.expiresAt())) +
                QStringLiteral(" token=") +
                QString::fromStdString(platform::isoTimestampUtc(*tokenExpiry)));
        }
    }
    // A QCoro task starts running when it is called and is not cancelled when its handle is
    // destroyed, so the refresh outlives this block.
    if (needsRefresh(session, clock_->now())) {
        devices::authLog(
            QStringLiteral("restoreSession: restored, refreshing token in the background"));
        // Not waited for: the booth shows the restored session while the token renews.
        QCoro::Task<> background = backgroundRefresh(session);
    } else {
        devices::authLog(QStringLiteral("restoreSession: restored, token still valid"));
    }
    co_return session;
}

// Nobody holds this task, so a failure would go unseen if it were not logged here. After the wait
// no member is touched, which is why there is no ticket.
QCoro::Task<> MivoFirebaseAuthClient::backgroundRefresh(MivoAuthSession session) {
    try {
        auto refreshing = refreshSession(std::move(session));
        co_await refreshing;
    } catch (const std::exception& failure) {
        devices::authLog(QStringLiteral("restoreSession: background refresh failed (") +
                         refreshFailureReason(failure) +
                         QStringLiteral("); keeping saved session, will retry on next use"));
        co_return;
    }
    devices::authLog(QStringLiteral("restoreSession: background token refresh done"));
}

// Joins the refresh under way or starts one. If a second caller arrives before the answer, one
// request is sent and both get the same session or the same exception; the second caller's own
// session argument is not used.
QCoro::Task<MivoAuthSession> MivoFirebaseAuthClient::refreshSession(MivoAuthSession session) {
    std::shared_ptr<RefreshFlight> flight = refresh_;
    if (!flight) {
        flight = std::make_shared<RefreshFlight>();
        // Must be set before runRefresh starts, which may finish at once and clear it. Set
        // afterwards, a settled flight would stay here and every later refresh would get its old
        // outcome.
        refresh_ = flight;
        // Runs on by itself; this caller, like every other, waits on the flight.
        QCoro::Task<> running = runRefresh(flight, std::move(session), sessions_.current());
    }
    // If runRefresh ended without suspending, the signal has already been emitted and waiting for
    // it would never end.
    if (!flight->done) {
        auto finished = qCoro(flight.get(), &RefreshFlight::finished);
        co_await finished;
    }
    // This frame holds the flight, so the outcome can be read even if refresh_ was reset or the
    // client destroyed meanwhile.
    if (flight->error) {
        std::rethrow_exception(flight->error);
    }
    // A copy: QCoro moves from a non-const lvalue given to co_return, and every caller of the
    // flight reads this one session.
    co_return MivoAuthSession(*flight->session);
}

// Makes the one request of a flight and settles it. Its own task is dropped, so any exception is
// stored in the flight, where the waiting callers rethrow it. sessionTicket was taken when the
// flight began and becomes void with signOut or a new sign-in.
QCoro::Task<> MivoFirebaseAuthClient::runRefresh(std::shared_ptr<RefreshFlight> flight,
                                                 MivoAuthSession session,
                                                 support::TaskTicket sessionTicket) {
    const support::TaskTicket alive = lifetime_.current();
    try {
        // In a form body "+" means a space and "&" ends a field, so the token must be encoded:
        // "a+b" is sent as "a%2Bb".
        const QByteArray form = QByteArrayLiteral("grant_type=refresh_token&refresh_token=") +
                                QUrl::toPercentEncoding(session.refreshToken());
        auto posting = http_.post(serviceUrl(settings_.tokenHost, QStringLiteral("/v1/token")),
                                  QByteArrayLiteral("application/x-www-form-urlencoded"), form,
                                  settings_.refreshLimit);
        const AuthHttpAnswer answer = co_await posting;
        if (!alive) {
            throw AuthHttpError("the sign-in client is closed");
        }
        // Decoded before the session is checked, so callers hear of a refusal as such even if the
        // session has ended meanwhile.
        const Json json = decodeAnswer(answer);
        if (!sessionTicket) {
            // Signed out (or in anew) meanwhile: this answer belongs to a session that is gone.
            throw design::StateError("the session ended while its token was refreshed");
        }
        MivoAuthSession refreshed = sessionFromAnswer(json, session.email(), true, clock_->now());
        // If writing fails, the whole flight fails and session_ keeps the previous tokens.
        sessionFile_.write(refreshed);
        session_ = refreshed;
        devices::authLog(QStringLiteral("refresh: token refreshed, expires ") +
                         localTimeText(refreshed.expiresAt()));
        flight->session = std::move(refreshed);
    } catch (...) {
        flight->error = std::current_exception();
    }
    flight->done = true;
    // The ticket is asked first because refresh_ is a member and may be gone. The comparison
    // spares a newer flight, begun after a signOut or sign-in. Clearing comes before the signal,
    // so that a woken caller who wants another refresh starts a new one instead of getting this
    // outcome again.
    if (alive && refresh_ == flight) {
        refresh_.reset();
    }
    // Reached on success and failure alike, even after the client is gone, since otherwise the
    // waiting callers would hang.
    emit flight->finished();
}

QCoro::Task<std::optional<MivoAuthSession>> MivoFirebaseAuthClient::takeOrRestore() {
    if (session_) {
        // A copy, not the member itself (QCoro would move from it).
        co_return std::optional<MivoAuthSession>(session_);
    }
    auto restoring = restoreSession();
    co_return co_await restoring;
}

// Gives no token both when there is no session and when a due refresh fails; the log tells the two
// apart.
QCoro::Task<std::optional<QString>> MivoFirebaseAuthClient::currentIdToken() {
    const support::TaskTicket alive = lifetime_.current();
    auto taking = takeOrRestore();
    std::optional<MivoAuthSession> session = co_await taking;
    if (!session) {
        devices::authLog(QStringLiteral("currentIdToken: no session available"));
        co_return std::nullopt;
    }
    // Restoring a due session has already started a background refresh; if that is still under
    // way, this call joins it and no second request is sent. The ticket guards clock_ and
    // refreshSession, which both need the client.
    if (alive && needsRefresh(*session, clock_->now())) {
        try {
            auto refreshing = refreshSession(*session);
            session = co_await refreshing;
        } catch (const std::exception& failure) {
            devices::authLog(QStringLiteral("currentIdToken: refresh failed (") +
                             refreshFailureReason(failure) +
                             QStringLiteral("); keeping session, token unavailable for now"));
            // The token that is due is not handed out in place of a new one. The session stays, so
            // the next call tries again.
            co_return std::nullopt;
        }
    }
    co_return session->idToken();
}

// Unlike currentIdToken it does not ask needsRefresh, so a token with time left is renewed too. A
// refresh already under way is still joined.
QCoro::Task<std::optional<QString>> MivoFirebaseAuthClient::forceRefreshIdToken() {
    const support::TaskTicket alive = lifetime_.current();
    auto taking = takeOrRestore();
    std::optional<MivoAuthSession> session = co_await taking;
    if (!session || !alive) {
        devices::authLog(QStringLiteral("forceRefreshIdToken: no session available"));
        co_return std::nullopt;
    }
    try {
        auto refreshing = refreshSession(*session);
        session = co_await refreshing;
    } catch (const std::exception& failure) {
        devices::authLog(QStringLiteral("forceRefreshIdToken: refresh failed (") +
                         refreshFailureReason(failure) +
                         QStringLiteral("); token unavailable for now"));
        co_return std::nullopt;
    }
    co_return session->idToken();
}

QCoro::Task<bool> MivoFirebaseAuthClient::hasSession() {
    std::error_code error;
    // The file's presence is enough; it is not read, so this can be true where restoreSession then
    // finds nothing usable.
    co_return session_.has_value() || fs::exists(sessionFile_.file(), error);
}

QCoro::Task<> MivoFirebaseAuthClient::signOut() {
    devices::authLog(QStringLiteral("signOut: clearing session (explicit)"));
    session_.reset();
    refresh_.reset();
    // From here on a refresh still waiting for its answer finds its ticket void in runRefresh and
    // cannot write the session back to the file deleted below.
    sessions_.invalidate();
    const fs::path& file = sessionFile_.file();
    const fs::path& legacy = sessionFile_.legacyFile();
    std::error_code removeError;
    // A file that does not exist is no error here. A real one is held back until the legacy file
    // has been dealt with as well.
    fs::remove(file, removeError);
    // Left in place, the legacy file would be migrated at the next restore and bring the session
    // back.
    if (legacy != file) {
        try {
            if (fs::exists(legacy)) {
                fs::remove(legacy);
                devices::authLog(QStringLiteral("signOut: removed legacy session ") +
                                 pathText(legacy));
            }
        } catch (const std::exception& failure) {
            devices::authLog(QStringLiteral("signOut: legacy session cleanup failed: ") +
                             errorText(failure));
        }
    }
    std::error_code stillThere;
    if (removeError && fs::exists(file, stillThere)) {
        // The tokens would stay on disk: the caller must know.
        throw std::system_error(removeError, "cannot delete " + file.string());
    }
    // The only coroutine keyword in this body: it makes the function a coroutine, so the exception
    // above reaches the caller through the task.
    co_return;
}

} // namespace mivo::shell
