// The finish of a session: the final print, the record and the result.
#include "app/guest/guest_booth_screen_state.h"

namespace mivo::guest {

// Until the finish is built the session rests in its processing (or AI result) phase, which the
// capture has set, and busy stays set: no second session starts over photos nobody composed.
QCoro::Task<> GuestBoothScreenState::finishLayoutSession(storage::LayoutCapturePlan) {
    co_return;
}

} // namespace mivo::guest
