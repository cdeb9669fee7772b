/*
 * Makes and checks HS256 JSON Web Tokens with one key and one project id, both fixed at
 * construction. sign joins the encoded header and payload with a dot and appends the HMAC of that
 * text. verify goes the other way: it splits the token, checks the HMAC, and only then parses the
 * JSON and tests algorithm, audience, user and expiry. Both take the current time as an argument,
 * so a caller can make or check a token for any moment.
 */
#include "devcloud/token_signer.h"

#include "devcloud/crypto.h"

namespace devcloud {

TokenSigner::TokenSigner(std::string key, std::string projectId)
    : key_(std::move(key)), projectId_(std::move(projectId)) {}

std::string TokenSigner::sign(const TokenClaims& claims, std::chrono::system_clock::time_point now,
                              std::chrono::seconds lifetime) const {
    const auto iat =
        std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
    Json header = {{"alg", "HS256"}, {"typ", "JWT"}};
    // "exp" is the issue time plus the lifetime, so a negative lifetime gives a token that has
    // already expired.
    Json payload = {{"iss", "devcloud/" + projectId_},
                    {"aud", projectId_},
                    {"auth_time", iat},
                    {"user_id", claims.uid},
                    {"sub", claims.uid},
                    {"iat", iat},
                    {"exp", iat + lifetime.count()},
                    {"email", claims.email},
                    {"email_verified", claims.emailVerified}};
    // The name is left out when empty; verify reads a missing one back as empty, so the claims
    // survive the round trip.
    if (!claims.displayName.empty()) {
        payload["name"] = claims.displayName;
    }
    // The HMAC covers the encoded text, not the JSON, so key order and spacing are fixed once
    // signed.
    const std::string signingInput =
        base64UrlEncode(header.dump()) + "." + base64UrlEncode(payload.dump());
    return signingInput + "." + base64UrlEncode(hmacSha256(key_, signingInput));
}

std::optional<TokenClaims> TokenSigner::verify(const std::string& token,
                                               std::chrono::system_clock::time_point now) const {
    const auto first = token.find('.');
    // When there is no first dot the search must be skipped: npos + 1 wraps to 0 and would search
    // from the start again.
    const auto second = first == std::string::npos ? first : token.find('.', first + 1);
    // Exactly two dots are accepted, so "a.b" and "a.b.c.d" are both refused.
    if (second == std::string::npos || token.find('.', second + 1) != std::string::npos) {
        return std::nullopt;
    }
    // The signature is checked over the text as received; dumping the parsed JSON again could give
    // other bytes.
    const std::string signingInput = token.substr(0, second);
    const auto signature = base64UrlDecode(std::string_view(token).substr(second + 1));
    if (!signature || !constantTimeEquals(*signature, hmacSha256(key_, signingInput))) {
        return std::nullopt;
    }
    const auto headerText = base64UrlDecode(std::string_view(token).substr(0, first));
    const auto payloadText =
        base64UrlDecode(std::string_view(token).substr(first + 1, second - first - 1));
    if (!headerText || !payloadText) {
        return std::nullopt;
    }
    // Parsing without exceptions gives a discarded value for bad JSON, which the is_object tests
    // below turn away.
    const Json header = Json::parse(*headerText, nullptr, false);
    const Json payload = Json::parse(*payloadText, nullptr, false);
    // The algorithm is pinned: a token that names another (or "none") is refused outright.
    if (!header.is_object() || header.value("alg", "") != "HS256" || !payload.is_object()) {
        return std::nullopt;
    }
    const auto exp = payload.find("exp");
    const auto uid = payload.find("user_id");
    if (exp == payload.end() || !exp->is_number_integer() || uid == payload.end() ||
        !uid->is_string() || uid->get<std::string>().empty() ||
        payload.value("aud", "") != projectId_) {
        return std::nullopt;
    }
    const auto nowSeconds =
        std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
    // The expiry second itself no longer counts: a token signed at 1000 for 3600 seconds passes at
    // 4599 and is refused at 4600.
    if (exp->get<long long>() <= nowSeconds) {
        return std::nullopt;
    }
    TokenClaims claims;
    claims.uid = uid->get<std::string>();
    claims.email = payload.value("email", "");
    claims.emailVerified = payload.value("email_verified", false);
    claims.displayName = payload.value("name", "");
    return claims;
}

} // namespace devcloud
