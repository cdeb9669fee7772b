#pragma once

#include "app/shell/update_manifest.h"
#include "app/support/timer_factory.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <filesystem>
#include <memory>
#include <stdexcept>

namespace mivo::shell {

// The installer's server failed to answer in time (no response head) or the connection failed:
// a network failure, which is logged but not reported.
class InstallerNetworkError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class MivoUpdater {
  public:
    // The installer's file name: "MivoboxSetup-" and the version as a plain file-name part.
    static QString installerFileName(const QString& version);

    // Streams the installer into a new private folder under the temporary folder while hashing
    // it, and returns the file once its SHA-256 matches the manifest's (a file that does not
    // match, or a manifest without a digest, is deleted: an installer is never started without a
    // matching digest). Throws InstallerNetworkError or design::FormatError. timers: the
    // head's limit.
    static QCoro::Task<std::filesystem::path>
    downloadInstaller(MivoUpdateManifest manifest, UpdateSite site,
                      std::shared_ptr<support::TimerFactory> timers =
                          std::make_shared<support::QtTimerFactory>());
};

} // namespace mivo::shell
