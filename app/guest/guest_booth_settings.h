#pragma once

#include <QString>

namespace mivo::guest {

// The build's addresses the guest screen talks to; tests point them at devcloud.
struct GuestBoothSettings {
    // The maker's public web site: download pages are its "/f/<code>".
    QString publicSiteUrl;
    // The upload function and the guest payment function.
    QString uploadEndpoint;
    QString guestPaymentEndpoint;

    static GuestBoothSettings fromBuild();
};

} // namespace mivo::guest
