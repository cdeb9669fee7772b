#pragma once

#include "app/design/json.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// An event's asset files and the references to them in layout and screen JSON. A reference holds
// an asset id beside its path; the event's manifest maps each id to its stored object. These are
// pure functions on JSON text: they never fail, and JSON that cannot be read is left as it is.
namespace mivo::cloud {

// One stored asset file of an event.
struct EventAssetEntry {
    QString storagePath;
    QString downloadUrl;
    QString contentType;
    QString updatedAt; // UTC time of the upload

    // Each key read as text; "" for a missing or non-text value.
    static EventAssetEntry fromJson(const design::Json& object);
    design::Json toJson() const;

    bool operator==(const EventAssetEntry&) const = default;
};

// Asset id to entry, in the manifest's order.
using EventAssetManifest = std::vector<std::pair<QString, EventAssetEntry>>;

const EventAssetEntry* findAsset(const EventAssetManifest& manifest, const QString& id);

// An empty map for blank text, text that is no JSON or JSON that is no object; members whose
// value is not an object are dropped.
EventAssetManifest decodeEventAssets(std::string_view manifestText);
std::string encodeEventAssets(const EventAssetManifest& manifest);
// The local entries, each replaced by the remote one unless the local entry is at least as new
// (updatedAt compared as text); new ids are appended, none removed.
std::string mergeEventAssetManifests(std::string_view localText, std::string_view remoteText);

// The key pairs that make a reference, in the order they are tested.
struct AssetKeyPair {
    const char* idKey;
    const char* pathKey;
};
const std::vector<AssetKeyPair>& assetKeyPairs();

// What a rewrite puts into a reference; an absent part stays as it is.
struct AssetReplacement {
    std::optional<QString> id;
    std::optional<QString> path;
};
using AssetRewriter = std::function<std::optional<AssetReplacement>(
    const AssetKeyPair& pair, const QString& path, const QString& id)>;

struct JsonRewrite {
    bool changed = false;
    std::string text;
};

// Walks every reference depth first; changed texts are encoded again with their key order kept.
JsonRewrite rewriteAssetReferencesInJson(std::string_view text, const AssetRewriter& rewriter);

// Visits every reference, depth first, without changing anything.
using AssetVisitor =
    std::function<void(const AssetKeyPair& pair, const QString& path, const QString& id)>;
void visitAssetReferencesInJson(std::string_view text, const AssetVisitor& visitor);

std::set<QString> collectReferencedAssetIds(std::string_view text);
// The local paths of references without an id, in the order first met.
QStringList collectUnsyncedAssetPaths(std::string_view text);
// References without an id whose path is in the map get that id; their path stays.
JsonRewrite annotateAssetReferences(std::string_view text,
                                    const std::map<QString, QString>& idsByPath);
// References without an id whose path is a known id: the value moves into the id, the path empties.
JsonRewrite healAssetIdsStoredAsPaths(std::string_view text, const std::set<QString>& knownIds);
// References with an id keep a live local path; the others take the resolver's path when it
// gives one that differs.
JsonRewrite
resolveAssetReferencePaths(std::string_view text,
                           const std::function<std::optional<QString>(const QString& id)>& resolver,
                           const std::function<bool(const QString& path)>& isLive);
// Copies the resolved paths of the source's references into the target's references of the same
// id (or of an id stored in the path field).
JsonRewrite mergeResolvedAssetReferencePaths(std::string_view target, std::string_view source);

// The longest asset id the booth accepts; its own ids ("asset-<micros>-<base36>") are far shorter.
inline constexpr qsizetype kMaxAssetIdLength = 128;
// An asset id names the cache file of its asset (and a gallery download code names its
// thumbnail), so one that came from the cloud is used only when it is a plain file name: 1 to
// kMaxAssetIdLength characters of A-Z, a-z, 0-9, "_" and "-" ("." and ".." cannot pass, nor
// can a separator).
bool isSafeAssetId(const QString& id);

// Not empty, no "://" and not a "data:" URI.
bool isLocalAssetPath(const QString& path);
QString contentTypeForFilePath(const QString& path);
QString extensionForContentType(const QString& contentType);
// "event-assets/<account>/<event>/<asset>".
QString storageObjectPathForAsset(const QString& assetId, const QString& eventId,
                                  const QString& accountId);

} // namespace mivo::cloud
