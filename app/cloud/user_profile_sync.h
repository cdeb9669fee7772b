#pragma once

#include "app/cloud/firestore_rest_client.h"
#include "app/cloud/id_token_source.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <memory>
#include <optional>

namespace mivo::cloud {

// Keeps the account's profile document "users/<uid>" up to date after a sign-in: who the account
// is and when it last signed in on a booth. The write names exactly the fields it carries in its
// mask, so whatever else the web dashboard keeps in the document stays; "createdAt" and
// "newsletter" are written only for a profile that is new. The account id comes from the current
// ID token. Never fails: what happened goes to the sign-in log, and the next interactive sign-in
// writes the profile again.
QCoro::Task<> syncUserProfile(std::optional<QString> displayName, QString email,
                              std::shared_ptr<FirestoreRestClient> client, bool isNewAccount,
                              IdTokenSource currentIdToken);

} // namespace mivo::cloud
