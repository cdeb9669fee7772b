#pragma once

#include "app/l10n/editor_localizations.h"

#include <QString>
#include <QStringView>

namespace mivo::l10n {

// The name of a photo filter by its identifier ("vivid", "vivid_warm",
// "black_white" ...), shown wherever a filter is offered. "original" and every
// identifier the booth does not know are named as the original photo, so a
// filter saved by a newer version still shows a sensible name.
QString photoFilterName(const EditorLocalizations& strings, QStringView filterId);

} // namespace mivo::l10n
