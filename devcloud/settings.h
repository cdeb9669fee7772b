#pragma once

#include <filesystem>
#include <string>

namespace devcloud {

// How one devcloud runs. Every value the booth's build settings must match is here.
struct Settings {
    // The data folder; empty keeps everything (accounts, documents, objects, signing key) in
    // memory for the life of the process.
    std::filesystem::path dataDir;
    // 0 takes any free port.
    int port = 0;
    // The web API key the identity and token calls must carry as "key".
    std::string apiKey = "devcloud-local-web-api-key-000000000000";
    std::string projectId = "mivobox-dev";
    std::string bucket = "mivobox-dev.appspot.com";
    // Address of the public download pages ("/f/<code>"); empty means devcloud's own address.
    std::string publicSite;
    // Enables the test-control interface under "/__devcloud/".
    bool testControl = false;
    // Reports every AI edit as done at once, with the original photos as the edited ones.
    bool simulateAi = false;
    // Worker threads answering requests; a delayed call holds one of them.
    int threads = 16;
};

} // namespace devcloud
