/*
 * Keeps the one list that fixes the order of the chapters, and derives the available chapters and
 * the displayed numbers from it. Names and hints are looked up in the strings passed in, so they
 * follow the current language.
 */
#include "app/tutorial/tutorial_chapter_names.h"

#include "app/l10n/app_localizations.h"

#include <algorithm>

namespace mivo::tutorial {

// Built on the first call and kept, so the reference stays valid for callers.
const std::vector<TutorialChapter>& chapterOrder() {
    static const std::vector<TutorialChapter> order = {
        TutorialChapter::settings, TutorialChapter::events, TutorialChapter::running};
    return order;
}

std::vector<TutorialChapter> availableChapters(const TutorialChapters& chapters) {
    std::vector<TutorialChapter> available;
    for (const TutorialChapter chapter : chapterOrder()) {
        const auto found = chapters.find(chapter);
        // A chapter is left out both when it has no entry and when its list of steps is empty.
        if (found != chapters.end() && !found->second.empty()) {
            available.push_back(chapter);
        }
    }
    return available;
}

int chapterNumber(TutorialChapter chapter) {
    const auto& order = chapterOrder();
    // The position plus one: events is at position 1 and gives 2.
    return int(std::find(order.begin(), order.end(), chapter) - order.begin()) + 1;
}

QString chapterName(const l10n::AppLocalizations& strings, TutorialChapter chapter) {
    switch (chapter) {
    case TutorialChapter::settings:
        return strings.tutorialChapterSettings();
    case TutorialChapter::events:
        return strings.tutorialChapterEvents();
    case TutorialChapter::running:
        return strings.tutorialChapterRunning();
    }
    // Reached only for a value that is none of the enumerators. Having no default label lets
    // compilers warn when a new chapter lacks a case.
    return {};
}

QString chapterHint(const l10n::AppLocalizations& strings, TutorialChapter chapter) {
    switch (chapter) {
    case TutorialChapter::settings:
        return strings.tutorialChapterSettingsHint();
    case TutorialChapter::events:
        return strings.tutorialChapterEventsHint();
    case TutorialChapter::running:
        return strings.tutorialChapterRunningHint();
    }
    return {};
}

} // namespace mivo::tutorial
