/*
 * Holds the content of the tour as three tables of steps, one for each chapter. A small builder
 * turns every chained entry into an immutable, shared step, and tutorialChapters() collects the
 * lists once for the whole program. The texts are stored as functions of the localizations, not as
 * finished strings, so the tables stay as they are when the language changes. The order within a
 * list is the order of the tour, and the area given to a step has to fit where the step before it
 * leaves the operator.
 */
#include "app/tutorial/tutorial_chapters.h"

#include "app/l10n/app_localizations.h"

namespace mivo::tutorial {

namespace {

using L = l10n::AppLocalizations;
using T = TutorialTarget;
using A = admin::AdminArea;
using S = TutorialSignal;
using shell::MivoPose;

// Writes a step as the chapter tables read: its texts, then only the fields it sets.
class StepBuilder {
  public:
    // The two texts are required, as the card asks for a title and a body; the rest stays at the
    // defaults of TutorialStep. A step with just these two has no target and nothing to wait for,
    // so its card shows the big mascot and Next.
    StepBuilder(TutorialText title, TutorialText body) {
        step_.title = std::move(title);
        step_.body = std::move(body);
    }
    StepBuilder& target(T target) { return set(step_.target, target); }
    StepBuilder& area(A area) { return set(step_.area, area); }
    // One of the three ways to make a step wait, with onArea() and onSignal(). Any of them hides
    // Next while the target is on screen, so the event named has to be one the operator can bring
    // about there.
    StepBuilder& onTap() { return set(step_.advanceOnTap, true); }
    StepBuilder& onArea(A area) { return set(step_.advanceOnArea, area); }
    // Replaces the body while the target is missing. It also takes Next away in that case, so it
    // suits a step whose target will turn up, not one that may stay absent.
    StepBuilder& altBody(TutorialText body) { return set(step_.altBody, std::move(body)); }
    StepBuilder& skipIn(std::set<A> areas) { return set(step_.skipInAreas, std::move(areas)); }
    StepBuilder& extra(T target) { return set(step_.extraTargets, std::vector<T>{target}); }
    StepBuilder& onSignal(S signal) { return set(step_.advanceSignal, signal); }
    // Sets the signal and the step together, since one is of no use without the other: the signal
    // starts the detour and the step is what it shows.
    StepBuilder& detour(S signal, TutorialStepPtr step) {
        step_.detourSignal = signal;
        return set(step_.detourStep, std::move(step));
    }
    StepBuilder& pose(MivoPose pose) { return set(step_.pose, pose); }

    // Implicit, so that a chain can stand directly in a list of steps or as the argument of
    // detour(). It copies step_, so the finished step no longer depends on the builder, which is
    // usually a temporary that ends with the expression.
    operator TutorialStepPtr() const { return std::make_shared<const TutorialStep>(step_); }

  private:
    // Assigns whatever the field accepts, such as a plain value to an optional, and returns the
    // builder so that the calls can be chained. Forwarding lets texts, sets and step pointers be
    // moved in instead of copied.
    template <typename Field, typename Value>
    StepBuilder& set(Field& field, Value&& value) {
        field = std::forward<Value>(value);
        return *this;
    }

    TutorialStep step_;
};

// Lets an entry start with a plain call. The member functions of AppLocalizations named in the
// tables become TutorialText here, to be called later with the strings of the day.
StepBuilder step(TutorialText title, TutorialText body) {
    return {std::move(title), std::move(body)};
}

// The areas in which an event is already open, so that opening or creating one is passed over.
const std::set<A> eventOpenAreas{A::eventDetail, A::screens, A::gallery, A::layout};

// The name field of the new-event dialog, the same step in the events and the running chapter:
// creating the event shows its detail, which ends the step.
TutorialStepPtr nameNewEvent() {
    // Built on the first call and handed out again afterwards, so both chapters hold the same
    // object. This is fine because steps are const; a change made for one chapter shows in the
    // other as well.
    static const TutorialStepPtr shared =
        step(&L::tutorialNewEventNameTitle, &L::tutorialNewEventNameBody)
            .target(T::newEventNameField)
            .onArea(A::eventDetail)
            .altBody(&L::tutorialNewEventNameBody)
            .skipIn(eventOpenAreas)
            .extra(T::newEventCreate);
    return shared;
}

// The detour for a missing camera on the guest screen; the signal that ends it differs by use.
TutorialStepPtr guestNoCamera(S signal) {
    // Builds a new step on each call, as the signal differs: the start step passes
    // guestSessionStarted and the result step passes guestResultShown. It has no alternative text,
    // so with its target missing the card adds the line that says so, and Next stays hidden
    // because the detour still waits.
    return step(&L::tutorialGuestNoCameraTitle, &L::tutorialGuestNoCameraBody)
        .target(T::guestOperatorMenu)
        .extra(T::guestStartButton)
        .onSignal(signal);
}

// Walks through the settings tabs from hardware to security, prompts and other. A step that asks
// for a tap on the next tab carries the area of the tab before it: settingsTabSecurity is shown in
// hardware, and securityPin after it in security. Moving a step to another place means checking
// its area against its new neighbours.
std::vector<TutorialStepPtr> settingsChapter() {
    // Shown when connecting the camera fails. It points at the driver choice and waits for
    // cameraDriverSwitched, so Next is hidden for as long as this detour lasts.
    const TutorialStepPtr connectFailed =
        step(&L::tutorialHwConnectFailedTitle, &L::tutorialHwConnectFailedBody)
            .target(T::hwCameraDriver)
            .area(A::hardware)
            .onSignal(S::cameraDriverSwitched);
    // The hardware steps come in two kinds. Refreshing, connecting, starting the preview, the test
    // photo and the test print wait for a signal that reports the action, so a mere tap does not
    // count for them. The others only explain and go on with Next: hwMirror has a target and an
    // area but nothing to wait for, so waits is false and nextShown true.
    return {
        step(&L::tutorialSettingsIntroTitle, &L::tutorialSettingsIntroBody),
        step(&L::tutorialSidebarSettingsTitle, &L::tutorialSidebarSettingsBody)
            .target(T::sidebarSettings)
            .area(A::events)
            .onTap(),
        step(&L::tutorialSettingsTabsTitle, &L::tutorialSettingsTabsBody)
            .target(T::settingsTabBar)
            .area(A::hardware),
        step(&L::tutorialHwPreviewTitle, &L::tutorialHwPreviewBody)
            .target(T::hwPreviewPanel)
            .area(A::hardware),
        step(&L::tutorialHwStatusTitle, &L::tutorialHwStatusBody)
            .target(T::hwStatusSection)
            .area(A::hardware),
        step(&L::tutorialHwRefreshTitle, &L::tutorialHwRefreshBody)
            .target(T::hwRefresh)
            .area(A::hardware)
            .onSignal(S::hardwareRefreshed),
        step(&L::tutorialHwConnectCameraTitle, &L::tutorialHwConnectCameraBody)
            .target(T::hwConnectCamera)
            .area(A::hardware)
            .extra(T::hwResetCameraUsb)
            .onSignal(S::cameraConnected)
            .detour(S::cameraConnectFailed, connectFailed),
        step(&L::tutorialHwStartPreviewTitle, &L::tutorialHwStartPreviewBody)
            .target(T::hwStartPreview)
            .area(A::hardware)
            .onSignal(S::previewStarted),
        step(&L::tutorialHwTestPhotoTitle, &L::tutorialHwTestPhotoBody)
            .target(T::hwTestPhoto)
            .area(A::hardware)
            .onSignal(S::testPhotoTaken),
        step(&L::tutorialHwTestPrintTitle, &L::tutorialHwTestPrintBody)
            .target(T::hwTestPrint)
            .area(A::hardware)
            .onSignal(S::testPrintSent),
        step(&L::tutorialHwMirrorTitle, &L::tutorialHwMirrorBody)
            .target(T::hwMirror)
            .area(A::hardware),
        step(&L::tutorialHwCameraDriverTitle, &L::tutorialHwCameraDriverBody)
            .target(T::hwCameraDriver)
            .area(A::hardware),
        step(&L::tutorialHwPrinterTitle, &L::tutorialHwPrinterBody)
            .target(T::hwPrinterSection)
            .area(A::hardware),
        step(&L::tutorialSecurityTabTitle, &L::tutorialSecurityTabBody)
            .target(T::settingsTabSecurity)
            .area(A::hardware)
            .onTap(),
        step(&L::tutorialSecurityPinTitle, &L::tutorialSecurityPinBody)
            .target(T::securityPin)
            .area(A::security)
            .pose(MivoPose::flex),
        step(&L::tutorialSecurityUnattendedTitle, &L::tutorialSecurityUnattendedBody)
            .target(T::securityUnattended)
            .area(A::security),
        step(&L::tutorialAiStylesTabTitle, &L::tutorialAiStylesTabBody)
            .target(T::settingsTabAiStyles)
            .area(A::security)
            .onTap(),
        step(&L::tutorialAiStylesAddTitle, &L::tutorialAiStylesAddBody)
            .target(T::aiStylesAdd)
            .area(A::prompts),
        step(&L::tutorialAiStyleGalleryTitle, &L::tutorialAiStyleGalleryBody)
            .target(T::aiStyleGallery)
            .area(A::prompts),
        step(&L::tutorialOtherTabTitle, &L::tutorialOtherTabBody)
            .target(T::settingsTabOther)
            .area(A::prompts)
            .onTap(),
        step(&L::tutorialLanguagePickerTitle, &L::tutorialLanguagePickerBody)
            .target(T::languagePicker)
            .area(A::other),
        step(&L::tutorialGuideCardTitle, &L::tutorialGuideCardBody)
            .target(T::guideCard)
            .area(A::other),
        step(&L::tutorialSettingsDoneTitle, &L::tutorialSettingsDoneBody),
    };
}

// Goes from the list of events into one event, then through its screens and its layouts. As in the
// settings chapter, the steps on a tab button belong to the area being left: eventTabTemplates is
// shown in screens, and layoutList after it in layout.
std::vector<TutorialStepPtr> eventsChapter() {
    // The new-event step can end in two ways, by the tap or by reaching eventDetail. The naming
    // step after it is skipped where an event is open already, so someone who opened an existing
    // event goes on with the event tabs. Later on, the layout canvas is the one step here that
    // waits for a signal, layoutElementSelected. The start button is only explained: without
    // onTap() it keeps Next, unlike the step for the same button in the running chapter.
    return {
        step(&L::tutorialEventsIntroTitle, &L::tutorialEventsIntroBody).area(A::events),
        step(&L::tutorialNewEventTitle, &L::tutorialNewEventBody)
            .target(T::newEventButton)
            .area(A::events)
            .onTap()
            .onArea(A::eventDetail)
            .extra(T::eventList),
        nameNewEvent(),
        step(&L::tutorialEventTabsTitle, &L::tutorialEventTabsBody)
            .target(T::eventTabBar)
            .area(A::eventDetail),
        step(&L::tutorialEventNameTitle, &L::tutorialEventNameBody)
            .target(T::eventName)
            .area(A::eventDetail),
        step(&L::tutorialEventLanguageTitle, &L::tutorialEventLanguageBody)
            .target(T::eventLanguage)
            .area(A::eventDetail),
        step(&L::tutorialEventNumbersTitle, &L::tutorialEventNumbersBody)
            .target(T::eventNumbers)
            .area(A::eventDetail),
        step(&L::tutorialEventSwitchesTitle, &L::tutorialEventSwitchesBody)
            .target(T::eventSwitches)
            .area(A::eventDetail),
        step(&L::tutorialScreensTabTitle, &L::tutorialScreensTabBody)
            .target(T::eventTabScreens)
            .area(A::eventDetail)
            .onTap(),
        step(&L::tutorialScreenTabsTitle, &L::tutorialScreenTabsBody)
            .target(T::screenTabs)
            .area(A::screens),
        step(&L::tutorialScreenAddTitle, &L::tutorialScreenAddBody)
            .target(T::screenAddElements)
            .area(A::screens),
        step(&L::tutorialScreenCanvasTitle, &L::tutorialScreenCanvasBody)
            .target(T::screenCanvas)
            .area(A::screens),
        step(&L::tutorialScreenInspectorTitle, &L::tutorialScreenInspectorBody)
            .target(T::screenInspector)
            .area(A::screens),
        step(&L::tutorialTemplatesTabTitle, &L::tutorialTemplatesTabBody)
            .target(T::eventTabTemplates)
            .area(A::screens)
            .onTap(),
        step(&L::tutorialLayoutListTitle, &L::tutorialLayoutListBody)
            .target(T::layoutList)
            .area(A::layout),
        step(&L::tutorialLayoutAddTitle, &L::tutorialLayoutAddBody)
            .target(T::layoutAdd)
            .area(A::layout),
        step(&L::tutorialLayoutActionsTitle, &L::tutorialLayoutActionsBody)
            .target(T::layoutActions)
            .area(A::layout),
        step(&L::tutorialLayoutToolbarTitle, &L::tutorialLayoutToolbarBody)
            .target(T::layoutToolbar)
            .area(A::layout),
        step(&L::tutorialLayoutCanvasTitle, &L::tutorialLayoutCanvasBody)
            .target(T::layoutCanvas)
            .area(A::layout)
            .onSignal(S::layoutElementSelected),
        step(&L::tutorialLayoutSidePanelTitle, &L::tutorialLayoutSidePanelBody)
            .target(T::layoutSidePanel)
            .area(A::layout),
        step(&L::tutorialStartEventTitle, &L::tutorialStartEventBody)
            .target(T::startEventButton)
            .area(A::layout)
            .pose(MivoPose::thumbs),
        step(&L::tutorialEventsDoneTitle, &L::tutorialEventsDoneBody),
    };
}

// Runs a real session: open an event, start it, go through the guest screens as a guest would, and
// return to the gallery. The steps on the guest screens name no area and depend on their targets
// alone.
std::vector<TutorialStepPtr> runningChapter() {
    // Opening an event is skipped along with naming it when one is open already, so the tour can
    // go from the intro straight to the start button. The result step waits for nothing: with the
    // preview on screen it offers Next, and until then the card shows the waiting text without
    // Next. Its detour ends with guestResultShown, while the one on the start step ends with
    // guestSessionStarted. Printing and the done button are explained without asking for a tap.
    return {
        step(&L::tutorialRunIntroTitle, &L::tutorialRunIntroBody),
        step(&L::tutorialRunOpenEventTitle, &L::tutorialRunOpenEventBody)
            .target(T::newEventButton)
            .area(A::events)
            .onTap()
            .onArea(A::eventDetail)
            .skipIn(eventOpenAreas)
            .extra(T::eventList),
        nameNewEvent(),
        step(&L::tutorialRunStartTitle, &L::tutorialRunStartBody)
            .target(T::startEventButton)
            .onTap(),
        step(&L::tutorialGuestStartTitle, &L::tutorialGuestStartBody)
            .target(T::guestStartButton)
            .onSignal(S::guestSessionStarted)
            .detour(S::guestCameraMissing, guestNoCamera(S::guestSessionStarted)),
        step(&L::tutorialGuestResultTitle, &L::tutorialGuestResultBody)
            .target(T::guestResultPreview)
            .altBody(&L::tutorialGuestResultWaiting)
            .detour(S::guestCameraMissing, guestNoCamera(S::guestResultShown))
            .pose(MivoPose::photos),
        step(&L::tutorialGuestQrTitle, &L::tutorialGuestQrBody).target(T::guestQrButton).onTap(),
        step(&L::tutorialGuestQrCodeTitle, &L::tutorialGuestQrCodeBody).target(T::guestQrCode),
        step(&L::tutorialGuestQrCloseTitle, &L::tutorialGuestQrCloseBody)
            .target(T::guestQrClose)
            .onTap(),
        step(&L::tutorialGuestPrintTitle, &L::tutorialGuestPrintBody).target(T::guestPrintButton),
        step(&L::tutorialGuestDoneTitle, &L::tutorialGuestDoneBody).target(T::guestDoneButton),
        step(&L::tutorialGuestOperatorTitle, &L::tutorialGuestOperatorBody)
            .target(T::guestOperatorMenu)
            .onTap(),
        step(&L::tutorialGuestOpenAdminTitle, &L::tutorialGuestOpenAdminBody)
            .target(T::guestOperatorOpenAdmin)
            .onTap(),
        step(&L::tutorialGalleryTabTitle, &L::tutorialGalleryTabBody)
            .target(T::eventTabGallery)
            .onTap(),
        step(&L::tutorialGalleryGridTitle, &L::tutorialGalleryGridBody)
            .target(T::galleryGrid)
            .area(A::gallery)
            .pose(MivoPose::photos),
        step(&L::tutorialGalleryDownloadTitle, &L::tutorialGalleryDownloadBody).area(A::gallery),
        step(&L::tutorialRunDoneTitle, &L::tutorialRunDoneBody).pose(MivoPose::hearts),
    };
}

} // namespace

const TutorialChapters& tutorialChapters() {
    // Built on the first call, when the three lists are made, and never changed afterwards.
    // Callers share one map by reference, and a copy of it would still point to the same steps. A
    // new chapter needs an entry here and a place in chapterOrder(), or availableChapters() leaves
    // it out.
    static const TutorialChapters chapters{
        {TutorialChapter::settings, settingsChapter()},
        {TutorialChapter::events, eventsChapter()},
        {TutorialChapter::running, runningChapter()},
    };
    return chapters;
}

} // namespace mivo::tutorial
