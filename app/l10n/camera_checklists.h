#pragma once

#include "app/l10n/app_localizations.h"

#include <QStringList>

namespace mivo::l10n {

// The camera makers that have a checklist of their own in the hardware area.
enum class CameraChecklistVendor { canon, sony, nikon };

// The items of the quick camera check for the maker's cameras, in the order
// shown. Each list ends with the USB reset step, the last thing to try.
QStringList cameraChecklist(const AppLocalizations& strings, CameraChecklistVendor vendor);

} // namespace mivo::l10n
