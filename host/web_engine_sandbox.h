#pragma once

#include "host/gphoto_environment.h"
#include "platform/known_folders.h"

#include <optional>

// Qt WebEngine's renderer (the support chat's page) runs in Chromium's sandbox, which refuses to
// start for the root user, and the whole booth ends with it. Where the booth runs as root the
// engine is told to start without its sandbox, through Qt's documented setting, before the
// application object exists.
namespace mivo::host {

inline constexpr char kWebEngineSandboxVariable[] = "QTWEBENGINE_DISABLE_SANDBOX";

// QTWEBENGINE_DISABLE_SANDBOX=1 for root; none for another user, or when the setting is made
// already (the operator's own value is kept).
std::optional<EnvironmentSetting>
webEngineSandboxSetting(bool root, const platform::EnvironmentLookup& environment);

// Makes the setting for this process when it needs one and says so once on standard error.
// Only while the process has no second thread.
void startWebEngineWithoutSandboxAsRoot();

} // namespace mivo::host
