/*
 * Applies the library's own rules to the asset references in a layout's JSON text, while the
 * shared walkers find and rewrite the key pairs. Saving a template first collects the local paths,
 * then points them at uploaded copies by path; copying a template into an event goes the other way
 * and looks references up by id. In the rewrites, nullopt leaves a reference unchanged.
 */
#include "app/cloud/layout_library_references.h"

namespace mivo::cloud {

QStringList collectLiveLocalAssetPaths(std::string_view layoutJson,
                                       const std::function<bool(const QString& path)>& isLive) {
    QStringList paths;
    visitAssetReferencesInJson(
        layoutJson, [&](const AssetKeyPair&, const QString& path, const QString&) {
            // The cheap tests come first, so an accepted path is not passed to isLive again.
            if (isLocalAssetPath(path) && !paths.contains(path) && isLive(path)) {
                paths.push_back(path);
            }
        });
    return paths;
}

JsonRewrite pointReferencesAtLibraryCopies(std::string_view layoutJson,
                                           const std::map<QString, LibraryCopy>& copiesByPath) {
    return rewriteAssetReferencesInJson(
        layoutJson,
        [&](const AssetKeyPair&, const QString& path,
            const QString&) -> std::optional<AssetReplacement> {
            const auto copy = copiesByPath.find(path);
            if (copy == copiesByPath.end()) {
                return std::nullopt;
            }
            // Both keys are replaced together; an empty download address therefore clears the
            // path, so that no local path stays beside the new id.
            return AssetReplacement{copy->second.assetId, copy->second.downloadUrl};
        });
}

JsonRewrite pointReferencesAtLocalFiles(std::string_view layoutJson,
                                        const std::map<QString, QString>& localPathsById) {
    return rewriteAssetReferencesInJson(layoutJson,
                                        [&](const AssetKeyPair&, const QString&,
                                            const QString& id) -> std::optional<AssetReplacement> {
                                            const auto local = localPathsById.find(id);
                                            // The test for an empty id keeps references without
                                            // one unchanged, even if the map should hold an empty
                                            // key.
                                            if (id.isEmpty() || local == localPathsById.end()) {
                                                return std::nullopt;
                                            }
                                            return AssetReplacement{QString(), local->second};
                                        });
}

} // namespace mivo::cloud
