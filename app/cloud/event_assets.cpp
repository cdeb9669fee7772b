/*
 * Finds and rewrites the asset references inside layout and design JSON, and reads, writes and
 * merges the manifest that describes the assets. The rewriting functions each supply a small rule
 * to rewriteAssetReferencesInJson, which parses the text, lets walk apply the rule to each
 * reference and formats the text anew only if something changed. Collecting functions take the
 * same route with a rule that changes nothing. Blank or unreadable text counts as having no
 * references and is returned as it came. No state is kept between calls apart from constant
 * tables.
 */
#include "app/cloud/event_assets.h"

#include <algorithm>
#include <cstddef>

namespace mivo::cloud {

namespace {

using design::Json;

// A missing key and a value that is not a text both read as empty, so callers need no separate
// handling for null or numbers.
QString textAt(const Json& object, const char* key) {
    const auto found = object.find(key);
    return found != object.end() && found->is_string() ? design::json::toQString(*found)
                                                       : QString();
}

// Tells an empty text from a missing or non-text value, which textAt cannot do.
bool isText(const Json& object, const char* key) {
    const auto found = object.find(key);
    return found != object.end() && found->is_string();
}

// Applies the rewriter to every reference of the value, depth first (an object's own references
// before those of its members). The walk keeps its own stack, so no nesting can exhaust the
// program's.
bool walk(Json& root, const AssetRewriter& rewriter) {
    bool changed = false;
    std::vector<Json*> pending{&root};
    while (!pending.empty()) {
        Json& value = *pending.back();
        pending.pop_back();
        if (value.is_object()) {
            // One object can hold several references, for example a background and a foreground,
            // so a match does not end the loop.
            for (const AssetKeyPair& pair : assetKeyPairs()) {
                if (!isText(value, pair.idKey) && !isText(value, pair.pathKey)) {
                    continue;
                }
                const QString id = textAt(value, pair.idKey);
                const QString path = textAt(value, pair.pathKey);
                // Rewriters can rely on this: they are never called with both path and id empty.
                if (id.isEmpty() && path.isEmpty()) {
                    continue;
                }
                // Path and id were both read before either is written, so the rule sees the
                // reference as it stood.
                const std::optional<AssetReplacement> replacement = rewriter(pair, path, id);
                if (!replacement) {
                    continue;
                }
                // A replacement equal to the present value does not count as a change, which keeps
                // an untouched text from being formatted anew. Writing creates a missing key:
                // {"backgroundPath":"/a.png"} can gain a "backgroundAssetId".
                if (replacement->path && *replacement->path != path) {
                    value[pair.pathKey] = design::json::text(*replacement->path);
                    changed = true;
                }
                if (replacement->id && *replacement->id != id) {
                    value[pair.idKey] = design::json::text(*replacement->id);
                    changed = true;
                }
            }
        }
        // Members are pushed only after this object's references are written. Writing may insert a
        // key, so pointers to the members are taken when the object has its final shape.
        if (value.is_structured()) {
            // Pushed last to first, so the first member is walked next.
            const auto first = static_cast<std::ptrdiff_t>(pending.size());
            for (Json& member : value) {
                pending.push_back(&member);
            }
            // Reverses only the part just added. With x waiting and members a, b, c, the stack
            // goes from x a b c to x c b a, and a is taken next.
            std::reverse(pending.begin() + first, pending.end());
        }
    }
    return changed;
}

} // namespace

// Built on the rewriter so that visiting and rewriting agree on what a reference is and in which
// order references come. The rule returns no replacement, so the result can be dropped.
void visitAssetReferencesInJson(std::string_view text, const AssetVisitor& visitor) {
    rewriteAssetReferencesInJson(text,
                                 [&](const AssetKeyPair& pair, const QString& path,
                                     const QString& id) -> std::optional<AssetReplacement> {
                                     visitor(pair, path, id);
                                     return std::nullopt;
                                 });
}

EventAssetEntry EventAssetEntry::fromJson(const design::Json& object) {
    if (!object.is_object()) {
        return {};
    }
    return {textAt(object, "storagePath"), textAt(object, "downloadUrl"),
            textAt(object, "contentType"), textAt(object, "updatedAt")};
}

// Writes all four fields even when they are empty, so an entry read as {"storagePath":"b"} comes
// out with three more keys. Fields that fromJson doesn't read are lost on the way through.
design::Json EventAssetEntry::toJson() const {
    design::Json object = design::Json::object();
    object["storagePath"] = design::json::text(storagePath);
    object["downloadUrl"] = design::json::text(downloadUrl);
    object["contentType"] = design::json::text(contentType);
    object["updatedAt"] = design::json::text(updatedAt);
    return object;
}

// The result points into the manifest and is valid only while the manifest lives and is not
// modified. An unknown id gives null.
const EventAssetEntry* findAsset(const EventAssetManifest& manifest, const QString& id) {
    for (const auto& [key, entry] : manifest) {
        if (key == id) {
            return &entry;
        }
    }
    return nullptr;
}

// Never reports bad input: blank text, broken JSON and a value other than an object all give an
// empty manifest, and members that are not objects are left out.
EventAssetManifest decodeEventAssets(std::string_view manifestText) {
    EventAssetManifest manifest;
    if (QString::fromUtf8(manifestText.data(), static_cast<qsizetype>(manifestText.size()))
            .trimmed()
            .isEmpty()) {
        return manifest;
    }
    const std::optional<Json> value = design::json::tryParse(manifestText);
    if (!value || !value->is_object()) {
        return manifest;
    }
    for (const auto& [key, member] : value->items()) {
        if (member.is_object()) {
            manifest.emplace_back(QString::fromStdString(key), EventAssetEntry::fromJson(member));
        }
    }
    return manifest;
}

std::string encodeEventAssets(const EventAssetManifest& manifest) {
    Json object = Json::object();
    for (const auto& [id, entry] : manifest) {
        object[id.toStdString()] = entry.toJson();
    }
    return design::json::dump(object);
}

// Starts from the local entries, adds remote ones with unknown ids and takes over those with a
// later time. Times are compared as text, which gives the right order only while both sides write
// them in the same form. A remote entry without a time never replaces a local one.
std::string mergeEventAssetManifests(std::string_view localText, std::string_view remoteText) {
    EventAssetManifest merged = decodeEventAssets(localText);
    for (const auto& [id, remote] : decodeEventAssets(remoteText)) {
        // Captured by name: clang 14, which the fuzz build uses, cannot capture a binding.
        auto local = std::find_if(merged.begin(), merged.end(),
                                  [&key = id](const auto& item) { return item.first == key; });
        if (local == merged.end()) {
            merged.emplace_back(id, remote);
        } else if (!(remote.updatedAt <= local->second.updatedAt)) {
            // Replaced as a whole, so path, address, type and time keep describing the same
            // upload.
            local->second = remote;
        }
    }
    return encodeEventAssets(merged);
}

// The one list of key names that count as references. A pair added here is picked up by all
// collecting, healing and resolving functions at once.
const std::vector<AssetKeyPair>& assetKeyPairs() {
    static const std::vector<AssetKeyPair> pairs{
        {"assetId", "assetPath"},
        {"backgroundAssetId", "backgroundPath"},
        {"foregroundAssetId", "foregroundPath"},
        {"tileImageAssetId", "tileImagePath"},
        {"asset_id", "url"},
        {"image_asset_id", "image_url"},
    };
    return pairs;
}

JsonRewrite rewriteAssetReferencesInJson(std::string_view text, const AssetRewriter& rewriter) {
    const std::string original(text);
    if (QString::fromStdString(original).trimmed().isEmpty()) {
        return {false, original};
    }
    std::optional<Json> value = design::json::tryParse(text);
    // When parsing fails the rewriter is never called. When it changes nothing the original text
    // is returned byte for byte, so callers can compare texts to detect a change.
    if (!value || !walk(*value, rewriter)) {
        return {false, original};
    }
    return {true, design::json::dump(*value)};
}

// Looks at id fields only; an id sitting in a path field is missed until healAssetIdsStoredAsPaths
// has moved it. The ids are not checked, so a value such as "../x" is returned too.
std::set<QString> collectReferencedAssetIds(std::string_view text) {
    std::set<QString> ids;
    visitAssetReferencesInJson(text, [&](const AssetKeyPair&, const QString&, const QString& id) {
        if (!id.isEmpty()) {
            ids.insert(id);
        }
    });
    return ids;
}

// Gives each path once, in the order first met, so two references to one file lead to one upload.
// Whether the file exists is not examined here.
QStringList collectUnsyncedAssetPaths(std::string_view text) {
    QStringList paths;
    visitAssetReferencesInJson(
        text, [&](const AssetKeyPair&, const QString& path, const QString& id) {
            if (id.isEmpty() && isLocalAssetPath(path) && !paths.contains(path)) {
                paths.push_back(path);
            }
        });
    return paths;
}

// Paths must match the map's keys exactly as text. References that already have an id keep it, and
// paths are left alone.
JsonRewrite annotateAssetReferences(std::string_view text,
                                    const std::map<QString, QString>& idsByPath) {
    return rewriteAssetReferencesInJson(text,
                                        [&](const AssetKeyPair&, const QString& path,
                                            const QString& id) -> std::optional<AssetReplacement> {
                                            const auto found = idsByPath.find(path);
                                            if (!id.isEmpty() || found == idsByPath.end()) {
                                                return std::nullopt;
                                            }
                                            return AssetReplacement{found->second, std::nullopt};
                                        });
}

// Repairs references whose id was written into the path field: with "asset-b" known,
// {"asset_id":"","url":"asset-b"} becomes {"asset_id":"asset-b","url":""}.
JsonRewrite healAssetIdsStoredAsPaths(std::string_view text, const std::set<QString>& knownIds) {
    return rewriteAssetReferencesInJson(text,
                                        [&](const AssetKeyPair&, const QString& path,
                                            const QString& id) -> std::optional<AssetReplacement> {
                                            if (!id.isEmpty() || !knownIds.count(path)) {
                                                return std::nullopt;
                                            }
                                            // The path is replaced by an empty text and not left
                                            // out of the replacement, since leaving it out would
                                            // keep the id there as if it were a file.
                                            return AssetReplacement{path, QString()};
                                        });
}

JsonRewrite
resolveAssetReferencePaths(std::string_view text,
                           const std::function<std::optional<QString>(const QString& id)>& resolver,
                           const std::function<bool(const QString& path)>& isLive) {
    return rewriteAssetReferencesInJson(text,
                                        [&](const AssetKeyPair&, const QString& path,
                                            const QString& id) -> std::optional<AssetReplacement> {
                                            // A reference without an id has nothing to look up,
                                            // and one whose local file is live keeps it. An empty
                                            // path or a web address is not local, so it goes to
                                            // the resolver without isLive being asked.
                                            if (id.isEmpty() ||
                                                (isLocalAssetPath(path) && isLive(path))) {
                                                return std::nullopt;
                                            }
                                            const std::optional<QString> resolved = resolver(id);
                                            if (!resolved || *resolved == path) {
                                                return std::nullopt;
                                            }
                                            return AssetReplacement{std::nullopt, *resolved};
                                        });
}

// Copies paths known in the source to the target's references with the same id, replacing any path
// there. If the source gives several paths for an id, the last one visited wins.
JsonRewrite mergeResolvedAssetReferencePaths(std::string_view target, std::string_view source) {
    std::map<QString, QString> pathsById;
    visitAssetReferencesInJson(source,
                               [&](const AssetKeyPair&, const QString& path, const QString& id) {
                                   if (!id.isEmpty() && !path.isEmpty()) {
                                       pathsById[id] = path;
                                   }
                               });
    if (pathsById.empty()) {
        return {false, std::string(target)};
    }
    return rewriteAssetReferencesInJson(
        target,
        [&](const AssetKeyPair&, const QString& path,
            const QString& id) -> std::optional<AssetReplacement> {
            // Without an id the path is tried as one. If the source maps "a1" to "/c/a1.png", a
            // target with an empty id and the path "a1" ends up with the id "a1" and that file
            // path.
            const bool keyFromPath = id.isEmpty();
            const QString key = keyFromPath ? path : id;
            const auto found = pathsById.find(key);
            if (key.isEmpty() || found == pathsById.end()) {
                return std::nullopt;
            }
            AssetReplacement replacement{std::nullopt, found->second};
            if (keyFromPath) {
                replacement.id = key;
            }
            return replacement;
        });
}

// Accepts only ASCII letters, digits, underscore and hyphen, so an id can serve as a file name and
// as one segment of an object path: "asset-a" passes, "../x" does not. An id of exactly the
// maximum length is still accepted.
bool isSafeAssetId(const QString& id) {
    if (id.isEmpty() || id.size() > kMaxAssetIdLength) {
        return false;
    }
    return std::all_of(id.begin(), id.end(), [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') ||
               u == u'_' || u == u'-';
    });
}

// Judges the text alone and never touches the disk. A bare id such as "asset-b" therefore also
// counts as local, which is a reason to heal references before looking for files.
bool isLocalAssetPath(const QString& path) {
    return !path.isEmpty() && !path.contains(QStringLiteral("://")) &&
           !path.startsWith(QStringLiteral("data:"));
}

QString contentTypeForFilePath(const QString& path) {
    // With a dot only in a folder name, as in "/a.b/file", the extension becomes ".b/file",
    // matches nothing and falls through to the general type.
    const qsizetype dot = path.lastIndexOf(u'.');
    const QString extension = dot < 0 ? QString() : path.mid(dot).toLower();
    static const std::pair<const char*, const char*> types[] = {
        {".jpg", "image/jpeg"},  {".jpeg", "image/jpeg"},     {".png", "image/png"},
        {".webp", "image/webp"}, {".gif", "image/gif"},       {".svg", "image/svg+xml"},
        {".mp4", "video/mp4"},   {".mov", "video/quicktime"},
    };
    for (const auto& [suffix, type] : types) {
        if (extension == QLatin1String(suffix)) {
            return QString::fromLatin1(type);
        }
    }
    return QStringLiteral("application/octet-stream");
}

// Not an exact inverse of contentTypeForFilePath: ".jpeg" files come back as ".jpg". The
// comparison is with the whole text, so a type followed by parameters gives ".bin", as does an
// unlisted type.
QString extensionForContentType(const QString& contentType) {
    const QString type = contentType.trimmed().toLower();
    static const std::pair<const char*, const char*> extensions[] = {
        {"image/jpeg", ".jpg"},      {"image/png", ".png"},     {"image/webp", ".webp"},
        {"image/gif", ".gif"},       {"image/svg+xml", ".svg"}, {"video/mp4", ".mp4"},
        {"video/quicktime", ".mov"},
    };
    for (const auto& [known, extension] : extensions) {
        if (type == QLatin1String(known)) {
            return QString::fromLatin1(extension);
        }
    }
    return QStringLiteral(".bin");
}

// The parts are joined without escaping, so none of them may contain a slash. The same three
// values give the same path again, which is how a repeated upload reaches its earlier object.
QString storageObjectPathForAsset(const QString& assetId, const QString& eventId,
                                  const QString& accountId) {
    return QStringLiteral("event-assets/") + accountId + u'/' + eventId + u'/' + assetId;
}

} // namespace mivo::cloud
