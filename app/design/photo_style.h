#pragma once

#include "app/design/json.h"

#include <QString>
#include <optional>

namespace mivo::design {

// The pictures of one photo number: a background that replaces the guest's
// backdrop and a foreground drawn over the slot in the print. Empty texts
// mean unset. An immutable value.
class PhotoStyle {
  public:
    struct Fields {
        QString backgroundPath{};
        QString foregroundPath{};
        QString backgroundAssetId{};
        QString foregroundAssetId{};
    };
    struct Changes {
        std::optional<QString> backgroundPath{};
        std::optional<QString> foregroundPath{};
        std::optional<QString> backgroundAssetId{};
        std::optional<QString> foregroundAssetId{};
    };

    PhotoStyle() = default;
    explicit PhotoStyle(Fields fields) : f_(std::move(fields)) {}

    const QString& backgroundPath() const { return f_.backgroundPath; }
    const QString& foregroundPath() const { return f_.foregroundPath; }
    const QString& backgroundAssetId() const { return f_.backgroundAssetId; }
    const QString& foregroundAssetId() const { return f_.foregroundAssetId; }

    PhotoStyle copyWith(const Changes& changes) const;

    static PhotoStyle fromJson(const Json& object);
    Json toJson() const;

  private:
    Fields f_;
};

} // namespace mivo::design
