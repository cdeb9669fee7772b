#pragma once

#include "app/design/json.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>
#include <array>
#include <chrono>

namespace mivo::shell {

// Where the booth looks for updates: the public web site's update manifest, and the time limits.
struct UpdateSite {
    QUrl manifestUrl;
    // The whole manifest answer must arrive within this.
    std::chrono::milliseconds manifestTimeout = std::chrono::seconds(10);
    // The installer answer's head must arrive within this; its body has no limit.
    std::chrono::milliseconds installerHeadTimeout = std::chrono::seconds(20);

    // "/download/update-manifest.json" on the public web site of the build settings.
    static UpdateSite fromBuildSettings();
};

// The published update, as the manifest describes it.
struct MivoUpdateManifest {
    QString version;
    QString installerUrl;
    QString sha256; // possibly empty
    bool mandatory = false;
    QString notes;

    // Throws design::FormatError with the manifest's failure texts.
    static MivoUpdateManifest fromJson(const design::Json& object);
    // GETs and reads the manifest. Network failures are support::HttpClientError (time-outs
    // included); everything else a FormatError.
    static QCoro::Task<MivoUpdateManifest> load(UpdateSite site);

    // True when this version is greater than currentVersion.
    bool isNewerThan(const QString& currentVersion) const;
};

// The three numbers of a version text: "1.0.23-beta+7" gives 1, 0, 23; "2" gives 2, 0, 0.
std::array<long long, 3> versionNumbers(const QString& version);

} // namespace mivo::shell
