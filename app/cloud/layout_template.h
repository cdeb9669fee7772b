#pragma once

#include "app/cloud/event_assets.h"
#include "app/cloud/plain_value.h"
#include "app/design/print_layout.h"

#include <QString>
#include <optional>
#include <string>

namespace mivo::cloud {

inline constexpr char kLayoutTemplatesCollection[] = "layoutTemplates";

// One template of the account's layout library, as read from its document.
struct LayoutTemplate {
    QString id;
    QString name;
    // The stored layout JSON; its references to library copies carry the asset id and, as their
    // path, the copy's download address.
    std::string layoutJson;
    design::PrintLayout layout = design::PrintLayout::defaultPage();
    EventAssetManifest assets;
    // The document's time as ISO-8601 text; empty when missing.
    QString updatedAt;

    // None when "layoutJson" is no text, blank, no JSON or JSON that is no object, so that one
    // broken template never hides the others. A layout key of the wrong kind still throws
    // design::FormatError.
    static std::optional<LayoutTemplate> fromFields(const QString& documentId,
                                                    const PlainMap& fields);

    // The distinct photo numbers of the layout's photo elements (an element without a number
    // shows photo 1).
    int photoCount() const;
    // Where to fetch an image element's picture for display: the library copy's address when
    // the asset id names one with an address, else the path when it is an http(s) address.
    std::optional<QString> imageUrl(const std::optional<QString>& assetId,
                                    const std::optional<QString>& path) const;
};

} // namespace mivo::cloud
