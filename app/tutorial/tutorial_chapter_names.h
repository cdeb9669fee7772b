#pragma once

#include "app/tutorial/tutorial_chapters.h"
#include "app/tutorial/tutorial_types.h"

#include <QString>
#include <vector>

namespace mivo::l10n {
class AppLocalizations;
}

namespace mivo::tutorial {

// The chapters in the order in which they are listed and started together.
const std::vector<TutorialChapter>& chapterOrder();
// Of those, the ones that have at least one step, in that order.
std::vector<TutorialChapter> availableChapters(const TutorialChapters& chapters);

// The chapter's number as the operator sees it: 1 to 3 in chapterOrder.
int chapterNumber(TutorialChapter chapter);
QString chapterName(const l10n::AppLocalizations& strings, TutorialChapter chapter);
QString chapterHint(const l10n::AppLocalizations& strings, TutorialChapter chapter);

} // namespace mivo::tutorial
