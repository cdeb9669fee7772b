/*
 * Follows two messages through one navigator with a hand-fired timer: the first is checked for
 * host, place and duration, the second replaces it and then expires. QPointers show when each bar
 * is really destroyed.
 */
#include "app/shell/navigator.h"
#include "app/shell/snack_bar.h"
#include "app/support/timer_factory.h"
#include "testing/shown_widget.h"

#include <QApplication>
#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>

namespace mivo::shell {
namespace {

using namespace std::chrono_literals;

TEST(SnackBarTest, ABriefMessageAtTheBottomOfTheNavigatorsWindowForItsTime) {
    auto* home = new QWidget;
    home->setObjectName(QStringLiteral("home"));
    auto* field = new QWidget(home);
    Navigator navigator(home);
    ASSERT_TRUE(mivo::testing::showExposed(navigator, QSize(1280, 720)));
    support::ManualTimerFactory timers;

    QPointer<SnackBar> first = showSnackBar(field, QStringLiteral("Saved"), timers);
    ASSERT_FALSE(first.isNull());
    EXPECT_EQ(first->parentWidget(), &navigator);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->text(), QStringLiteral("Saved"));
    const QRect box = first->geometry();
    // QRect's bottom is the last row inside it, hence the extra 1: a gap of 24 under a height of
    // 720 gives 695.
    EXPECT_EQ(box.bottom(), 720 - 24 - 1);
    EXPECT_EQ(box.center().x(), navigator.rect().center().x());
    EXPECT_EQ(timers.runningIntervals(), std::vector<std::chrono::milliseconds>{4000ms});

    // A newer message takes its place.
    QPointer<SnackBar> second = showSnackBar(field, QStringLiteral("No connection"), timers, 2s);
    // Null without any event processing, since the replaced bar is deleted directly.
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(navigator.findChildren<SnackBar*>().size(), 1);
    EXPECT_EQ(timers.runningIntervals(), std::vector<std::chrono::milliseconds>{2000ms});

    timers.fire(2s);
    // No event loop runs here, so the deleteLater from the expiry has to be delivered by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(second.isNull());
    EXPECT_TRUE(timers.runningIntervals().empty());
}

} // namespace
} // namespace mivo::shell
