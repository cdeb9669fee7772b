/*
 * Drives the two tutorial dialogs as an operator would, on a test stage with the chapters of the
 * real tour. Each dialog function is started as a task that stays pending while the dialog is
 * open; the tests find the dialog as the navigator's topmost route, click its widgets by object
 * name, and then read the task's result and the controller's state. A started tour is stopped
 * before the next dialog is opened, so that what one case leaves behind cannot pass for the result
 * of the next. The last test also takes screenshots and checks positions and colours in them.
 */
#include "app/l10n/app_localizations.h"
#include "app/tutorial/tutorial_first_run_dialog.h"
#include "app/tutorial/tutorial_start_dialog.h"
#include "app/tutorial/tutorial_test_stage.h"
#include "testing/run_task.h"
#include "testing/screenshots.h"

#include <QDialog>
#include <gtest/gtest.h>

namespace mivo::tutorial {
namespace {

using mivo::testing::startTask;
using testing::TourStage;
using C = TutorialChapter;

// The tour's chapters with the events chapter still empty.
TutorialChapters withoutEventsSteps() {
    // The chapter's key stays and only its steps go. The chooser thus still has a row for it,
    // which must be disabled.
    TutorialChapters chapters = tutorialChapters();
    chapters[C::events].clear();
    return chapters;
}

// The stage is empty until a test makes it, because the tests need different chapters. A test has
// to set it before it calls openDialog() or tapOutside().
class TutorialDialogsTest : public ::testing::Test {
  protected:
    // Sets the language that strings is looked up in, before the test body makes its stage.
    void SetUp() override { l10n::setBoothLocalizations(u"cs"); }

    // Lets pending events run first, so that the dialog of a task just started is up. The check is
    // an EXPECT because a GoogleTest ASSERT cannot be used in a function that returns a value.
    QDialog* openDialog() {
        QApplication::processEvents();
        auto* dialog = qobject_cast<QDialog*>(stage->navigator->topmostRoute());
        EXPECT_NE(dialog, nullptr);
        return dialog;
    }
    // Both dialogs are centred on a stage 1280 wide, so they begin at x = 380 and x = 410 and the
    // point at x = 20 lies beside them. The widget found there is the one covering the page.
    void tapOutside() {
        QWidget* scrim = stage->navigator->childAt(QPoint(20, 20));
        ASSERT_NE(scrim, nullptr);
        QTest::mouseClick(scrim, Qt::LeftButton, {}, QPoint(20, 20));
        QApplication::processEvents();
    }

    const l10n::AppLocalizations& strings = l10n::lookupAppLocalizations(u"cs");
    std::unique_ptr<TourStage> stage;
};

TEST_F(TutorialDialogsTest, TheChooserOffersTheChaptersWithStepsAndStartsWhatIsChosen) {
    stage = std::make_unique<TourStage>(nullptr, withoutEventsSteps());
    TutorialController& controller = stage->controller;
    // Opens a chooser and gives its pending task. The controller is shared by the cases below, so
    // they depend on their order.
    const auto choose = [&] {
        return startTask(showTutorialStartDialog(stage->page, strings, controller));
    };

    auto cancelled = choose();
    QDialog* dialog = openDialog();
    EXPECT_EQ(dialog->width(), TutorialStartDialog::kWidth);
    auto* events = dialog->findChild<QPushButton*>(QStringLiteral("tutorialPickerEvents"));
    ASSERT_NE(events, nullptr);
    EXPECT_FALSE(events->isEnabled());
    auto* badge = dialog->findChild<QLabel*>(QStringLiteral("tutorialPickerEventsBadge"));
    ASSERT_NE(badge, nullptr);
    EXPECT_EQ(badge->text(), strings.tutorialComingSoon());
    for (const char* name :
         {"tutorialPickerAll", "tutorialPickerSettings", "tutorialPickerRunning"}) {
        auto* row = dialog->findChild<QPushButton*>(QLatin1String(name));
        ASSERT_NE(row, nullptr) << name;
        EXPECT_TRUE(row->isEnabled()) << name;
        EXPECT_EQ(dialog->findChild<QLabel*>(QLatin1String(name) + QStringLiteral("Badge")),
                  nullptr);
    }
    // Qt gives no click from a disabled button, so the dialog must still be open and the task
    // unfinished.
    QTest::mouseClick(events, Qt::LeftButton);
    EXPECT_FALSE(cancelled.done()) << "a disabled row does nothing";
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("tutorialPickerCancel")),
                      Qt::LeftButton);
    EXPECT_TRUE(cancelled.finish().empty());
    EXPECT_FALSE(controller.active());

    // A tap beside the dialog has to give the same as Cancel: no chapters and no tour.
    auto outside = choose();
    openDialog();
    tapOutside();
    EXPECT_TRUE(outside.finish().empty());
    EXPECT_FALSE(controller.active());

    auto one = choose();
    QTest::mouseClick(
        openDialog()->findChild<QPushButton*>(QStringLiteral("tutorialPickerRunning")),
        Qt::LeftButton);
    EXPECT_EQ(one.finish(), std::vector<C>{C::running});
    EXPECT_EQ(controller.total(), 17);
    // Ends the tour just started, so that the total below can only come from the next choice.
    controller.stop();

    auto all = choose();
    QTest::mouseClick(openDialog()->findChild<QPushButton*>(QStringLiteral("tutorialPickerAll")),
                      Qt::LeftButton);
    // The row for all chapters leaves out the empty one: settings and running are started, giving
    // 23 + 17 = 40 steps.
    EXPECT_EQ(all.finish(), (std::vector<C>{C::settings, C::running}));
    EXPECT_EQ(controller.total(), 23 + 17);
    EXPECT_EQ(controller.chapter(), C::settings);
}

TEST_F(TutorialDialogsTest, TheFirstRunOfferCannotBeDismissedAndStartsEveryChapter) {
    stage = std::make_unique<TourStage>();
    TutorialController& controller = stage->controller;
    const auto offer = [&] {
        return startTask(
            showFirstRunTutorialDialog(stage->page, strings, stage->environment(), controller));
    };

    auto accepted = offer();
    QDialog* dialog = openDialog();
    EXPECT_EQ(dialog->width(), FirstRunTutorialDialog::kWidth);
    // Tries the three ways out that must stay closed: Escape, a tap outside and a direct reject().
    // The task must still be pending and the same dialog on top.
    QTest::keyClick(dialog, Qt::Key_Escape);
    tapOutside();
    dialog->reject();
    QApplication::processEvents();
    EXPECT_FALSE(accepted.done());
    EXPECT_EQ(stage->navigator->topmostRoute(), dialog);
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("tutorialWelcomeAccept")),
                      Qt::LeftButton);
    EXPECT_TRUE(accepted.finish());
    // This stage has the full tour, so the events chapter counts too: 62 - 23 - 17 leaves 22 steps
    // for it.
    EXPECT_EQ(controller.total(), 62);
    EXPECT_EQ(controller.chapter(), C::settings);
    controller.stop();

    // The tour from the accepted offer was stopped above, so an inactive controller here shows
    // that declining starts nothing.
    auto declined = offer();
    QTest::mouseClick(
        openDialog()->findChild<QPushButton*>(QStringLiteral("tutorialWelcomeDecline")),
        Qt::LeftButton);
    EXPECT_FALSE(declined.finish());
    EXPECT_FALSE(controller.active());
}

// Both dialogs in Czech over the console page, as the operator sees them.
TEST_F(TutorialDialogsTest, Screenshots) {
    stage = std::make_unique<TourStage>(nullptr, withoutEventsSteps());
    const QColor page = shell::themeColors().surface;
    // The page colour under a black layer with alpha 0x8A, which is 138 of 255: about 46 percent
    // of each channel is left, so a channel of 200 becomes about 92.
    const auto scrimmed =
        QColor::fromRgbF(page.redF() * (1 - 0x8A / 255.0f), page.greenF() * (1 - 0x8A / 255.0f),
                         page.blueF() * (1 - 0x8A / 255.0f));

    auto chooser = startTask(showTutorialStartDialog(stage->page, strings, stage->controller));
    QDialog* dialog = openDialog();
    QImage shot =
        mivo::testing::grabScreenshot(*stage->host, TourStage::kSize, "tutorial", "chooser");
    // Centred on the stage: (1280 - 520) / 2 = 380.
    EXPECT_EQ(dialog->geometry().left(), (1280 - 520) / 2);
    EXPECT_TRUE(
        mivo::testing::sameColour(mivo::testing::colourAt(shot, QPoint(700, 20)), scrimmed, 4));
    // The disabled row is paler than the enabled one above it.
    const auto rowColour = [&](const char* name) {
        // The picture is of the whole host, so a point in the row has to be mapped to the host's
        // coordinates before its colour is read.
        const QWidget* row = dialog->findChild<QWidget*>(QLatin1String(name));
        return mivo::testing::colourAt(shot, row->mapTo(stage->host.get(), QPoint(30, 10)));
    };
    EXPECT_FALSE(mivo::testing::sameColour(rowColour("tutorialPickerEvents"),
                                           rowColour("tutorialPickerSettings"), 2));
    // The chooser, unlike the first-run dialog, can be closed by reject(), and then gives no
    // chapters.
    dialog->reject();
    EXPECT_TRUE(chooser.finish().empty());

    auto offer = startTask(
        showFirstRunTutorialDialog(stage->page, strings, stage->environment(), stage->controller));
    dialog = openDialog();
    shot = mivo::testing::grabScreenshot(*stage->host, TourStage::kSize, "tutorial", "first_run");
    EXPECT_EQ(dialog->geometry().left(), (1280 - 460) / 2);
    const QWidget* mascot = dialog->findChild<QWidget*>(QStringLiteral("tutorialWelcomeMascot"));
    const QRect mascotBox(mascot->mapTo(stage->host.get(), QPoint(0, 0)), mascot->size());
    // More than a twentieth of the mascot's box must be close to pure red, which shows that the
    // mascot was really painted and not just given its space.
    EXPECT_GT(mivo::testing::shareOfColour(shot, mascotBox, QColor(0xFFFF0000), 40), 0.05);
    // The point is 6 px from the right edge at half height. It lies within the box's 14 px margin,
    // so no text covers the fill, and away from the rounded corners.
    const QWidget* hint = dialog->findChild<QWidget*>(QStringLiteral("tutorialWelcomeHint"));
    EXPECT_TRUE(mivo::testing::sameColour(
        mivo::testing::colourAt(
            shot, hint->mapTo(stage->host.get(), QPoint(hint->width() - 6, hint->height() / 2))),
        shell::themeColors().primaryContainer, 4));
    // The button is needed here, as reject() would leave the dialog open and the task unfinished.
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("tutorialWelcomeDecline")),
                      Qt::LeftButton);
    EXPECT_FALSE(offer.finish());
}

} // namespace
} // namespace mivo::tutorial
