#pragma once

#include <QString>

namespace mivo::cloud {

// Where uploads go and with which ID token. Callers without a signed-in operator use the
// endpoint with an empty token.
struct CloudUploadConfig {
    QString endpoint;
    QString idToken;

    // The endpoint is set; the token plays no part in this.
    bool isConfigured() const { return !endpoint.trimmed().isEmpty(); }

    bool operator==(const CloudUploadConfig&) const = default;
};

} // namespace mivo::cloud
