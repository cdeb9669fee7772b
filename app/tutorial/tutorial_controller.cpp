/*
 * Moves the tour through one flat list of steps that start builds from the chosen chapters. A
 * report from a screen is either ignored or arms the single advance timer, and when that fires the
 * tour moves on, enters a detour, leaves one or ends. Entering a step goes through enterStep,
 * which drops pending timers, may switch the console's area and arms the scroll. The index and
 * detour must be set before that call, because the area switch can call back into areaShown before
 * it returns. Listeners hear changed only afterwards.
 */
#include "app/tutorial/tutorial_controller.h"

#include "app/tutorial/scroll_into_view.h"

#include <algorithm>

namespace mivo::tutorial {

namespace {

using namespace std::chrono_literals;

constexpr auto scrollDelay = 200ms;
constexpr auto tapAdvanceDelay = 250ms;
constexpr auto areaAdvanceDelay = 250ms;
constexpr auto signalAdvanceDelay = 700ms;

} // namespace

TutorialController::TutorialController(support::TimerFactory& timers, TutorialChapters chapters,
                                       QObject* parent)
    : QObject(parent), timers_(timers), chapters_(std::move(chapters)) {}

// The timers hold callbacks into this controller: they go first.
TutorialController::~TutorialController() {
    cancelTimers();
}

// Returns a pointer of its own, so a caller can keep the step and later compare it with the one
// then shown.
TutorialStepPtr TutorialController::currentStep() const {
    if (entries_.empty()) {
        return nullptr;
    }
    return detour_ ? detour_ : entries_[std::size_t(index_)].step;
}

const TutorialStep* TutorialController::step() const {
    return currentStep().get();
}

std::optional<TutorialChapter> TutorialController::chapter() const {
    if (entries_.empty()) {
        return std::nullopt;
    }
    return entries_[std::size_t(index_)].chapter;
}

bool TutorialController::isChapterStart() const {
    if (entries_.empty()) {
        return false;
    }
    // Compares neighbours in the flat list: with 23 settings steps followed by events, index 23 is
    // a start because entry 22 belongs to settings.
    return index_ == 0 || entries_[std::size_t(index_) - 1].chapter != *chapter();
}

bool TutorialController::isChapterEnd() const {
    if (entries_.empty()) {
        return false;
    }
    return isLast() || entries_[std::size_t(index_) + 1].chapter != *chapter();
}

// Tests from itself first, so callers pass the neighbour of the current index. A start outside the
// list, such as -1 from back on the first entry, gives nullopt.
std::optional<int> TutorialController::seek(int from, int direction) const {
    for (int i = from; i >= 0 && i < total(); i += direction) {
        if (!entries_[std::size_t(i)].step->isSkippedIn(currentArea_)) {
            return i;
        }
    }
    return std::nullopt;
}

void TutorialController::cancelTimers() {
    scrollTimer_.reset();
    advanceTimer_.reset();
}

// Dropping the timers first keeps an advance armed for the previous step from moving this one. The
// area is opened before the scroll is armed, so the target's page has the delay to appear.
void TutorialController::enterStep() {
    cancelTimers();
    const TutorialStepPtr entered = currentStep();
    if (entered->area && goToArea_ && goToAreaOwner_) {
        // A copy: the hook may install another one while it runs.
        const GoToArea goToArea = goToArea_;
        goToArea(*entered->area);
    }
    if (entered->target) {
        const TutorialTarget target = *entered->target;
        scrollTimer_ = timers_.startOnce(scrollDelay, [this, target] { scrollToTarget(target); });
    }
}

void TutorialController::scrollToTarget(TutorialTarget target) {
    // Looked up only now, after the delay. With no visible element there is nothing to scroll and
    // the timer is just cleared.
    QWidget* element = anchors_.visibleContext(target);
    // The scroll's frames take the wait's place, so that entering the next step stops both.
    scrollTimer_ = element ? scrollIntoView(element, timers_) : nullptr;
}

void TutorialController::moveTo(int index) {
    index_ = index;
    enterStep();
    emit changed();
}

// Only one advance can be pending. A later report replaces the earlier one and its delay starts
// anew: a signal at 0 ms followed by a counting tap at 100 ms advances at 350 ms, not at 700 ms.
void TutorialController::armAdvance(std::chrono::milliseconds delay, std::function<void()> fire) {
    advanceTimer_.reset();
    advanceTimer_ = timers_.startOnce(delay, std::move(fire));
}

// Builds the new list aside and installs it only once a step to show is found. Chapters that are
// not in chapters_ are passed over.
void TutorialController::start(const std::vector<TutorialChapter>& chapters) {
    std::vector<Entry> entries;
    for (const TutorialChapter chapter : chapters) {
        const auto found = chapters_.find(chapter);
        if (found == chapters_.end()) {
            continue;
        }
        for (const TutorialStepPtr& step : found->second) {
            entries.push_back({chapter, step});
        }
    }
    // A start with nothing to show changes nothing: a tour already running goes on as shown.
    const auto first = std::find_if(entries.begin(), entries.end(), [this](const Entry& entry) {
        return !entry.step->isSkippedIn(currentArea_);
    });
    if (first == entries.end()) {
        return;
    }
    detour_.reset();
    const int firstIndex = int(first - entries.begin());
    entries_ = std::move(entries);
    moveTo(firstIndex);
}

// On a detour this only returns to the replaced step; a second call is needed to go past it.
// Running out of steps ends the tour.
void TutorialController::next() {
    if (!active() || leaveDetour()) {
        return;
    }
    const std::optional<int> found = seek(index_ + 1, +1);
    if (!found) {
        stop();
        return;
    }
    moveTo(*found);
}

// With no earlier step to show, the tour stays where it is, unlike next, which stops.
void TutorialController::back() {
    if (!active() || leaveDetour()) {
        return;
    }
    if (const std::optional<int> found = seek(index_ - 1, -1)) {
        moveTo(*found);
    }
}

// Returns true when it used up the caller's move. The replaced step is entered afresh, so its area
// is opened and its target scrolled to again.
bool TutorialController::leaveDetour() {
    if (!detour_) {
        return false;
    }
    detour_.reset();
    enterStep();
    emit changed();
    return true;
}

void TutorialController::skipChapter() {
    if (!active()) {
        return;
    }
    // No changed is needed here, since moveTo or stop below emits it.
    detour_.reset();
    const TutorialChapter current = entries_[std::size_t(index_)].chapter;
    int from = index_ + 1;
    while (from < total() && entries_[std::size_t(from)].chapter == current) {
        ++from;
    }
    const std::optional<int> found = seek(from, +1);
    if (!found) {
        stop();
        return;
    }
    moveTo(*found);
}

void TutorialController::stop() {
    if (!active()) {
        return;
    }
    cancelTimers();
    entries_.clear();
    index_ = 0;
    detour_.reset();
    stopRequested_ = false;
    emit changed();
}

// Only raises the flag: the tour keeps its step and its timers until stop or cancelStop. A
// repeated request emits nothing.
void TutorialController::requestStop() {
    if (!active() || stopRequested_) {
        return;
    }
    stopRequested_ = true;
    emit changed();
}

void TutorialController::cancelStop() {
    if (!stopRequested_) {
        return;
    }
    stopRequested_ = false;
    emit changed();
}

// Looks at the step shown, so during a detour the detour's own signals count. A signal that opens
// a detour is tested first and wins over one that advances.
void TutorialController::signal(TutorialSignal signal) {
    const TutorialStepPtr reported = currentStep();
    if (!reported) {
        return;
    }
    if (reported->detourStep && reported->detourSignal == signal) {
        armAdvance(signalAdvanceDelay, [this, reported] {
            // Compares steps, not indexes, because entering or leaving a detour changes the step
            // without changing index_.
            if (currentStep() != reported) {
                return;
            }
            detour_ = reported->detourStep;
            enterStep();
            emit changed();
        });
        return;
    }
    if (reported->advanceSignal != signal) {
        return;
    }
    armAdvance(signalAdvanceDelay, [this, reported, signal] {
        if (currentStep() != reported) {
            return;
        }
        // The replaced step waited for this signal too: move past it rather than back to it.
        if (detour_ && entries_[std::size_t(index_)].step->advanceSignal == signal) {
            detour_.reset();
        }
        // If the detour is still set, this call just closes it and shows the replaced step again.
        next();
    });
}

void TutorialController::areaShown(admin::AdminArea area) {
    // Recorded even when no tour runs, because start and seek use it to decide which steps to
    // skip.
    const std::optional<admin::AdminArea> previous = std::exchange(currentArea_, area);
    if (previous == area) {
        return;
    }
    const TutorialStepPtr shown = currentStep();
    if (!shown || shown->advanceOnArea != area) {
        return;
    }
    const int armedAt = index_;
    armAdvance(areaAdvanceDelay, [this, armedAt, area] {
        if (!active() || index_ != armedAt) {
            return;
        }
        // Does not use next, which could enter a step of another area and switch the console away
        // from the one just opened. A step fits if it names no area or this one and is not skipped
        // in it.
        for (int i = armedAt + 1; i < total(); ++i) {
            const TutorialStep& candidate = *entries_[std::size_t(i)].step;
            if ((!candidate.area || candidate.area == area) && !candidate.isSkippedIn(area)) {
                moveTo(i);
                return;
            }
        }
        stop();
    });
}

void TutorialController::targetTapped(TutorialTarget target) {
    const TutorialStepPtr tapped = currentStep();
    if (!tapped || !tapped->advanceOnTap) {
        return;
    }
    // The step's own target counts. Extra targets count only if the step does not also wait for an
    // area; otherwise opening that area is what moves it on.
    const bool counts = tapped->target == target ||
                        (!tapped->advanceOnArea &&
                         std::find(tapped->extraTargets.begin(), tapped->extraTargets.end(),
                                   target) != tapped->extraTargets.end());
    if (!counts) {
        return;
    }
    const int armedAt = index_;
    armAdvance(tapAdvanceDelay, [this, armedAt] {
        if (active() && index_ == armedAt) {
            next();
        }
    });
}

void TutorialController::installGoToArea(const QObject* owner, GoToArea goToArea) {
    goToAreaOwner_ = owner;
    goToArea_ = std::move(goToArea);
}

// A null owner is refused as well, since goToAreaOwner_ is null when no hook is held or its owner
// is gone.
void TutorialController::removeGoToArea(const QObject* owner) {
    if (goToAreaOwner_ != owner || !owner) {
        return;
    }
    goToAreaOwner_ = nullptr;
    goToArea_ = nullptr;
}

TutorialController& boothTutorial() {
    // Never destroyed: anchors and screens may still refer to it while the process ends.
    static support::QtTimerFactory* const timers = new support::QtTimerFactory;
    // The controller keeps a reference to the timer factory, so the factory has to be made first.
    static TutorialController* const controller = new TutorialController(*timers);
    return *controller;
}

} // namespace mivo::tutorial
