/*
 * Converts one page element to and from JSON, maps element types to their names and makes changed
 * copies. Reading collects the keys in a Fields value and puts defaults where a key is absent;
 * writing leaves out optional fields that are unset, so they are still unset when read again. Both
 * directions pass the type through the two name functions, which have to agree.
 */
#include "app/design/print_layout_element.h"

namespace mivo::design {
namespace {

constexpr std::string_view kElementWhat = "print layout element";

} // namespace

QString elementTypeName(PrintLayoutElementType type) {
    // There is no default branch, so a compiler can warn when a new type is not handled. The photo
    // case leaves the switch to share the final return, which also answers for a value outside the
    // enum.
    switch (type) {
    case PrintLayoutElementType::image:
        return QStringLiteral("image");
    case PrintLayoutElementType::qr:
        return QStringLiteral("qr");
    case PrintLayoutElementType::photo:
        break;
    }
    return QStringLiteral("photo");
}

PrintLayoutElementType elementTypeFromName(const QString& name) {
    if (name == u"image") {
        return PrintLayoutElementType::image;
    }
    if (name == u"qr") {
        return PrintLayoutElementType::qr;
    }
    return PrintLayoutElementType::photo;
}

PrintLayoutElement PrintLayoutElement::copyWith(const Changes& changes) const {
    Fields next = f_;
    if (changes.id) {
        next.id = *changes.id;
    }
    if (changes.x) {
        next.x = *changes.x;
    }
    if (changes.y) {
        next.y = *changes.y;
    }
    if (changes.width) {
        next.width = *changes.width;
    }
    if (changes.height) {
        next.height = *changes.height;
    }
    if (changes.rotation) {
        next.rotation = *changes.rotation;
    }
    if (changes.zIndex) {
        next.zIndex = *changes.zIndex;
    }
    // The optional fields are copied whole, and only when given. An empty asset path or id does
    // get through, and toJson then leaves its key out.
    if (changes.photoNumber) {
        next.photoNumber = changes.photoNumber;
    }
    if (changes.assetPath) {
        next.assetPath = changes.assetPath;
    }
    if (changes.assetId) {
        next.assetId = changes.assetId;
    }
    return PrintLayoutElement(std::move(next));
}

PrintLayoutElement PrintLayoutElement::fromJson(const Json& object) {
    // The fallbacks below repeat the defaults in Fields, so an element read from an empty object
    // equals a newly made one; change both together.
    Fields f;
    f.id = json::optionalText(object, "id", kElementWhat).value_or(QStringLiteral("element"));
    f.type = elementTypeFromName(
        json::optionalText(object, "type", kElementWhat).value_or(QStringLiteral("photo")));
    f.x = json::optionalNumber(object, "x", kElementWhat).value_or(0.0);
    f.y = json::optionalNumber(object, "y", kElementWhat).value_or(0.0);
    f.width = json::optionalNumber(object, "width", kElementWhat).value_or(300.0);
    f.height = json::optionalNumber(object, "height", kElementWhat).value_or(300.0);
    f.rotation = json::optionalNumber(object, "rotation", kElementWhat).value_or(0.0);
    f.zIndex = json::optionalInteger(object, "zIndex", kElementWhat).value_or(0);
    // Stays unset when the key is absent instead of becoming 1, so toJson does not add a number
    // that was never given; shownPhotoNumber supplies the 1.
    f.photoNumber = json::optionalInteger(object, "photoNumber", kElementWhat);
    f.assetPath = json::optionalText(object, "assetPath", kElementWhat);
    f.assetId = json::optionalText(object, "assetId", kElementWhat);
    return PrintLayoutElement(std::move(f));
}

Json PrintLayoutElement::toJson() const {
    Json object = Json::object();
    object["id"] = json::text(f_.id);
    object["type"] = json::text(elementTypeName(f_.type));
    object["x"] = f_.x;
    object["y"] = f_.y;
    object["width"] = f_.width;
    object["height"] = f_.height;
    object["rotation"] = f_.rotation;
    object["zIndex"] = f_.zIndex;
    if (f_.photoNumber) {
        object["photoNumber"] = *f_.photoNumber;
    }
    // Empty counts as unset here, so an empty path comes back from JSON as no path at all.
    if (f_.assetPath && !f_.assetPath->isEmpty()) {
        object["assetPath"] = json::text(*f_.assetPath);
    }
    if (f_.assetId && !f_.assetId->isEmpty()) {
        object["assetId"] = json::text(*f_.assetId);
    }
    return object;
}

} // namespace mivo::design
