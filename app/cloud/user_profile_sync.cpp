/*
 * Brings the profile document of the signed-in account up to date in one masked write. The uid is
 * read from the token first, because it forms both the document path and a field. A read then
 * tells whether the profile is new, unless the caller already knows the account is. Exceptions
 * from these steps end in the two catch clauses, so the awaiting caller sees a finished task
 * either way.
 */
#include "app/cloud/user_profile_sync.h"

#include "app/cloud/id_token_claims.h"
#include "app/devices/booth_log.h"
#include "platform/timestamp.h"

#include <exception>

namespace mivo::cloud {

QCoro::Task<> syncUserProfile(std::optional<QString> displayName, QString email,
                              std::shared_ptr<FirestoreRestClient> client, bool isNewAccount,
                              IdTokenSource currentIdToken) {
    try {
        const std::optional<QString> token = co_await currentIdToken();
        const std::optional<QString> uid = token ? uidFromIdToken(*token) : std::nullopt;
        if (!uid) {
            devices::authLog(QStringLiteral("profile sync skipped: no uid"));
            co_return;
        }
        // One reading of the clock serves all the times, so in a new profile createdAt,
        // lastLoginAt and updatedAt are equal.
        const QString now = QString::fromStdString(platform::isoTimestampUtcNow());
        PlainMap fields{
            {QStringLiteral("uid"), *uid},
            {QStringLiteral("email"), email},
            {QStringLiteral("displayName"), displayName ? PlainValue(*displayName) : PlainValue()},
            {QStringLiteral("providerIds"), PlainList{PlainValue("password")}},
            {QStringLiteral("lastLoginAt"), now},
            {QStringLiteral("updatedAt"), now},
        };
        // Must name the same fields as the map above: Firestore deletes a field that is masked but
        // has no value, and ignores one that has a value but is not masked.
        QStringList mask = {"uid",         "email",       "displayName",
                            "providerIds", "lastLoginAt", "updatedAt"};
        const QString path = QStringLiteral("users/") + *uid;
        bool isNewProfile = isNewAccount;
        if (!isNewAccount) {
            // A 403 is a failure here: writing the "new profile" fields over a document we may
            // not read could reset what the account already has.
            isNewProfile = !(co_await client->getDocument(path, false)).has_value();
        }
        if (isNewProfile) {
            fields.set(QStringLiteral("createdAt"), now);
            fields.set(QStringLiteral("newsletter"), false);
            mask << QStringLiteral("createdAt") << QStringLiteral("newsletter");
        }
        co_await client->patchDocument(path, std::move(fields), std::move(mask));
        devices::authLog(QStringLiteral("profile sync ok uid=") + *uid + QStringLiteral(" new=") +
                         (isNewProfile ? QStringLiteral("true") : QStringLiteral("false")));
    } catch (const std::exception& error) {
        devices::authLog(QStringLiteral("profile sync failed: ") + QString::fromUtf8(error.what()));
    } catch (...) {
        devices::authLog(QStringLiteral("profile sync failed: unknown error"));
    }
}

} // namespace mivo::cloud
