/*
 * Checks both outcomes of afterNextFrame(): true once a shown widget has been painted again, and
 * false where no paint can come. A paint counter read before and after proves that a new frame was
 * drawn.
 */
#include "app/shell/next_frame.h"
#include "testing/run_task.h"
#include "testing/shown_widget.h"

#include <QApplication>
#include <QPainter>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

namespace mivo::shell {
namespace {

using mivo::testing::startTask;

class CountingWidget : public QWidget {
  public:
    int paints = 0;

  protected:
    void paintEvent(QPaintEvent*) override {
        ++paints;
        QPainter(this).fillRect(rect(), Qt::white);
    }
};

TEST(AfterNextFrameTest, ResumesOnlyOnceTheWidgetHasBeenPaintedAgain) {
    CountingWidget widget;
    ASSERT_TRUE(mivo::testing::showExposed(widget, QSize(200, 100)));
    // Handles paints left over from showing the window, so they are not mistaken for the awaited
    // one.
    QApplication::processEvents();
    const int before = widget.paints;

    auto waiting = startTask(afterNextFrame(&widget));
    EXPECT_FALSE(waiting.done()) << "no frame has been painted yet";
    EXPECT_TRUE(waiting.finish(5000));
    EXPECT_GT(widget.paints, before);
}

TEST(AfterNextFrameTest, AFrameThatCannotComeGivesFalse) {
    EXPECT_FALSE(mivo::testing::runTask(afterNextFrame(nullptr)));
    QWidget hidden;
    EXPECT_FALSE(mivo::testing::runTask(afterNextFrame(&hidden)));

    auto* doomed = new QWidget;
    ASSERT_TRUE(mivo::testing::showExposed(*doomed, QSize(100, 100)));
    auto waiting = startTask(afterNextFrame(doomed));
    // The watch is a child of the widget and dies with it; its destructor queues the false that
    // ends the wait.
    delete doomed;
    EXPECT_FALSE(waiting.finish(5000));
}

} // namespace
} // namespace mivo::shell
