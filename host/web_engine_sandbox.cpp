/*
 * Decides whether the web view's sandbox must be switched off, from arguments alone, and
 * separately applies that decision to the running process.
 */
#include "host/web_engine_sandbox.h"

#include <cstdio>
#include <unistd.h>

namespace mivo::host {

std::optional<EnvironmentSetting>
webEngineSandboxSetting(bool root, const platform::EnvironmentLookup& environment) {
    if (!root || environment(kWebEngineSandboxVariable)) {
        return std::nullopt;
    }
    return EnvironmentSetting{kWebEngineSandboxVariable, "1"};
}

void startWebEngineWithoutSandboxAsRoot() {
    // The effective user id counts, so a start through sudo is treated as root.
    const std::optional<EnvironmentSetting> setting =
        webEngineSandboxSetting(::geteuid() == 0, platform::processEnvironment());
    if (!setting) {
        return;
    }
    applyEnvironment({*setting});
    std::fputs("mivobox: running as root: the web view starts without its sandbox\n", stderr);
}

} // namespace mivo::host
