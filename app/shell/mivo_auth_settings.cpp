#include "app/shell/mivo_auth_settings.h"

namespace mivo::shell {

MivoAuthSettings MivoAuthSettings::fromBuild() {
    MivoAuthSettings settings;
    settings.webApiKey = QStringLiteral(MIVO_WEB_API_KEY);
    settings.identityHost = QUrl(QStringLiteral(MIVO_IDENTITY_HOST));
    settings.tokenHost = QUrl(QStringLiteral(MIVO_TOKEN_HOST));
    QString functions = QStringLiteral(MIVO_FUNCTIONS_BASE);
    while (functions.endsWith(QLatin1Char('/'))) {
        functions.chop(1);
    }
    settings.passwordResetUrl = QUrl(functions + QStringLiteral("/requestPasswordReset"));
    return settings;
}

MivoAuthSettings MivoAuthSettings::atOneHost(const QString& root, const QString& webApiKey) {
    MivoAuthSettings settings;
    settings.webApiKey = webApiKey;
    settings.identityHost = QUrl(root);
    settings.tokenHost = settings.identityHost;
    settings.passwordResetUrl = QUrl(root + QStringLiteral("/functions/requestPasswordReset"));
    return settings;
}

} // namespace mivo::shell
