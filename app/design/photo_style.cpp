/*
 * Copies a style with some fields replaced and converts it to and from JSON. Reading turns a text
 * that yields no value into an empty one, and writing leaves out empty asset ids, so a style
 * without them keeps them unset through a round trip.
 */
#include "app/design/photo_style.h"

namespace mivo::design {
namespace {

constexpr std::string_view what = "photo style";

QString textOr(const Json& object, std::string_view key) {
    return json::optionalText(object, key, what).value_or(QString());
}

} // namespace

// A field left as nullopt keeps its present value, while an empty text that is present clears it.
// The style itself stays as it was.
PhotoStyle PhotoStyle::copyWith(const Changes& changes) const {
    Fields next = f_;
    if (changes.backgroundPath) {
        next.backgroundPath = *changes.backgroundPath;
    }
    if (changes.foregroundPath) {
        next.foregroundPath = *changes.foregroundPath;
    }
    if (changes.backgroundAssetId) {
        next.backgroundAssetId = *changes.backgroundAssetId;
    }
    if (changes.foregroundAssetId) {
        next.foregroundAssetId = *changes.foregroundAssetId;
    }
    return PhotoStyle(std::move(next));
}

PhotoStyle PhotoStyle::fromJson(const Json& object) {
    return PhotoStyle(Fields{
        .backgroundPath = textOr(object, "backgroundPath"),
        .foregroundPath = textOr(object, "foregroundPath"),
        .backgroundAssetId = textOr(object, "backgroundAssetId"),
        .foregroundAssetId = textOr(object, "foregroundAssetId"),
    });
}

Json PhotoStyle::toJson() const {
    Json object = Json::object();
    object["backgroundPath"] = json::text(f_.backgroundPath);
    object["foregroundPath"] = json::text(f_.foregroundPath);
    // The paths above are written even when empty; an asset id gets a key only when it is set.
    if (!f_.backgroundAssetId.isEmpty()) {
        object["backgroundAssetId"] = json::text(f_.backgroundAssetId);
    }
    if (!f_.foregroundAssetId.isEmpty()) {
        object["foregroundAssetId"] = json::text(f_.foregroundAssetId);
    }
    return object;
}

} // namespace mivo::design
