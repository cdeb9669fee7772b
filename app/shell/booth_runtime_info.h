#pragma once

#include <QString>

namespace mivo::shell {

// The build's runtime record, made once at start-up and handed down to the guest screen.
struct BoothRuntimeInfo {
    QString productName;

    // The record of this build: the product "Mivobox".
    static BoothRuntimeInfo current();
};

// The version of the running application, as the update check and the error reports name it.
// One build constant, so that the release tag and the version compared for updates never differ.
QString appVersion();

} // namespace mivo::shell
