#pragma once

#include "app/admin/admin_area.h"

#include <QString>
#include <array>
#include <optional>

namespace mivo::l10n {
class AppLocalizations;
}

namespace mivo::admin {

// Every area, in declaration order.
inline constexpr std::array<AdminArea, 9> kAdminAreas = {
    AdminArea::events,   AdminArea::eventDetail, AdminArea::layout,
    AdminArea::screens,  AdminArea::gallery,     AdminArea::hardware,
    AdminArea::security, AdminArea::prompts,     AdminArea::other,
};

// The event group is the event list with the four tabs of an open event; the settings group the
// four tabs of the booth's settings.
enum class AdminAreaGroup { event, settings };
AdminAreaGroup adminAreaGroup(AdminArea area);

// An open event's tabs: the sidebar gives way and the event's own top bar takes the admin one's
// place.
bool isEventMode(AdminArea area);

// The sidebar entry that is lit for the area: events for the event group, hardware (the first
// settings tab) for the settings group.
std::optional<AdminArea> mainAdminArea(AdminArea area);

// The area's title and the line under it.
QString adminTitle(AdminArea area, const l10n::AppLocalizations& texts);
QString adminSubtitle(AdminArea area, const l10n::AppLocalizations& texts);
// What the admin top bar shows as its headline: the invitation on the event list, else the title.
QString adminHeadline(AdminArea area, const l10n::AppLocalizations& texts);

// The gap between the bars and the area's content: the layout editor sits close under the event
// bar, the other event tabs further down, everything else at the page's usual distance.
int adminContentGap(AdminArea area);

// How the content is placed under the bars.
enum class AdminContentScroll {
    // Inside a vertical scroll view of the console.
    console,
    // As it is: the area scrolls itself (the gallery) or fills the page (the layout editor).
    own,
};
AdminContentScroll adminContentScroll(AdminArea area);

// The operator's name for the user panel: the trimmed display name; else the trimmed e-mail's
// part before the first at sign, or the whole trimmed e-mail when that part is blank; else the
// product's name.
QString adminUserLabel(const std::optional<QString>& displayName,
                       const std::optional<QString>& email);

// A stable name for the area in object names and logs ("events", "eventDetail", ...).
QString adminAreaKey(AdminArea area);

} // namespace mivo::admin
