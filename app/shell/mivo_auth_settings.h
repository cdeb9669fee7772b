#pragma once

#include <QString>
#include <QUrl>
#include <chrono>

namespace mivo::shell {

// What the sign-in client talks to. The build fixes these for the booth (fromBuild); tests
// point them at a local back end.
struct MivoAuthSettings {
    // The cloud project's web API key, sent as "key" to the identity and token services.
    QString webApiKey;
    // The identity service's root ("/v1/accounts:..." below it).
    QUrl identityHost;
    // The token service's root ("/v1/token" below it).
    QUrl tokenHost;
    // The password-reset function; its path ends in "/requestPasswordReset".
    QUrl passwordResetUrl;
    // Each call, with its whole answer, must be done within these.
    std::chrono::milliseconds requestLimit{15000};
    std::chrono::milliseconds refreshLimit{5000};

    // The build settings MIVO_WEB_API_KEY, MIVO_IDENTITY_HOST, MIVO_TOKEN_HOST and
    // MIVO_FUNCTIONS_BASE (the reset function is "/requestPasswordReset" below it).
    static MivoAuthSettings fromBuild();
    // Every service under one root, as a local back end serves them: the identity and token
    // services at the root, the reset function at "/functions/requestPasswordReset".
    static MivoAuthSettings atOneHost(const QString& root, const QString& webApiKey);
};

} // namespace mivo::shell
