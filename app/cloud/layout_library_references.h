#pragma once

#include "app/cloud/event_assets.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <string_view>

// The reference walks of the layout library over a layout's JSON text (see event_assets.h).
namespace mivo::cloud {

// The local paths of every reference that the test accepts, each once, in the order first met.
QStringList collectLiveLocalAssetPaths(std::string_view layoutJson,
                                       const std::function<bool(const QString& path)>& isLive);

// A library copy of a local file.
struct LibraryCopy {
    QString assetId;
    QString downloadUrl; // empty when the storage gave no address
};

// Every reference whose path was copied gets the copy's asset id and address.
JsonRewrite pointReferencesAtLibraryCopies(std::string_view layoutJson,
                                           const std::map<QString, LibraryCopy>& copiesByPath);
// Every reference whose id was copied into the event gets an empty id and the local path.
JsonRewrite pointReferencesAtLocalFiles(std::string_view layoutJson,
                                        const std::map<QString, QString>& localPathsById);

} // namespace mivo::cloud
