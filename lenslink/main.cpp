#include "lenslink/command_loop.h"
#include "lenslink/sdk/simulated_camera.h"
#include "lenslink/sdk/unavailable_sdk.h"
#include "platform/known_folders.h"

#include <csignal>
#include <cstdlib>
#include <iostream>
#include <memory>

namespace {

// Set only where a simulated camera stands in for the vendor SDK (tests, demonstrations): the
// path of the scenario the simulated camera plays.
constexpr const char* scenarioVariable = "LENSLINK_SIM_SCENARIO";

} // namespace

int main() {
    // A reader that went away must not end the helper before its shutdown.
    std::signal(SIGPIPE, SIG_IGN);
    std::ios::sync_with_stdio(false);

    lenslink::FdLineSink output(1);
    lenslink::ReplyWriter writer(output);

    std::unique_ptr<lenslink::sdk::CameraSdk> sdk;
    lenslink::Timing timing;
    if (const char* scenario = std::getenv(scenarioVariable); scenario != nullptr && *scenario) {
        try {
            auto loaded = lenslink::sdk::loadScenario(scenario);
            timing = lenslink::Timing(loaded.timeScale);
            sdk = std::make_unique<lenslink::sdk::SimulatedCamera>(std::move(loaded));
        } catch (const std::exception& error) {
            std::cerr << "lenslink: the simulator scenario " << scenario
                      << " cannot be used: " << error.what() << std::endl;
        }
    }
    if (!sdk) {
        sdk = std::make_unique<lenslink::sdk::UnavailableSdk>();
    }

    // The helper's folder is a fixed machine-wide path, not one that PROGRAMDATA moves.
    const auto folder = platform::KnownFolders().fixedProgramData() / "Mivobox" / "sony-camera";
    lenslink::CameraSession session(*sdk, writer, folder, timing, std::cerr);
    lenslink::FdLineSource input(0);
    return lenslink::runCommandLoop(input, session, writer);
}
