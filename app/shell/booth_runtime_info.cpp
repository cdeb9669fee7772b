/*
 * Fills the runtime record and the version string from constants fixed at build time.
 */
#include "app/shell/booth_runtime_info.h"

namespace mivo::shell {

BoothRuntimeInfo BoothRuntimeInfo::current() {
    return BoothRuntimeInfo{QStringLiteral("Mivobox")};
}

QString appVersion() {
    return QStringLiteral(MIVO_APP_VERSION);
}

} // namespace mivo::shell
