#pragma once

#include <QString>

namespace mivo {

// The version of the running application, as the update check and the error
// reports name it.
QString appVersion();

} // namespace mivo
