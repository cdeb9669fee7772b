/*
 * Checks the host on a full stage: editor parts marked through the anchor scope become tour
 * targets, a selection reported from inside the scope moves the tour on, and the overlay exists
 * only during a tour and keeps to the operator's language. Each test builds its own TourStage,
 * acts through the same calls an editor, a dialog or a guest screen would use, and reads the
 * outcome from the controller, the layer or the overlay's widgets. Time moves by hand: a delayed
 * advance needs the stage's timers to be fired.
 */
#include "app/editor/editor_anchor_scope.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/booth_locale_controller.h"
#include "app/l10n/language_surface.h"
#include "app/tutorial/tutorial_card.h"
#include "app/tutorial/tutorial_test_stage.h"
#include "testing/run_task.h"

#include <QDialog>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace mivo::tutorial {
namespace {

using namespace std::chrono_literals;
using testing::TourStage;
using C = TutorialChapter;
using T = TutorialTarget;

// The events chapter's entry that waits for a selection on the layout canvas.
constexpr int kLayoutCanvas = 18;

// The parent owns the part. It is shown explicitly because Qt keeps a child hidden when it is
// added to a parent that is already visible, and a hidden part could not serve as a visible
// target.
QWidget* editorPart(QWidget* parent, QRect geometry) {
    auto* part = new QWidget(parent);
    part->setGeometry(geometry);
    part->show();
    return part;
}

TEST(TutorialHostTest, TheEditorsMarkedPartsBecomeTargetsByTheirIds) {
    TourStage stage;
    QWidget* canvas = editorPart(stage.page, QRect(300, 200, 400, 300));
    QWidget* other = editorPart(stage.page, QRect(750, 200, 200, 100));
    EXPECT_EQ(editor::EditorAnchorScope::of(canvas), stage.host->anchorScope());

    // mark() hands back the view it was given, so an editor can wrap a part in the call at the
    // place where it builds it.
    EXPECT_EQ(editor::EditorAnchorScope::mark(canvas, QStringLiteral("layout.canvas")), canvas);
    EXPECT_EQ(editor::EditorAnchorScope::mark(other, QStringLiteral("layout.ruler")), other);
    EXPECT_EQ(stage.controller.anchors().visibleContext(T::layoutCanvas), canvas);
    EXPECT_TRUE(other->findChildren<TutorialAnchor*>().isEmpty()) << "an unknown id is left alone";
    // Marked again (an editor rebuilt its part): still one anchor.
    editor::EditorAnchorScope::mark(canvas, QStringLiteral("layout.canvas"));
    // A second anchor on the same widget would register the target twice, so the count is checked
    // on the widget itself and not through the controller's lookup.
    EXPECT_EQ(canvas->findChildren<TutorialAnchor*>().size(), 1);

    const std::pair<const char*, T> table[] = {
        {"screen.tabs", T::screenTabs},       {"screen.addElements", T::screenAddElements},
        {"screen.canvas", T::screenCanvas},   {"screen.inspector", T::screenInspector},
        {"layout.list", T::layoutList},       {"layout.add", T::layoutAdd},
        {"layout.actions", T::layoutActions}, {"layout.toolbar", T::layoutToolbar},
        {"layout.canvas", T::layoutCanvas},   {"layout.sidePanel", T::layoutSidePanel},
    };
    for (const auto& [id, target] : table) {
        EXPECT_EQ(targetOfEditorAnchor(QString::fromLatin1(id)), target) << id;
    }
    // The two near misses fix how strict the lookup is: an id that shares the "layout." prefix but
    // names no region gives no target, and neither does a known id in another case.
    EXPECT_EQ(targetOfEditorAnchor(QStringLiteral("layout.elementSelected")), std::nullopt);
    EXPECT_EQ(targetOfEditorAnchor(QStringLiteral("Layout.Canvas")), std::nullopt);
}

TEST(TutorialHostTest, TheEditorsSelectionAdvancesTheStepWaitingForIt) {
    TourStage stage;
    QWidget* canvas = editorPart(stage.page, QRect(300, 200, 400, 300));
    editor::EditorAnchorScope::mark(canvas, QStringLiteral("layout.canvas"));
    stage.startAt({C::events}, kLayoutCanvas);
    ASSERT_EQ(stage.controller.step()->advanceSignal, TutorialSignal::layoutElementSelected);
    // The canvas was placed in the page's coordinates and is read back in the layer's. The numbers
    // agree because page and overlay share their top-left corner on this stage.
    EXPECT_EQ(stage.layer()->targetRect(), QRectF(300, 200, 400, 300));

    // A report from outside the host reaches nothing.
    QWidget outside;
    // This widget has no parent, so no anchor scope can be found by walking up from it.
    editor::EditorAnchorScope::report(&outside);
    // The timers are fired after the stray report too. Otherwise the unchanged index would prove
    // nothing, since an advance could still be waiting for its 700 ms.
    stage.timers.fire(700ms);
    EXPECT_EQ(stage.controller.index(), kLayoutCanvas);

    // The same call from inside the scope, followed by the same 700 ms, moves from entry 18 to 19.
    // The origin of the report is the only difference between the two halves.
    editor::EditorAnchorScope::report(canvas);
    stage.timers.fire(700ms);
    EXPECT_EQ(stage.controller.index(), kLayoutCanvas + 1);
}

TEST(TutorialHostTest, TheOverlayIsThereExactlyWhileATourRunsAndLiesOverDialogs) {
    TourStage stage;
    EXPECT_EQ(stage.layer(), nullptr);

    // A tall dialog with its own anchored button at its top, over the page.
    auto* dialog = new QDialog(stage.page);
    dialog->setMinimumSize(360, 600);
    auto* layout = new QVBoxLayout(dialog);
    auto* inDialog = new QPushButton(QStringLiteral("Obnovit"), dialog);
    inDialog->setMinimumHeight(56);
    new TutorialAnchor(T::hwRefresh, inDialog, &stage.controller);
    layout->addWidget(inDialog);
    layout->addStretch();
    // The dialog's task is started but not awaited, so the dialog stays open while the tour runs
    // over it. It ends with accept() below, and finish() then yields the dialog's result.
    auto shown = mivo::testing::startTask(stage.navigator->showDialog(dialog));
    QApplication::processEvents();

    stage.startAt({C::settings}, 5);
    ASSERT_NE(stage.layer(), nullptr);
    // The button sits several widgets deep, so its rectangle is mapped up to the host, whose
    // coordinates the overlay shares. Its own geometry() would be relative to the dialog only.
    EXPECT_EQ(stage.layer()->targetRect(),
              QRectF(QRect(inDialog->mapTo(stage.host.get(), QPoint(0, 0)), inDialog->size())));
    QSignalSpy clicks(inDialog, &QPushButton::clicked);
    stage.tap(inDialog);
    EXPECT_EQ(clicks.count(), 1) << "the hole lies over the dialog's button";
    dialog->accept();
    EXPECT_EQ(shown.finish(), QDialog::Accepted);

    stage.controller.stop();
    QApplication::processEvents();
    EXPECT_EQ(stage.layer(), nullptr);
    // A second tour after a stop must bring the overlay back. No events are processed in between,
    // so the layer has to exist as soon as start() returns.
    stage.controller.start({C::running});
    EXPECT_NE(stage.layer(), nullptr);
}

// The operator speaks English, the event German; the guest screen is on top.
TEST(TutorialHostTest, OverTheGuestScreenTheCardSpeaksTheOperatorsLanguage) {
    l10n::BoothLocaleController locale(QStringLiteral("en"), QStringLiteral("de"));
    TourStage stage(&locale);
    auto* guest = new QWidget;
    guest->setObjectName(QStringLiteral("guestScreen"));
    new l10n::LanguageSurface(guest, &locale, true);
    auto pushed = mivo::testing::startTask(stage.navigator->push(guest));
    QApplication::processEvents();
    // A precondition for the rest: the language in effect is now the guest's German, so an English
    // card can only come from the operator's setting.
    ASSERT_EQ(locale.value(), QStringLiteral("de"));

    stage.startAt({C::settings}, 0);
    // The label is looked up on every call and not kept, so the check still holds if the card
    // replaces its widgets when the step or language changes.
    const auto title = [&] {
        return stage.overlayPart<QLabel>(QStringLiteral("tutorialTitle"))->text();
    };
    const auto next = [&] {
        return stage.overlayPart<QPushButton>(QStringLiteral("tutorialNext"))->text();
    };
    const l10n::AppLocalizations& english = l10n::lookupAppLocalizations(u"en");
    const l10n::AppLocalizations& german = l10n::lookupAppLocalizations(u"de");
    EXPECT_EQ(title(), english.tutorialSettingsIntroTitle());
    // Guards the line above: if both tables held the same title, matching the English one would
    // say nothing about the language chosen.
    EXPECT_NE(title(), german.tutorialSettingsIntroTitle());
    EXPECT_TRUE(next().startsWith(english.tutorialNextAction()));

    // The operator's language changes while the guest screen stays on top: the card follows.
    locale.applyAppLanguage(u"fr");
    QApplication::processEvents();
    // The value in effect stays German through the operator's switch to French, so the card cannot
    // be following that value.
    EXPECT_EQ(locale.value(), QStringLiteral("de"));
    EXPECT_EQ(title(), l10n::lookupAppLocalizations(u"fr").tutorialSettingsIntroTitle());
    stage.navigator->pop();
    // A pop without a result still completes the push: the outcome is an optional that holds an
    // invalid QVariant, not an empty optional.
    EXPECT_EQ(pushed.finish(), std::optional<QVariant>(QVariant()));
}

} // namespace
} // namespace mivo::tutorial
