#pragma once

#include "app/cloud/layout_template.h"
#include "app/design/named_print_layout.h"
#include "app/design/print_layout_set.h"

#include <QString>
#include <optional>
#include <vector>

// How a layout copied from the library enters an event, and how template names compare.
namespace mivo::cloud {

// An event that still has only the starting layout (one layout, guest selection off, at most one
// element and that one a photo, no tile, and no reference to any asset or local file).
bool isUntouchedLayoutSet(const design::PrintLayoutSet& set);

// An untouched set is replaced by the layout alone, selected; any other set gets the layout
// added and keeps its selection.
design::PrintLayoutSet insertLibraryLayout(const design::PrintLayoutSet& set,
                                           const design::NamedPrintLayout& layout);

// Trimmed, runs of white space as one space, lower case.
QString normalizeTemplateName(const QString& name);
// The first template, in list order, whose name compares equal; none for a blank name.
std::optional<LayoutTemplate> findTemplateByName(const std::vector<LayoutTemplate>& templates,
                                                 const QString& name);

} // namespace mivo::cloud
