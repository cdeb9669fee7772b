#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace devcloud {

// How one devcloud runs. Every value the booth's build settings must match is here.
struct Settings {
    // The data folder; empty keeps everything (accounts, documents, objects, signing key) in
    // memory for the life of the process.
    std::filesystem::path dataDir;
    // 0 takes any free port. The program itself starts on kDefaultPort unless told otherwise.
    int port = 0;
    static constexpr int kDefaultPort = MIVO_DEVCLOUD_PORT;
    // The web API key the identity and token calls must carry as "key".
    std::string apiKey = MIVO_WEB_API_KEY;
    std::string projectId = MIVO_CLOUD_PROJECT;
    std::string bucket = MIVO_CLOUD_BUCKET;
    // Address of the public download pages ("/f/<code>"); empty means devcloud's own address.
    std::string publicSite;
    // Enables the test-control interface under "/__devcloud/".
    bool testControl = false;
    // Reports every AI edit as done at once, with the original photos as the edited ones.
    bool simulateAi = false;
    // Worker threads answering requests. A delayed call holds one of them, and so does every
    // open realtime stream for as long as it stays open, so there are many.
    int threads = 64;
    // Open realtime streams allowed per account and in all; the total never takes more than
    // half of the workers, so that the other calls always find one free.
    int maxStreamsPerAccount = 16;
    int maxStreams = 32;
    // The largest request body taken (413 beyond it): a little above the largest body the booth
    // sends, a session package (the guest's photos, each at most 3000 by 2000 pixels, and the
    // final print), which stays well below 120 MiB.
    std::size_t maxRequestBytes = 128 * 1024 * 1024;
    // An open realtime stream sends a keep-alive after this long without an event.
    int keepAliveMs = 30000;
    // A connection kept open between calls is closed after this long without one.
    int idleConnectionSeconds = 5;
    // The error-report collector takes envelopes only with this key (the DSN's public key).
    std::string errorReportKey = MIVO_ERROR_REPORT_KEY;
};

} // namespace devcloud
