#pragma once

#include <QString>
#include <optional>

// Claims read from the payload of an ID token. The signature is not checked: the booth reads its
// own token for display and for document paths, and the back end checks every request anyway.
// Neither reader ever fails; a token of the wrong form gives none.
namespace mivo::cloud {

// The account id: the claim "user_id", or "sub" when "user_id" is absent or null; none unless
// that claim is non-empty text.
std::optional<QString> uidFromIdToken(const QString& token);
// The claim "email" when it is text (empty text included).
std::optional<QString> emailFromIdToken(const QString& token);

} // namespace mivo::cloud
