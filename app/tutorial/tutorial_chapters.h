#pragma once

#include "app/tutorial/tutorial_step.h"

#include <map>
#include <vector>

namespace mivo::tutorial {

using TutorialChapters = std::map<TutorialChapter, std::vector<TutorialStepPtr>>;

// The tour's content: the settings, events and running chapters with their steps in order. Built
// on first use and kept for the process.
const TutorialChapters& tutorialChapters();

} // namespace mivo::tutorial
