/*
 * Takes the account id and the email out of a token's text, with no request to any server. Both
 * readers go through payloadOf, which splits, decodes and parses the middle part again on each
 * call, so they share no state and can be called in either order. Each check that fails gives
 * nullopt, and the claims are looked up only in a payload that is a JSON object.
 */
#include "app/cloud/id_token_claims.h"

#include "app/design/json.h"
#include "platform/utf8_text.h"

#include <QByteArray>
#include <QList>

namespace mivo::cloud {

using design::Json;

namespace {

// The JSON object in the middle of the token's three base64url parts, or none.
std::optional<Json> payloadOf(const QString& token) {
    const QList<QByteArray> parts = token.toUtf8().split('.');
    if (parts.size() != 3) {
        return std::nullopt;
    }
    QByteArray encoded = parts[1];
    // The token form leaves the padding out, so it is put back up to a multiple of four: "e30",
    // the coded "{}", has three characters and gets one '='.
    while (encoded.size() % 4 != 0) {
        encoded.append('=');
    }
    // Without the abort flag Qt skips characters outside the alphabet and decodes the rest, so
    // "b*c" would give bytes instead of an error.
    const auto decoded = QByteArray::fromBase64Encoding(
        encoded, QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) {
        return std::nullopt;
    }
    const std::string_view bytes(decoded.decoded.constData(),
                                 static_cast<std::size_t>(decoded.decoded.size()));
    if (!platform::isValidUtf8(bytes)) {
        return std::nullopt;
    }
    auto payload = design::json::tryParse(bytes);
    if (!payload || !payload->is_object()) {
        return std::nullopt;
    }
    return payload;
}

} // namespace

std::optional<QString> uidFromIdToken(const QString& token) {
    const auto payload = payloadOf(token);
    if (!payload) {
        return std::nullopt;
    }
    const auto userId = payload->find("user_id");
    const Json* claim = nullptr;
    // Only a missing or null "user_id" lets "sub" in; a number or empty text is still chosen here
    // and then refused below.
    if (userId != payload->end() && !userId->is_null()) {
        claim = &*userId;
    } else if (const auto sub = payload->find("sub"); sub != payload->end()) {
        claim = &*sub;
    }
    if (claim == nullptr || !claim->is_string() || claim->get_ref<const std::string&>().empty()) {
        return std::nullopt;
    }
    return design::json::toQString(*claim);
}

std::optional<QString> emailFromIdToken(const QString& token) {
    const auto payload = payloadOf(token);
    if (!payload) {
        return std::nullopt;
    }
    const auto email = payload->find("email");
    if (email == payload->end() || !email->is_string()) {
        return std::nullopt;
    }
    return design::json::toQString(*email);
}

} // namespace mivo::cloud
