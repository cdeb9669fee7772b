/*
 * Hands out the version text that the build sets through the MIVO_APP_VERSION macro.
 */
#include "app/app_info.h"

namespace mivo {

QString appVersion() {
    return QStringLiteral(MIVO_APP_VERSION);
}

} // namespace mivo
