/*
 * Reads a layout template from a document's plain fields and answers questions about it. The
 * layout text must parse to a JSON object before anything else is read; name, assets and time are
 * optional and keep their defaults when absent or of another kind. The later queries work on the
 * parsed layout and the asset manifest, not on the stored text.
 */
#include "app/cloud/layout_template.h"

#include <set>

namespace mivo::cloud {

namespace {

// Null both for a missing key and for a value that is no text, so callers need not tell the two
// apart.
const QString* textField(const PlainMap& fields, const char* key) {
    const PlainValue* value = fields.find(QString::fromLatin1(key));
    return value ? value->get<QString>() : nullptr;
}

} // namespace

std::optional<LayoutTemplate> LayoutTemplate::fromFields(const QString& documentId,
                                                         const PlainMap& fields) {
    const QString* layoutJson = textField(fields, "layoutJson");
    if (layoutJson == nullptr || layoutJson->trimmed().isEmpty()) {
        return std::nullopt;
    }
    const std::string text = layoutJson->toStdString();
    const std::optional<design::Json> parsed = design::json::tryParse(text);
    if (!parsed || !parsed->is_object()) {
        return std::nullopt;
    }
    LayoutTemplate result;
    result.id = documentId;
    if (const QString* name = textField(fields, "name")) {
        result.name = *name;
    }
    result.layoutJson = text;
    result.layout = design::PrintLayout::fromJson(*parsed);
    // Assets that are no map leave the manifest at its default instead of rejecting the template.
    if (const PlainValue* assets = fields.find(QStringLiteral("assets"));
        assets != nullptr && assets->get<PlainMap>() != nullptr) {
        result.assets = decodeEventAssets(design::json::dump(assets->toJson()));
    }
    if (const QString* updatedAt = textField(fields, "updatedAt")) {
        result.updatedAt = *updatedAt;
    }
    return result;
}

int LayoutTemplate::photoCount() const {
    // A set, because one photo may fill several elements: the numbers 1, 1 and 2 count as 2.
    std::set<std::int64_t> numbers;
    for (const auto& element : layout.elements()) {
        if (element.type() == design::PrintLayoutElementType::photo) {
            numbers.insert(element.shownPhotoNumber());
        }
    }
    return static_cast<int>(numbers.size());
}

std::optional<QString> LayoutTemplate::imageUrl(const std::optional<QString>& assetId,
                                                const std::optional<QString>& path) const {
    // An entry without a download address falls through to the path.
    if (const EventAssetEntry* entry = findAsset(assets, assetId.value_or(QString()));
        entry != nullptr && !entry->downloadUrl.isEmpty()) {
        return entry->downloadUrl;
    }
    if (path && (path->startsWith(QStringLiteral("http://")) ||
                 path->startsWith(QStringLiteral("https://")))) {
        return *path;
    }
    return std::nullopt;
}

} // namespace mivo::cloud
