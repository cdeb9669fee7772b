#pragma once

#include "app/tutorial/tutorial_types.h"

namespace mivo::guest {

struct GuestBoothScreenEnvironment;

// Sends the signal to the screen's tour controller (the booth's own when none is given).
void signalGuestTour(const GuestBoothScreenEnvironment& environment,
                     tutorial::TutorialSignal signal);

} // namespace mivo::guest
