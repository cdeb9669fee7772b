#pragma once

#include "devcloud/backend.h"
#include "devcloud/control_routes.h"

#include <condition_variable>
#include <mutex>

// The update the maker's web site publishes: the manifest at "/download/update-manifest.json"
// and the installer it names, "/download/MivoboxSetup-<version>.exe". By default the published
// version is the booth's own, so a booth started against devcloud finds no update.
//
// Test control:
//   GET  /__devcloud/update     {"update": the settings below, "manifest": the manifest served}
//   POST /__devcloud/update     {version?, notes?, mandatory?, sha256?: "match" | "upper" (the
//                               right digest in capitals) | "wrong" | "none", installerBytes?,
//                               chunkBytes?, chunkDelayMs? (a slow download: a pause after each
//                               chunk), headNeverComes? (the installer's answer is held back until
//                               this is set false again)} -> the same as GET
namespace devcloud {

class UpdateSite : public ControlRoutes {
  public:
    explicit UpdateSite(Backend& backend) : backend_(backend) {}

    bool handle(const httplib::Request& request, httplib::Response& response,
                std::string_view path);
    bool control(const std::string& route, const httplib::Request& request,
                 httplib::Response& response) override;

    // Releases every held-back or slow answer; devcloud calls it before it stops its server.
    void shutdown();

    static constexpr std::string_view kManifestPath = "/download/update-manifest.json";

    struct Update {
        std::string version = "1.0.22";
        std::string notes;
        bool mandatory = false;
        std::string sha256 = "match";
        std::size_t installerBytes = 256 * 1024;
        std::size_t chunkBytes = 16 * 1024;
        int chunkDelayMs = 0;
        bool headNeverComes = false;
    };

  private:
    Json manifest(const Update& update) const;
    void sendInstaller(httplib::Response& response);
    // Sleeps, waking early when devcloud stops; false when it stops.
    bool pause(std::chrono::milliseconds delay);

    Backend& backend_;
    std::mutex mutex_;
    std::condition_variable changed_;
    Update update_;
    bool stopping_ = false;
};

// The installer's path on the site for a version: the version reduced to a plain file-name part.
std::string installerPath(const std::string& version);
// The installer's bytes for a version; the same on every call.
std::string installerBytes(const std::string& version, std::size_t size);

} // namespace devcloud
