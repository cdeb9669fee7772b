#pragma once

#include "app/l10n/localizations.h"
#include "app/tutorial/tutorial_controller.h"

#include <QString>
#include <memory>

// The tour tests' own steps: each tells its name through its title and body, so that a test reads
// which step a card or the controller is on.
namespace mivo::tutorial::testing {

inline TutorialStep named(const char* name) {
    TutorialStep step;
    step.title = [name](const l10n::AppLocalizations&) { return QString::fromUtf8(name); };
    step.body = step.title;
    return step;
}

inline TutorialStepPtr make(TutorialStep step) {
    return std::make_shared<const TutorialStep>(std::move(step));
}

} // namespace mivo::tutorial::testing
