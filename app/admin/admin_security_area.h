#pragma once

#include "app/admin/admin_security_settings.h"
#include "app/admin/admin_service_screen.h"

namespace mivo::tutorial {
class TutorialController;
}

namespace mivo::admin {

// Joins the security area and the event start to the console: the start button and the 24/7
// resume check of every load run the console's event start; the answer builds the security
// area's content.
AdminServiceScreen::ContentBuilder installSecurityArea(AdminServiceScreen& console,
                                                       AdminSecurityOptions options,
                                                       tutorial::TutorialController* tour);

} // namespace mivo::admin
