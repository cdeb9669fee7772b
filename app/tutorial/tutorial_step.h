#pragma once

#include "app/admin/admin_area.h"
#include "app/shell/mivo_pose.h"
#include "app/tutorial/tutorial_types.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace mivo::l10n {
class AppLocalizations;
}

namespace mivo::tutorial {

// A text of a step, picked from the message table of the language in use when it is shown.
using TutorialText = std::function<QString(const l10n::AppLocalizations&)>;

struct TutorialStep;
// Steps are shared and never change; "the same step" is the same object.
using TutorialStepPtr = std::shared_ptr<const TutorialStep>;

// One step of the tour. Only title and body are always set.
struct TutorialStep {
    TutorialText title;
    TutorialText body;
    // What the overlay highlights; none for an introduction or a closing step.
    std::optional<TutorialTarget> target;
    // The console area that entering the step opens.
    std::optional<admin::AdminArea> area;
    // A tap on the target (or, while no area is awaited, on an extra target) advances.
    bool advanceOnTap = false;
    // The appearance of this area advances.
    std::optional<admin::AdminArea> advanceOnArea;
    // Shown instead of the body while the target is not on screen.
    TutorialText altBody;
    // The step is passed over while the console shows one of these.
    std::set<admin::AdminArea> skipInAreas;
    // Highlighted with the target; their taps may advance.
    std::vector<TutorialTarget> extraTargets;
    std::optional<TutorialSignal> advanceSignal;
    // This signal shows detourStep in place of the step.
    std::optional<TutorialSignal> detourSignal;
    TutorialStepPtr detourStep;
    // None leaves the mascot's pose to the overlay.
    std::optional<shell::MivoPose> pose;

    bool isSkippedIn(std::optional<admin::AdminArea> area) const {
        return area && skipInAreas.contains(*area);
    }
};

} // namespace mivo::tutorial
