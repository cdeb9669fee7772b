#pragma once

#include "app/admin/admin_event_form.h"
#include "app/admin/session_codes_panel_state.h"

#include <optional>

namespace mivo::support {
class Clock;
}

namespace mivo::admin {

class AdminConsoleState;

// The event form's pieces as the console hosts them: the event's compact session codes panel
// (only when the console knows where the codes lie) and the event's QR payment section, kept by
// the form and given the new values at each redraw; its price opens the booth keyboard.
AdminEventFormPieces adminEventFormPieces(AdminConsoleState& console, const support::Clock& clock,
                                          std::optional<SessionCodesPanelEnvironment> sessionCodes);

} // namespace mivo::admin
