// Full-screen control over the host's window channel: the answers of a recording host, and the
// round button that shows only what the host answered. One screenshot of the button.
#include "app/l10n/localizations.h"
#include "app/shell/fullscreen_toggle_button.h"
#include "app/shell/theme.h"
#include "app/shell/window_channel.h"
#include "testing/run_task.h"
#include "testing/screenshots.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <deque>
#include <gtest/gtest.h>
#include <stdexcept>

namespace mivo::shell {
namespace {

using mivo::testing::runTask;

// A host that records each call and answers from a script; with a window, it answers as the
// host window would, keeping the full-screen state it was set to.
class RecordingChannel final : public WindowChannel {
  public:
    struct Call {
        QString method;
        QVariant argument;
    };

    // In order of arrival, so a test can check both which methods were called and their sequence.
    std::vector<Call> calls;
    // Taken from the front, one for each call. Once they run out, the host answers as if it did
    // not know the method.
    std::deque<WindowChannelReply> replies;
    // When set, replies is ignored and this value is the simulated window's state; when empty, the
    // script answers.
    std::optional<bool> window;

    QCoro::Task<WindowChannelReply> invoke(QString method, QVariant argument) override {
        calls.push_back({method, argument});
        if (window) {
            if (method == QStringLiteral("setFullscreen")) {
                window = argument.toBool();
                // True means that the request was accepted, also for a request to leave full
                // screen. The resulting state comes only from asking isFullscreen afterwards.
                co_return WindowChannelReply::of(true);
            }
            co_return WindowChannelReply::of(*window);
        }
        if (replies.empty()) {
            co_return WindowChannelReply::unknownMethod();
        }
        // Copied out before the pop, which destroys the front element.
        WindowChannelReply reply = replies.front();
        replies.pop_front();
        co_return reply;
    }
};

// Applies the theme the button is painted with and unregisters the channel after each test. The
// registration is process-wide and does not own channel_, which is destroyed with the fixture, so
// leaving it would give the next test a dangling pointer.
class WindowFullscreenTest : public ::testing::Test {
  protected:
    void SetUp() override { applyTheme(*qApp); }
    void TearDown() override { registerWindowChannel(nullptr); }

    const l10n::AppLocalizations& strings_ = l10n::lookupAppLocalizations(u"en");
    RecordingChannel channel_;
};

TEST_F(WindowFullscreenTest, AnswersAreTheHostsAndEveryFailureIsWindowed) {
    struct Case {
        const char* name;
        std::optional<WindowChannelReply> reply; // none: no channel registered
        bool answer;
    };
    const Case cases[] = {
        {"true", WindowChannelReply::of(true), true},
        {"false", WindowChannelReply::of(false), false},
        {"none", WindowChannelReply::of(QVariant()), false},
        {"bad-args",
         WindowChannelReply::failed(QStringLiteral("bad-args"),
                                    QStringLiteral("setFullscreen expects a bool")),
         false},
        {"not implemented", WindowChannelReply::unknownMethod(), false},
        {"no channel", std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh host for each case, so the recorded calls start from none. It ends with the loop
        // body, and the next round replaces the registration before making any call.
        RecordingChannel channel;
        registerWindowChannel(c.reply ? &channel : nullptr);
        if (c.reply) {
            // Two copies, because set and isFullscreen each use up one reply.
            channel.replies = {*c.reply, *c.reply};
        }
        EXPECT_EQ(runTask(WindowFullscreen::set(true)), c.answer);
        EXPECT_EQ(runTask(WindowFullscreen::isFullscreen()), c.answer);
        if (c.reply) {
            ASSERT_EQ(channel.calls.size(), 2u);
            EXPECT_EQ(channel.calls[0].method, QStringLiteral("setFullscreen"));
            EXPECT_EQ(channel.calls[0].argument, QVariant(true));
            EXPECT_EQ(channel.calls[1].method, QStringLiteral("isFullscreen"));
            // isFullscreen takes no argument, which reaches the host as an invalid QVariant and
            // not as false.
            EXPECT_FALSE(channel.calls[1].argument.isValid());
        }
    }
}

TEST_F(WindowFullscreenTest, AnAnswerThatIsNoTruthValueReachesTheCaller) {
    registerWindowChannel(&channel_);
    // The text "yes" is not converted: an answer of the wrong type must throw and not pass for
    // false.
    channel_.replies = {WindowChannelReply::of(QStringLiteral("yes"))};
    EXPECT_THROW(runTask(WindowFullscreen::isFullscreen()), std::runtime_error);
}

TEST_F(WindowFullscreenTest, ButtonWithoutAHostStaysWindowed) {
    FullscreenToggleButton button(strings_);
    button.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !button.toolTip().isEmpty(); }));
    EXPECT_FALSE(button.isFullscreen());
    // Without a channel both the request and the query answer false, so the tap must leave the
    // button as it was.
    QTest::mouseClick(&button, Qt::LeftButton);
    QTest::qWait(20);
    EXPECT_FALSE(button.isFullscreen());
    EXPECT_EQ(button.toolTip(), strings_.uiEnterFullscreen());
}

TEST_F(WindowFullscreenTest, ButtonShowsWhatTheHostAnswersAfterEachTap) {
    registerWindowChannel(&channel_);
    channel_.window = false;
    FullscreenToggleButton button(strings_);
    // The waits below count on one signal for each tap: one after the first, two after the second.
    QSignalSpy refreshed(&button, &FullscreenToggleButton::refreshed);
    // The button asks the host for its state by itself, without a tap; this is call 0 in the list.
    ASSERT_TRUE(QTest::qWaitFor([&] { return channel_.calls.size() == 1; }));
    QTest::qWait(10);
    EXPECT_EQ(button.toolTip(), strings_.uiEnterFullscreen());

    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(24, 24));
    ASSERT_TRUE(QTest::qWaitFor([&] { return refreshed.size() == 1; }));
    EXPECT_TRUE(button.isFullscreen());
    EXPECT_EQ(button.toolTip(), strings_.uiExitFullscreen());
    // The query at the start, then setFullscreen and a new isFullscreen query for the tap: 1 + 2 =
    // 3 calls.
    ASSERT_EQ(channel_.calls.size(), 3u);
    EXPECT_EQ(channel_.calls[1].method, QStringLiteral("setFullscreen"));
    EXPECT_EQ(channel_.calls[1].argument, QVariant(true));

    // A host that accepts the request but stays windowed: the button shows the windowed state.
    channel_.window.reset();
    // Back to the script for a tap that asks to leave full screen. The first reply accepts the
    // request, the second answers the query that follows with true, so the button has to keep
    // showing full screen.
    channel_.replies = {WindowChannelReply::of(true), WindowChannelReply::of(true)};
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(24, 24));
    ASSERT_TRUE(QTest::qWaitFor([&] { return refreshed.size() == 2; }));
    // The fourth call overall is the request of the second tap, made from the full-screen state
    // and therefore with false.
    EXPECT_EQ(channel_.calls[3].argument, QVariant(false));
    EXPECT_TRUE(button.isFullscreen()) << "the host said it is still full screen";

    // A tap on the corner outside the circle is no tap.
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(1, 1));
    QTest::qWait(20);
    // Three calls up to the first tap and two for the second make 5, so the tap in the corner
    // reached the host with none.
    EXPECT_EQ(channel_.calls.size(), 5u);
}

TEST_F(WindowFullscreenTest, Screenshot) {
    QWidget panel;
    panel.setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(&panel);
    auto* button = new FullscreenToggleButton(strings_, &panel);
    layout->addWidget(button, 0, Qt::AlignCenter);
    // Lets the event loop run so that the button can take in its first answer. No host is
    // registered, so it is painted in the windowed state.
    QTest::qWait(20);
    const QImage image = mivo::testing::grabScreenshot(
        panel, QSize(96, 96), QStringLiteral("shell"), QStringLiteral("fullscreen_button"));
    const QColor circle = QColor::fromRgba(FullscreenToggleButton::kBackground);
    // The smallest rectangle around the pixels close to the circle's colour. Its size may differ
    // from the diameter by 2 pixels, and its middle has to lie near 48, half of the 96 pixels of
    // the picture.
    const std::optional<QRect> bounds = mivo::testing::boundingBoxOf(image, circle, 4);
    ASSERT_TRUE(bounds.has_value());
    EXPECT_NEAR(bounds->width(), FullscreenToggleButton::kDiameter, 2);
    EXPECT_NEAR(bounds->height(), FullscreenToggleButton::kDiameter, 2);
    EXPECT_NEAR(bounds->center().x(), 48, 1);
    // The page's colour in the corner of the circle's square: it is round.
    EXPECT_FALSE(
        mivo::testing::sameColour(mivo::testing::colourAt(image, bounds->topLeft()), circle, 4));
    const QColor icon = QColor::fromRgba(FullscreenToggleButton::kIconColour);
    // The wider tolerance of 24 also takes in edge pixels in which the icon's colour is slightly
    // blended with the circle's. The icon has to lie wholly inside the circle's rectangle.
    const std::optional<QRect> glyph = mivo::testing::boundingBoxOf(image, icon, 24);
    ASSERT_TRUE(glyph.has_value());
    EXPECT_TRUE(bounds->contains(*glyph));
    EXPECT_EQ(button->toolTip(), strings_.uiEnterFullscreen());
}

} // namespace
} // namespace mivo::shell
