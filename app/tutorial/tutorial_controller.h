#pragma once

#include "app/admin/admin_area.h"
#include "app/support/timer_factory.h"
#include "app/tutorial/tutorial_anchor_registry.h"
#include "app/tutorial/tutorial_chapters.h"
#include "app/tutorial/tutorial_step.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace mivo::tutorial {

// The tour's state machine: the steps of the chosen chapters, the position in them, a detour
// step that may stand in for the current one and a pending stop confirmation. Screens report
// taps, the console's area and application events; the controller advances after short fixed
// delays, opens the area a step belongs to and scrolls its target into view. Nothing is stored:
// the tour lives in memory. UI thread only.
class TutorialController final : public QObject {
    Q_OBJECT

  public:
    using GoToArea = std::function<void(admin::AdminArea)>;

    // The chapters are the tour's own (tutorialChapters); tests may pass others.
    explicit TutorialController(support::TimerFactory& timers,
                                TutorialChapters chapters = tutorialChapters(),
                                QObject* parent = nullptr);
    ~TutorialController() override;

    // Operations. next, back, skipChapter, stop and requestStop do nothing while no tour runs.
    void start(const std::vector<TutorialChapter>& chapters);
    void next();
    void back();
    void skipChapter();
    void stop();
    void requestStop();
    void cancelStop();

    // Reports from the screens.
    void signal(TutorialSignal signal);
    void areaShown(admin::AdminArea area);
    void targetTapped(TutorialTarget target);

    // The console lends its area switch while it exists. Removing it does nothing unless owner
    // installed the hook now held, so a console that goes after another came cannot take the
    // newer one's hook away. A hook whose owner is destroyed is not called.
    void installGoToArea(const QObject* owner, GoToArea goToArea);
    void removeGoToArea(const QObject* owner);

    // Read-only views.
    bool active() const { return !entries_.empty(); }
    // The detour step while one is shown, else the current entry's step; nullptr when inactive.
    const TutorialStep* step() const;
    // The current entry's chapter (a detour does not change it).
    std::optional<TutorialChapter> chapter() const;
    bool isChapterStart() const;
    bool isChapterEnd() const;
    bool isLast() const { return std::size_t(index_) + 1 == entries_.size(); }
    int total() const { return int(entries_.size()); }
    int index() const { return index_; }
    const TutorialStep* detour() const { return detour_.get(); }
    bool stopRequested() const { return stopRequested_; }
    std::optional<admin::AdminArea> currentArea() const { return currentArea_; }
    const TutorialChapters& chapters() const { return chapters_; }
    TutorialAnchorRegistry& anchors() { return anchors_; }
    const TutorialAnchorRegistry& anchors() const { return anchors_; }

  signals:
    // After every change that the overlay shows; never otherwise.
    void changed();

  private:
    struct Entry {
        TutorialChapter chapter;
        TutorialStepPtr step;
    };

    TutorialStepPtr currentStep() const;
    std::optional<int> seek(int from, int direction) const;
    void enterStep();
    bool leaveDetour();
    void moveTo(int index);
    void armAdvance(std::chrono::milliseconds delay, std::function<void()> fire);
    void scrollToTarget(TutorialTarget target);
    void cancelTimers();

    support::TimerFactory& timers_;
    const TutorialChapters chapters_;
    TutorialAnchorRegistry anchors_;
    QPointer<const QObject> goToAreaOwner_;
    GoToArea goToArea_;
    std::vector<Entry> entries_;
    int index_ = 0;
    // The 200 ms wait before the scroll and then the scroll itself: at most one of them.
    std::unique_ptr<support::RepeatingTimer> scrollTimer_;
    std::unique_ptr<support::RepeatingTimer> advanceTimer_;
    std::optional<admin::AdminArea> currentArea_;
    TutorialStepPtr detour_;
    bool stopRequested_ = false;
};

// The booth's one controller, on Qt's timers: made on first use and never destroyed.
TutorialController& boothTutorial();

} // namespace mivo::tutorial
