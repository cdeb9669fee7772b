/*
 * Builds the sign-in client's settings, either from macros fixed at compile time or from one root
 * address. Both ways derive the reset address through the same helper, take the hosts as given and
 * leave the time limits at the header's defaults.
 */
#include "app/shell/mivo_auth_settings.h"

namespace mivo::shell {
namespace {

// The reset function below the functions' base, however many slashes the base ends in.
QUrl passwordResetBelow(QString functions) {
    while (functions.endsWith(QLatin1Char('/'))) {
        functions.chop(1);
    }
    return QUrl(functions + QStringLiteral("/requestPasswordReset"));
}

} // namespace

MivoAuthSettings MivoAuthSettings::fromBuild() {
    MivoAuthSettings settings;
    // QStringLiteral needs a literal, so each macro must expand to quoted text.
    settings.webApiKey = QStringLiteral(MIVO_WEB_API_KEY);
    settings.identityHost = QUrl(QStringLiteral(MIVO_IDENTITY_HOST));
    settings.tokenHost = QUrl(QStringLiteral(MIVO_TOKEN_HOST));
    settings.passwordResetUrl = passwordResetBelow(QStringLiteral(MIVO_FUNCTIONS_BASE));
    return settings;
}

MivoAuthSettings MivoAuthSettings::atOneHost(const QString& root, const QString& webApiKey) {
    MivoAuthSettings settings;
    settings.webApiKey = webApiKey;
    settings.identityHost = QUrl(root);
    settings.tokenHost = settings.identityHost;
    settings.passwordResetUrl = passwordResetBelow(root + QStringLiteral("/functions"));
    return settings;
}

} // namespace mivo::shell
