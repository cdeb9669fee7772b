// An event document from the cloud through the asset steps of the sync: the first byte picks
// whether the rest is the document's typed fields (its layout set, screen design and asset
// manifest are the texts inside them) or one of those texts itself. Every text goes through
// every asset walk, as a pull, a push and a duplication take it. Nothing may crash, however
// deep or broken the text; a rewrite that says it changed gives JSON, and a reference that was
// given an id is no longer without one.
#include "app/cloud/event_assets.h"

#include "app/cloud/event_document.h"
#include "app/cloud/firestore_value_codec.h"
#include "app/design/errors.h"
#include "app/design/json.h"

#include <cstdint>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <string_view>

namespace {

using namespace mivo::cloud;
namespace json = mivo::design::json;

void expectJson(const JsonRewrite& rewrite) {
    if (rewrite.changed && !json::tryParse(rewrite.text)) {
        std::abort();
    }
}

void walk(const std::string& text, const EventAssetManifest& manifest) {
    std::set<QString> knownIds;
    for (const auto& [id, entry] : manifest) {
        knownIds.insert(id);
    }
    const JsonRewrite healed = healAssetIdsStoredAsPaths(text, knownIds);
    expectJson(healed);
    std::map<QString, QString> idsByPath;
    int next = 0;
    for (const QString& path : collectUnsyncedAssetPaths(healed.text)) {
        idsByPath.emplace(path, QStringLiteral("asset-%1").arg(++next));
    }
    const JsonRewrite annotated = annotateAssetReferences(healed.text, idsByPath);
    expectJson(annotated);
    for (const QString& path : collectUnsyncedAssetPaths(annotated.text)) {
        if (idsByPath.count(path)) {
            std::abort();
        }
    }
    collectReferencedAssetIds(annotated.text);
    const JsonRewrite resolved = resolveAssetReferencePaths(
        annotated.text,
        [](const QString& id) -> std::optional<QString> {
            return isSafeAssetId(id) ? std::optional<QString>(u"/cache/"_qs + id) : std::nullopt;
        },
        [](const QString& path) { return path.startsWith(u"/live/"_qs); });
    expectJson(resolved);
    expectJson(mergeResolvedAssetReferencePaths(text, resolved.text));
}

void manifestText(const std::string& text) {
    const EventAssetManifest manifest = decodeEventAssets(text);
    const std::string merged = mergeEventAssetManifests(text, encodeEventAssets(manifest));
    if (decodeEventAssets(merged).size() != manifest.size()) {
        std::abort();
    }
}

void document(std::string_view typedText) {
    const auto typed = json::tryParse(typedText);
    if (!typed) {
        return;
    }
    try {
        const BoothEventSyncRecord record = decodeEventDoc(
            u"event-1"_qs, mapFromFirestoreFields(*typed), u"2026-12-19T10:00:00Z"_qs);
        const std::string assets = record.assetsJson.toStdString();
        manifestText(assets);
        const EventAssetManifest manifest = decodeEventAssets(assets);
        walk(record.layoutJson.toStdString(), manifest);
        walk(record.screenDesignJson.toStdString(), manifest);
    } catch (const mivo::design::FormatError&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 3) {
    case 0:
        document(text);
        break;
    case 1:
        walk(text, decodeEventAssets(R"({"asset-1":{"storagePath":"a","updatedAt":"1"}})"));
        break;
    default:
        manifestText(text);
        break;
    }
    return 0;
}
