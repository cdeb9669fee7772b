/*
 * Answers the account calls: sign-up, password sign-in, e-mailed codes, token refresh and reset
 * requests. handle() chooses by path, method, API key and body, and returns false only for a path
 * that belongs to some other service. Accounts, refresh token digests and the outbox of recorded
 * mails are database tables, used under the database's lock, while passwords are hashed and
 * answers sent outside it. Sign-up and sign-in both finish through newRefreshToken and
 * sessionAnswer, and refresh() later turns the refresh token into a new ID token.
 */
#include "devcloud/identity_service.h"

#include "devcloud/crypto.h"
#include "devcloud/text_util.h"

#include <algorithm>
#include <cctype>

namespace devcloud {
namespace {

std::string lowerCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

bool plausibleEmail(const std::string& email) {
    const auto at = email.find('@');
    if (at == std::string::npos || at == 0 || email.find('@', at + 1) != std::string::npos) {
        return false;
    }
    // Searching from the "@" ignores dots in the part before it. For "a@b." the dot is at 3 and
    // the size is 4, so nothing follows it and the address fails.
    const auto dot = email.find('.', at);
    if (dot == std::string::npos || dot == at + 1 || dot + 1 >= email.size()) {
        return false;
    }
    return std::none_of(email.begin(), email.end(),
                        [](unsigned char c) { return std::isspace(c) || std::iscntrl(c); });
}

// A missing field and one of another type both read as empty, so callers need only one test and a
// number or array in "email" can't throw.
std::string text(const Json& body, const char* key) {
    const auto it = body.find(key);
    return it != body.end() && it->is_string() ? it->get<std::string>() : std::string();
}

} // namespace

// The message doubles as the code that clients compare, such as EMAIL_EXISTS, so its text is part
// of the interface. It appears twice, at the top and in the list. The extra braces inside
// Json::array make one element that is an object.
void sendIdentityError(httplib::Response& response, const std::string& message, int status) {
    sendJson(response, status,
             Json{{"error",
                   {{"code", status},
                    {"message", message},
                    {"errors", Json::array({{{"message", message},
                                             {"domain", "global"},
                                             {"reason", "invalid"}}})}}}});
}

bool IdentityService::handle(const httplib::Request& request, httplib::Response& response,
                             std::string_view path) {
    // This path comes before the API key check and so needs no key.
    if (path == "/functions/requestPasswordReset") {
        if (request.method != "POST") {
            sendError(response, 405, "Method not allowed.");
        } else {
            passwordReset(request, response);
        }
        return true;
    }
    const bool accounts = startsWith(path, "/v1/accounts:");
    // The response is still untouched at this point, so the caller can offer the request to
    // another service.
    if (!accounts && path != "/v1/token") {
        return false;
    }
    if (request.method != "POST") {
        sendError(response, 405, "Method not allowed.");
        return true;
    }
    // The comparison takes the same time wherever the texts differ, so timing doesn't tell how
    // much of a guessed key was right. A missing parameter reads as empty and is compared like any
    // other value.
    if (!constantTimeEquals(request.get_param_value("key"), backend_.settings().apiKey)) {
        sendIdentityError(response, "API key not valid. Please pass a valid API key.");
        return true;
    }
    // The token call has to leave here, because its body is a form and would fail the JSON check
    // below.
    if (!accounts) {
        refresh(request, response);
        return true;
    }
    const auto body = jsonBody(request);
    if (!body || !body->is_object()) {
        sendIdentityError(response, "INVALID_JSON_PAYLOAD");
        return true;
    }
    // Leaves "signUp" of "/v1/accounts:signUp". The prefix was matched above, so the path is long
    // enough for substr not to throw.
    const std::string_view method = path.substr(std::string_view("/v1/accounts:").size());
    if (method == "signUp") {
        signUp(*body, response);
    } else if (method == "signInWithPassword") {
        signIn(*body, response);
    } else if (method == "sendOobCode") {
        sendOobCode(*body, response);
    } else if (method == "update") {
        applyOobCode(*body, response);
    } else {
        sendError(response, 404, "Unknown identity method.");
    }
    return true;
}

void IdentityService::signUp(const Json& body, httplib::Response& response) {
    const std::string email = lowerCase(text(body, "email"));
    const std::string password = text(body, "password");
    // The checks run from cheap to costly, and the first that fails decides the message. Nothing
    // is hashed or stored until all have passed.
    if (email.empty()) {
        sendIdentityError(response, "MISSING_EMAIL");
        return;
    }
    if (!plausibleEmail(email)) {
        sendIdentityError(response, "INVALID_EMAIL");
        return;
    }
    if (password.empty()) {
        sendIdentityError(response, "MISSING_PASSWORD");
        return;
    }
    // Lengths of 1 to 5 end here, since an empty password has already had its own message.
    if (password.size() < 6) {
        sendIdentityError(response, "WEAK_PASSWORD : Password should be at least 6 characters");
        return;
    }
    const std::string uid = randomHex(14);
    const std::string salt = randomBytes(16);
    // Computed before the lock is taken, because the hash is slow by design and would hold up
    // every other database user. It takes the raw salt, not the hex text stored below.
    const std::string hash = pbkdf2Sha256(password, salt, kPasswordIterations);
    const std::string displayName = text(body, "displayName");
    {
        // One lock covers both the search and the insert. If it were released between them, two
        // sign-ups with the same address could both find it free.
        auto guard = backend_.database().lock();
        SQLite::Statement exists(backend_.database().db(),
                                 "SELECT 1 FROM accounts WHERE email = ?");
        exists.bind(1, email);
        if (exists.executeStep()) {
            // Released early so that the answer isn't written while others wait for the database.
            guard.unlock();
            sendIdentityError(response, "EMAIL_EXISTS");
            return;
        }
        SQLite::Statement insert(
            backend_.database().db(),
            "INSERT INTO accounts(uid, email, salt, password_hash, iterations, "
            "display_name, email_verified, disabled, created_at) "
            "VALUES(?, ?, ?, ?, ?, ?, 0, 0, ?)");
        insert.bind(1, uid);
        insert.bind(2, email);
        // Salt and hash are stored as hex text: the 16 salt bytes become 32 characters, which
        // signIn turns back into bytes.
        insert.bind(3, toHex(salt));
        insert.bind(4, toHex(hash));
        // The count is kept with the account, so a later change of the constant doesn't lock out
        // accounts hashed with the old one.
        insert.bind(5, kPasswordIterations);
        insert.bind(6, displayName);
        insert.bind(7, isoTime(Clock::now()));
        insert.exec();
    }
    // The false matches the email_verified of 0 just inserted. newRefreshToken takes the lock
    // itself, so it is called after the block above has released it.
    const TokenClaims claims{uid, email, false, displayName};
    sendJson(response, 200,
             sessionAnswer(claims, newRefreshToken(uid), "identitytoolkit#SignupNewUserResponse"));
}

void IdentityService::signIn(const Json& body, httplib::Response& response) {
    const std::string email = lowerCase(text(body, "email"));
    const std::string password = text(body, "password");
    // Only emptiness is checked. A malformed address just matches no account and gets the same
    // answer as a wrong password.
    if (email.empty()) {
        sendIdentityError(response, "INVALID_EMAIL");
        return;
    }
    if (password.empty()) {
        sendIdentityError(response, "MISSING_PASSWORD");
        return;
    }
    // The row is copied into these so that the slow hash can run after the lock is released.
    std::string uid, salt, hash, displayName;
    int iterations = 0;
    bool verified = false, disabled = false, found = false;
    {
        auto guard = backend_.database().lock();
        SQLite::Statement query(backend_.database().db(),
                                "SELECT uid, salt, password_hash, iterations, display_name, "
                                "email_verified, disabled FROM accounts WHERE email = ?");
        query.bind(1, email);
        if (query.executeStep()) {
            found = true;
            uid = query.getColumn(0).getString();
            salt = query.getColumn(1).getString();
            hash = query.getColumn(2).getString();
            iterations = query.getColumn(3).getInt();
            displayName = query.getColumn(4).getString();
            verified = query.getColumn(5).getInt() != 0;
            disabled = query.getColumn(6).getInt() != 0;
        }
    }
    std::string rawSalt;
    // Turns two hex digits at a time into a byte: "0aff" gives 0x0a and 0xff. Writing i + 1 <
    // size() also copes with an empty salt, where size() - 1 would wrap round.
    for (std::size_t i = 0; i + 1 < salt.size(); i += 2) {
        rawSalt += char(std::stoi(salt.substr(i, 2), nullptr, 16));
    }
    const std::string computed =
        toHex(pbkdf2Sha256(password, found ? rawSalt : std::string(16, '\0'),
                           found ? iterations : kPasswordIterations));
    // An unknown address costs the same hash as a wrong password and gets the same answer, so
    // neither can be told apart from outside.
    if (!found || !constantTimeEquals(computed, hash)) {
        sendIdentityError(response, "INVALID_LOGIN_CREDENTIALS");
        return;
    }
    // Checked only after the password, so that nobody without it learns that the account is
    // disabled.
    if (disabled) {
        sendIdentityError(response, "USER_DISABLED");
        return;
    }
    Json answer = sessionAnswer(TokenClaims{uid, email, verified, displayName},
                                newRefreshToken(uid), "identitytoolkit#VerifyPasswordResponse");
    answer["registered"] = true;
    sendJson(response, 200, answer);
}

void IdentityService::sendOobCode(const Json& body, httplib::Response& response) {
    const std::string requestType = text(body, "requestType");
    if (requestType == "VERIFY_EMAIL") {
        // The address and uid come from the token, not from the body, so a caller can ask for
        // verification only of their own account.
        const auto claims = backend_.callerFromToken(text(body, "idToken"));
        if (!claims) {
            sendIdentityError(response, "INVALID_ID_TOKEN");
            return;
        }
        // The code goes to the outbox and not into the answer. The uid is stored beside it because
        // applyOobCode finds the account by it.
        record("VERIFY_EMAIL", claims->email,
               Json{{"uid", claims->uid}, {"oobCode", randomHex(16)}});
        sendJson(response, 200,
                 Json{{"kind", "identitytoolkit#GetOobConfirmationCodeResponse"},
                      {"email", claims->email}});
        return;
    }
    if (requestType == "PASSWORD_RESET") {
        const std::string email = lowerCase(text(body, "email"));
        if (!plausibleEmail(email)) {
            sendIdentityError(response, "INVALID_EMAIL");
            return;
        }
        // Recorded without looking for an account, so the answer doesn't show whether there is
        // one.
        record("PASSWORD_RESET", email, Json{{"oobCode", randomHex(16)}});
        sendJson(
            response, 200,
            Json{{"kind", "identitytoolkit#GetOobConfirmationCodeResponse"}, {"email", email}});
        return;
    }
    // A missing requestType also ends here, with nothing after the colon.
    sendIdentityError(response, "INVALID_REQ_TYPE : " + requestType);
}

void IdentityService::applyOobCode(const Json& body, httplib::Response& response) {
    const std::string code = text(body, "oobCode");
    // An empty code must stop here: a payload without a code reads as "" below and would count as
    // a match.
    if (code.empty()) {
        sendIdentityError(response, "INVALID_OOB_CODE");
        return;
    }
    auto guard = backend_.database().lock();
    auto& db = backend_.database().db();
    // Only verification rows are read, so a reset code can't verify an address. The code sits
    // inside the JSON text and not in a column, so the rows are gone through one by one.
    SQLite::Statement query(db, "SELECT email, payload FROM outbox WHERE kind = 'VERIFY_EMAIL'");
    while (query.executeStep()) {
        // With exceptions off, unreadable text gives a discarded value. That is not an object, so
        // the row is skipped and the search goes on.
        const Json payload = Json::parse(query.getColumn(1).getString(), nullptr, false);
        if (payload.is_object() && payload.value("oobCode", "") == code) {
            SQLite::Statement update(db, "UPDATE accounts SET email_verified = 1 WHERE uid = ?");
            // The account is found by the uid recorded with the code, not by the address in the
            // row.
            update.bind(1, payload.value("uid", ""));
            update.exec();
            // Read while the statement still stands on this row, and copied so that the answer can
            // be sent after unlocking.
            const std::string email = query.getColumn(0).getString();
            guard.unlock();
            sendJson(response, 200,
                     Json{{"kind", "identitytoolkit#SetAccountInfoResponse"},
                          {"email", email},
                          {"emailVerified", true}});
            return;
        }
    }
    guard.unlock();
    sendIdentityError(response, "INVALID_OOB_CODE");
}

void IdentityService::refresh(const httplib::Request& request, httplib::Response& response) {
    // The token service takes a form; httplib has already split it into parameters.
    httplib::Params form;
    httplib::detail::parse_query_text(request.body, form);
    // A missing field reads as empty, so the checks below treat both alike.
    const auto field = [&](const char* name) {
        const auto it = form.find(name);
        return it == form.end() ? std::string() : it->second;
    };
    if (field("grant_type") != "refresh_token") {
        sendIdentityError(response, "INVALID_GRANT_TYPE");
        return;
    }
    const std::string token = field("refresh_token");
    if (token.empty()) {
        sendIdentityError(response, "MISSING_REFRESH_TOKEN");
        return;
    }
    std::string uid;
    {
        auto guard = backend_.database().lock();
        SQLite::Statement query(backend_.database().db(),
                                "SELECT uid FROM refresh_tokens WHERE token_hash = ?");
        // The table holds digests, so the token is hashed in the same way as in newRefreshToken
        // before it is looked up.
        query.bind(1, sha256Hex(token));
        if (query.executeStep()) {
            uid = query.getColumn(0).getString();
        }
    }
    // No row leaves the uid empty, which is how an unknown token shows.
    if (uid.empty()) {
        sendIdentityError(response, "INVALID_REFRESH_TOKEN");
        return;
    }
    // The token's row gives only a uid, so the claims are looked up again and not taken from an
    // earlier ID token. The lookup can come back empty even though the token was found.
    const auto claims = backend_.claimsOf(uid);
    if (!claims) {
        sendIdentityError(response, "USER_NOT_FOUND");
        return;
    }
    const std::string idToken =
        backend_.signer().sign(*claims, Clock::now(), TokenSigner::kLifetime);
    // The refresh token is handed back unchanged and no new row is written, so the client goes on
    // using the same one. The access token and the ID token are one and the same text.
    Json answer = {{"access_token", idToken},
                   {"expires_in", std::to_string(TokenSigner::kLifetime.count())},
                   {"token_type", "Bearer"},
                   {"refresh_token", token},
                   {"id_token", idToken},
                   {"user_id", uid},
                   {"project_id", backend_.settings().projectId},
                   {"email", claims->email}};
    // Left out when empty, whereas sessionAnswer includes the name even then.
    if (!claims->displayName.empty()) {
        answer["displayName"] = claims->displayName;
    }
    sendJson(response, 200, answer);
}

void IdentityService::passwordReset(const httplib::Request& request, httplib::Response& response) {
    const auto body = jsonBody(request);
    if (!body || !body->is_object()) {
        sendIdentityError(response, "INVALID_JSON_PAYLOAD");
        return;
    }
    const std::string email = lowerCase(text(*body, "email"));
    if (!plausibleEmail(email)) {
        sendIdentityError(response, "INVALID_EMAIL");
        return;
    }
    bool known = false;
    {
        auto guard = backend_.database().lock();
        SQLite::Statement query(backend_.database().db(), "SELECT 1 FROM accounts WHERE email = ?");
        query.bind(1, email);
        // Only the yes or no leaves this block. record() takes the lock itself, so it is called
        // once this one is released.
        known = query.executeStep();
    }
    // The answer is the same for unknown addresses, so the function cannot be used to probe
    // which addresses have accounts; only known ones get a (recorded) mail.
    if (known) {
        record("PASSWORD_RESET", email,
               Json{{"locale", text(*body, "locale")}, {"oobCode", randomHex(16)}});
    }
    sendJson(response, 200, Json{{"ok", true}});
}

// Builds the answer without storing anything, so the refresh token must already have been saved by
// newRefreshToken. The ID token is signed at the time of the call, and the lifetime is given as a
// string.
Json IdentityService::sessionAnswer(const TokenClaims& claims, const std::string& refreshToken,
                                    const char* kind) {
    return Json{{"kind", kind},
                {"localId", claims.uid},
                {"email", claims.email},
                {"displayName", claims.displayName},
                {"idToken", backend_.signer().sign(claims, Clock::now(), TokenSigner::kLifetime)},
                {"refreshToken", refreshToken},
                {"expiresIn", std::to_string(TokenSigner::kLifetime.count())}};
}

std::string IdentityService::newRefreshToken(const std::string& uid) {
    // Only a digest is kept: the database never holds a usable refresh token.
    const std::string token = randomHex(32);
    auto guard = backend_.database().lock();
    SQLite::Statement insert(backend_.database().db(),
                             "INSERT INTO refresh_tokens(token_hash, uid) VALUES(?, ?)");
    insert.bind(1, sha256Hex(token));
    insert.bind(2, uid);
    // The token is returned only after the insert. SQLiteCpp throws if that fails, so a client
    // never gets a token that the table doesn't know.
    insert.exec();
    return token;
}

// Stands in for sending mail by adding a row. The payload is kept as JSON text whose "uid" and
// "oobCode" keys applyOobCode reads back, so both sides have to use the same names.
void IdentityService::record(const std::string& kind, const std::string& email,
                             const Json& payload) {
    auto guard = backend_.database().lock();
    SQLite::Statement insert(backend_.database().db(),
                             "INSERT INTO outbox(kind, email, payload, at) VALUES(?, ?, ?, ?)");
    insert.bind(1, kind);
    insert.bind(2, email);
    insert.bind(3, payload.dump());
    insert.bind(4, isoTime(Clock::now()));
    insert.exec();
}

} // namespace devcloud
