#pragma once

#include "app/design/json.h"

#include <QString>
#include <cstdint>
#include <optional>

namespace mivo::design {

// In JSON an element type is its name: "photo", "image", "qr".
enum class PrintLayoutElementType { photo, image, qr };

QString elementTypeName(PrintLayoutElementType type);
// An unknown name is a photo slot.
PrintLayoutElementType elementTypeFromName(const QString& name);

// One element of a printed page: a photo slot, a picture or the QR code. The
// box is given unrotated; `rotation` turns it clockwise about its centre.
// An immutable value: changes go through copyWith.
class PrintLayoutElement {
  public:
    struct Fields {
        QString id = QStringLiteral("element");
        PrintLayoutElementType type = PrintLayoutElementType::photo;
        double x = 0;
        double y = 0;
        double width = 300;
        double height = 300;
        double rotation = 0;
        std::int64_t zIndex = 0;
        std::optional<std::int64_t> photoNumber{}; // unset shows photo 1
        std::optional<QString> assetPath{};
        std::optional<QString> assetId{};
    };

    // Given values replace; the type always stays, and the optional fields can
    // be changed but not cleared.
    struct Changes {
        std::optional<QString> id{};
        std::optional<double> x{};
        std::optional<double> y{};
        std::optional<double> width{};
        std::optional<double> height{};
        std::optional<double> rotation{};
        std::optional<std::int64_t> zIndex{};
        std::optional<std::int64_t> photoNumber{};
        std::optional<QString> assetPath{};
        std::optional<QString> assetId{};
    };

    explicit PrintLayoutElement(Fields fields) : f_(std::move(fields)) {}

    const QString& id() const { return f_.id; }
    PrintLayoutElementType type() const { return f_.type; }
    double x() const { return f_.x; }
    double y() const { return f_.y; }
    double width() const { return f_.width; }
    double height() const { return f_.height; }
    double rotation() const { return f_.rotation; }
    std::int64_t zIndex() const { return f_.zIndex; }
    const std::optional<std::int64_t>& photoNumber() const { return f_.photoNumber; }
    const std::optional<QString>& assetPath() const { return f_.assetPath; }
    const std::optional<QString>& assetId() const { return f_.assetId; }
    const Fields& fields() const { return f_; }

    // The photo a photo slot shows: its number, or 1 when unset.
    std::int64_t shownPhotoNumber() const { return f_.photoNumber.value_or(1); }

    PrintLayoutElement copyWith(const Changes& changes) const;

    // Throws FormatError when a key holds a value of the wrong kind.
    static PrintLayoutElement fromJson(const Json& object);
    Json toJson() const;

  private:
    Fields f_;
};

} // namespace mivo::design
