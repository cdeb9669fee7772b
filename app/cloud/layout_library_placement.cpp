/*
 * Decides how a library layout enters an event's set and finds templates by name.
 * insertLibraryLayout asks isUntouchedLayoutSet first and either replaces the whole set or adds to
 * it. The name search passes both sides through normalizeTemplateName, so stored names may keep
 * their own spacing and case. The functions work only on their arguments and return new values.
 */
#include "app/cloud/layout_library_placement.h"

#include "app/cloud/event_assets.h"

namespace mivo::cloud {

bool isUntouchedLayoutSet(const design::PrintLayoutSet& set) {
    if (set.guestSelectionEnabled() || set.layouts().size() != 1) {
        return false;
    }
    const design::NamedPrintLayout& only = set.layouts().front();
    const auto& elements = only.layout().elements();
    // The size is tested before front() is called, so a layout without elements passes here and
    // never reads a missing first element.
    if (elements.size() > 1 ||
        (elements.size() == 1 &&
         elements.front().type() != design::PrintLayoutElementType::photo) ||
        !only.tileImagePath().isEmpty()) {
        return false;
    }
    bool referencesSomething = false;
    visitAssetReferencesInJson(design::json::dump(only.toJson()),
                               [&](const AssetKeyPair&, const QString& path, const QString& id) {
                                   // Either an id or a local path is enough, even if the file is
                                   // missing; a web address without an id does not count.
                                   if (!id.isEmpty() || isLocalAssetPath(path)) {
                                       referencesSomething = true;
                                   }
                               });
    return !referencesSomething;
}

design::PrintLayoutSet insertLibraryLayout(const design::PrintLayoutSet& set,
                                           const design::NamedPrintLayout& layout) {
    if (isUntouchedLayoutSet(set)) {
        return set.copyWith({.layouts = std::vector<design::NamedPrintLayout>{layout},
                             .selectedId = layout.id(),
                             .guestLayoutIds = QStringList()});
    }
    return set.addLayout(layout, false);
}

QString normalizeTemplateName(const QString& name) {
    return name.simplified().toLower();
}

std::optional<LayoutTemplate> findTemplateByName(const std::vector<LayoutTemplate>& templates,
                                                 const QString& name) {
    const QString wanted = normalizeTemplateName(name);
    // Without this a blank search would match a template whose own name is blank.
    if (wanted.isEmpty()) {
        return std::nullopt;
    }
    for (const LayoutTemplate& candidate : templates) {
        if (normalizeTemplateName(candidate.name) == wanted) {
            return candidate;
        }
    }
    return std::nullopt;
}

} // namespace mivo::cloud
