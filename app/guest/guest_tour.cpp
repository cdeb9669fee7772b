/*
 * Passes a tutorial signal to the controller named in the environment, or to boothTutorial() when
 * the environment's tour pointer is null.
 */
#include "app/guest/guest_tour.h"

#include "app/guest/guest_booth_screen_environment.h"
#include "app/tutorial/tutorial_controller.h"

namespace mivo::guest {

void signalGuestTour(const GuestBoothScreenEnvironment& environment,
                     tutorial::TutorialSignal signal) {
    tutorial::TutorialController& tour =
        environment.tour ? *environment.tour : tutorial::boothTutorial();
    tour.signal(signal);
}

} // namespace mivo::guest
