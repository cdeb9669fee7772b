// The booth keyboard's timing rules, driven through its state with a manual clock and hand-fired
// timers: the shift double tap, the long press, and the caret's blink and hold.
#include "app/shell/booth_keyboard_state.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace mivo::shell {
namespace {

using std::chrono::milliseconds;

// Each test calls open() first; the helpers use state_ without checking it.
class BoothKeyboardStateTest : public ::testing::Test {
  protected:
    // Replaces any earlier state, so text, shift mode and remembered tap start afresh, while the
    // clock runs on from where it was.
    BoothKeyboardState& open(BoothKeyboardConfig config = {}) {
        state_ = std::make_unique<BoothKeyboardState>(std::move(config), timers_, clock_);
        state_->open();
        return *state_;
    }
    // The gap is measured from the previous tap, since the clock moves only when a test advances
    // it.
    void tapShiftAfter(milliseconds gap) {
        clock_.advance(gap);
        state_->shiftTapped();
    }
    // Timers are told apart by interval alone, which works because the long press (500), the blink
    // (520) and the hold (650) all differ.
    bool running(milliseconds interval) const {
        for (milliseconds running : timers_.runningIntervals()) {
            if (running == interval) {
                return true;
            }
        }
        return false;
    }

    // Declared before state_ and so destroyed after it: the state refers to the factory and the
    // clock and owns timers made by the factory.
    support::ManualTimerFactory timers_;
    support::ManualClock clock_{support::Clock::TimePoint{} + std::chrono::hours(1000)};
    std::unique_ptr<BoothKeyboardState> state_;
};

TEST_F(BoothKeyboardStateTest, ShiftTapsLockWhenCloserThanTheDoubleTapGap) {
    struct Case {
        milliseconds gap;
        ShiftMode afterSecondTap;
    };
    // 349 and 350 sit on either side of the limit. The comparison is strict, so a gap of exactly
    // 350 ms is a separate tap and switches the one-shot shift off again.
    const Case cases[] = {
        {milliseconds(349), ShiftMode::locked},
        {milliseconds(350), ShiftMode::off},
        {milliseconds(0), ShiftMode::locked},
        {milliseconds(2000), ShiftMode::off},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gap.count());
        open();
        // The new state remembers no tap, so this one gives a one-shot shift whatever the gap.
        tapShiftAfter(milliseconds(5000));
        EXPECT_EQ(state_->shiftMode(), ShiftMode::oneShot);
        tapShiftAfter(c.gap);
        EXPECT_EQ(state_->shiftMode(), c.afterSecondTap);
    }
}

TEST_F(BoothKeyboardStateTest, ATapAfterLockingUnlocksEvenQuickly) {
    open();
    tapShiftAfter(milliseconds(0));
    tapShiftAfter(milliseconds(100));
    ASSERT_EQ(state_->shiftMode(), ShiftMode::locked);
    // The locking tap is forgotten, so a quick third tap is a single tap again.
    tapShiftAfter(milliseconds(100));
    EXPECT_EQ(state_->shiftMode(), ShiftMode::off);
    // The unlocking tap is remembered, but 1000 ms is beyond the 350 ms limit, so this tap starts
    // over with a one-shot shift.
    tapShiftAfter(milliseconds(1000));
    EXPECT_EQ(state_->shiftMode(), ShiftMode::oneShot);
}

TEST_F(BoothKeyboardStateTest, OneShotTypesOneCapitalLockedKeepsThem) {
    open();
    state_->shiftTapped();
    // Asking for a label does not spend the shift; only inserting text does, as the lower-case "b"
    // below shows.
    EXPECT_EQ(state_->displayKey(QStringLiteral("q")), QStringLiteral("Q"));
    EXPECT_EQ(state_->displayKey(QStringLiteral("ř")), QStringLiteral("Ř"));
    state_->characterKey(QStringLiteral("a"));
    state_->characterKey(QStringLiteral("b"));
    EXPECT_EQ(state_->value(), QStringLiteral("Ab"));
    EXPECT_EQ(state_->shiftMode(), ShiftMode::off);

    state_->lockShift();
    for (const char* key : {"c", "7", "@", "d"}) {
        state_->characterKey(QString::fromUtf8(key));
    }
    EXPECT_EQ(state_->value(), QStringLiteral("AbC7@D"));
    EXPECT_EQ(state_->shiftMode(), ShiftMode::locked);

    // A digit or a symbol spends a one-shot shift too, and comes out unchanged.
    tapShiftAfter(milliseconds(1000));
    // From locked, the first slow tap switches shift off and this second one makes it one-shot.
    tapShiftAfter(milliseconds(1000));
    ASSERT_EQ(state_->shiftMode(), ShiftMode::oneShot);
    state_->characterKey(QStringLiteral("#"));
    state_->characterKey(QStringLiteral("e"));
    EXPECT_EQ(state_->value(), QStringLiteral("AbC7@D#e"));
}

TEST_F(BoothKeyboardStateTest, HoldingShiftLocksAndTheReleaseIsNoTap) {
    open();
    state_->shiftPressed();
    timers_.fire(BoothKeyboardState::kShiftLongPress);
    EXPECT_EQ(state_->shiftMode(), ShiftMode::locked);
    state_->shiftLetGo();
    // The release after a long press still arrives as a click; it only clears the long-press mark
    // and leaves shift locked.
    state_->shiftClicked();
    EXPECT_EQ(state_->shiftMode(), ShiftMode::locked);

    // A short press is a tap: it unlocks.
    clock_.advance(milliseconds(100));
    // Only 100 ms have passed, yet this tap cannot count as a double tap, because locking cleared
    // the remembered one.
    state_->shiftPressed();
    state_->shiftLetGo();
    state_->shiftClicked();
    EXPECT_EQ(state_->shiftMode(), ShiftMode::off);

    // Sliding off the key before the long press is neither a tap nor a lock.
    state_->shiftPressed();
    state_->shiftLetGo();
    EXPECT_FALSE(running(BoothKeyboardState::kShiftLongPress));
    // Letting go destroyed the hold timer, so firing whatever is left cannot lock shift.
    timers_.fireAll();
    EXPECT_EQ(state_->shiftMode(), ShiftMode::off);
}

TEST_F(BoothKeyboardStateTest, CaretBlinksAndHoldsSolidAfterAnEdit) {
    open();
    EXPECT_TRUE(state_->caretVisible());
    timers_.fire(BoothKeyboardState::kCaretBlink);
    EXPECT_FALSE(state_->caretVisible());
    timers_.fire(BoothKeyboardState::kCaretBlink);
    EXPECT_TRUE(state_->caretVisible());
    timers_.fire(BoothKeyboardState::kCaretBlink);
    ASSERT_FALSE(state_->caretVisible());

    // An edit shows the caret and stops the blink until the hold has run out.
    state_->characterKey(QStringLiteral("x"));
    EXPECT_TRUE(state_->caretVisible());
    EXPECT_FALSE(running(BoothKeyboardState::kCaretBlink));
    EXPECT_TRUE(running(BoothKeyboardState::kCaretHold));
    // The edit destroyed the blink timer, so firing its interval must leave the caret alone.
    timers_.fire(BoothKeyboardState::kCaretBlink);
    EXPECT_TRUE(state_->caretVisible());

    // When the hold ends, the blink starts again with the caret still visible; the next blink
    // hides it.
    timers_.fire(BoothKeyboardState::kCaretHold);
    EXPECT_FALSE(running(BoothKeyboardState::kCaretHold));
    timers_.fire(BoothKeyboardState::kCaretBlink);
    EXPECT_FALSE(state_->caretVisible());

    // A caret move holds it as well; a second edit restarts the hold.
    state_->setCursor(0);
    EXPECT_TRUE(state_->caretVisible());
    state_->setCursor(1);
    const std::vector<milliseconds> intervals = timers_.runningIntervals();
    // Each caret move drops the previous hold before starting its own, so two moves leave one
    // timer.
    EXPECT_EQ(std::count(intervals.begin(), intervals.end(), BoothKeyboardState::kCaretHold), 1);
}

TEST_F(BoothKeyboardStateTest, ClosingStopsEveryTimer) {
    open();
    state_->characterKey(QStringLiteral("x"));
    // Two timers are now running, the caret hold and the shift hold; the edit has already stopped
    // the blink.
    state_->shiftPressed();
    state_->close();
    EXPECT_TRUE(timers_.runningIntervals().empty());
    timers_.fireAll();
    EXPECT_TRUE(state_->caretVisible());
    EXPECT_EQ(state_->shiftMode(), ShiftMode::off);
}

TEST_F(BoothKeyboardStateTest, CaretAndEditsStayInsideTheValue) {
    open({.title = {}, .initialText = QStringLiteral("ab")});
    EXPECT_EQ(state_->cursorIndex(), 2);
    // 2 + 5 = 7 is clamped to the length, 2, so the delete that follows finds nothing to the right
    // of the caret.
    state_->moveCursor(5);
    EXPECT_EQ(state_->cursorIndex(), 2);
    state_->deleteForward();
    EXPECT_EQ(state_->value(), QStringLiteral("ab"));
    state_->setCursor(-3);
    EXPECT_EQ(state_->cursorIndex(), 0);
    state_->backspace();
    EXPECT_EQ(state_->value(), QStringLiteral("ab"));
    // The euro sign is one UTF-16 code unit, so the caret moves from 0 to 1.
    state_->insert(QStringLiteral("€"));
    EXPECT_EQ(state_->value(), QStringLiteral("€ab"));
    EXPECT_EQ(state_->cursorIndex(), 1);
    // Removes the "a" to the right of the caret.
    state_->deleteForward();
    EXPECT_EQ(state_->value(), QStringLiteral("€b"));
}

} // namespace
} // namespace mivo::shell
