// The login screen driven like an operator: taps on its named controls, the booth keyboard typing
// into its fields, what the card then shows; and its screenshots in Czech with the facts of their
// layout (the backdrop's corners, the card's width and place).
#include "app/root/login_notice.h"
#include "app/root/login_screen.h"
#include "app/root/login_submit_button.h"
#include "app/root/login_test_driver.h"
#include "app/root/root_test_fixture.h"
#include "app/shell/mivo_brand_drawing.h"
#include "app/shell/motion_setting.h"
#include "app/shell/theme.h"
#include "app/support/timer_factory.h"
#include "testing/screenshots.h"
#include "testing/shown_widget.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <gtest/gtest.h>

namespace mivo::root {
namespace {

using shell::MivoAuthMode;
using shell::MivoAuthSession;

// The whole screen runs here in a shown window. The driver finds controls by object name and taps
// or types, the requests go to the devcloud service, and the tests compare widgets, state and
// journal afterwards. A test calls open() first, since screen_, navigator_ and driver_ are null
// until then.
class LoginScreenTest : public ::testing::Test, protected testing::RootTestBase {
  protected:
    void SetUp() override {
        // The theme is set before any widget exists, and the screenshots later compare pixels with
        // its colours.
        shell::applyTheme(*qApp);
        cloud_.clearJournal();
    }

    // The screen as the gate shows it: the home page of a navigator, whose dialog layer the
    // booth keyboard opens in.
    void open(QSize size = QSize(1280, 720), bool withSupportChat = true) {
        // An empty function stands for an app without support chat, and the screen hides its
        // button then.
        OpenSupportChat chat;
        if (withSupportChat) {
            // The widget passed as context is recorded, so a test can tell how often the chat was
            // opened and over what.
            chat = [this](QWidget* context) { chatOpenedOver_.push_back(context); };
        }
        screen_ = new MivoLoginScreen(
            *client_,
            [this](const MivoAuthSession& session, bool isNewAccount) {
                sessions_.emplace_back(session, isNewAccount);
            },
            chat, LoginScreenEnvironment{strings_, timers_, keyboardClock_});
        navigator_ = std::make_unique<shell::Navigator>(screen_);
        // ASSERT can be used here because open() returns void. The driver is made only after the
        // window is exposed.
        ASSERT_TRUE(mivo::testing::showExposed(*navigator_, size));
        driver_ = std::make_unique<testing::LoginDriver>(*navigator_);
    }

    LoginNotice* notice() const {
        return driver_->find<LoginNotice>(QStringLiteral("loginNotice"));
    }
    // Each check label is named after its field, so "loginEmail" leads to "loginEmailCheck".
    QLabel* checkOf(const QString& field) const {
        return driver_->find<QLabel>(field + QStringLiteral("Check"));
    }
    // Visibility is asked relative to the screen, so the answer depends on what the screen hid and
    // not on the state of the window.
    bool shown(const QString& name) const { return driver_->find(name)->isVisibleTo(screen_); }
    // The box is given in the navigator's coordinates, the same ones a screenshot of the navigator
    // has, so it can be compared with pixels directly.
    QRect boxOf(const QString& name) const {
        QWidget* widget = driver_->find(name);
        return QRect(widget->mapTo(navigator_.get(), QPoint(0, 0)), widget->size());
    }

    // Members are destroyed from the last to the first, so the driver and the navigator go before
    // the timers, the clock and the client that the screen was given. Keep this order when adding
    // members.
    std::unique_ptr<shell::MivoFirebaseAuthClient> client_ = makeClient();
    support::ManualTimerFactory timers_;
    support::ManualClock keyboardClock_;
    MivoLoginScreen* screen_ = nullptr;
    std::unique_ptr<shell::Navigator> navigator_;
    std::unique_ptr<testing::LoginDriver> driver_;
    std::vector<std::pair<MivoAuthSession, bool>> sessions_;
    std::vector<QWidget*> chatOpenedOver_;
};

TEST_F(LoginScreenTest, TheKeyboardEditsTheFieldsWithTheirTitlesAndHiddenPasswords) {
    open();
    const auto& d = *driver_;
    d.tap(QStringLiteral("loginEmail"));
    // The keyboard pointer is dereferenced next, so a tap that opened nothing must end the test
    // here.
    ASSERT_NE(d.keyboard(), nullptr);
    EXPECT_EQ(d.keyboard()->state().config().title, strings_.authEmailLabel());
    EXPECT_FALSE(d.keyboard()->state().config().obscure);
    d.cancel();
    EXPECT_EQ(d.text(QStringLiteral("loginEmail")), QString()) << "a cancel changes nothing";

    d.type(QStringLiteral("loginEmail"), QStringLiteral("operator@example.test"));
    // The text is checked in the state and in the field, as the keyboard's result must reach the
    // first and be mirrored by the second.
    EXPECT_EQ(screen_->state().email(), QStringLiteral("operator@example.test"));
    EXPECT_EQ(d.text(QStringLiteral("loginEmail")), QStringLiteral("operator@example.test"));

    d.tap(QStringLiteral("loginPassword"));
    ASSERT_NE(d.keyboard(), nullptr);
    EXPECT_EQ(d.keyboard()->state().config().title, strings_.authPasswordLabel());
    EXPECT_TRUE(d.keyboard()->state().config().obscure);
    d.cancel();
    d.type(QStringLiteral("loginPassword"), QStringLiteral("secret1"));
    auto* password = d.find<QLineEdit>(QStringLiteral("loginPassword"));
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    // A read-only QLineEdit still accepts text set by code, so the booth keyboard can fill it
    // while key presses cannot edit it.
    EXPECT_TRUE(password->isReadOnly()) << "no system keyboard input";
    EXPECT_EQ(screen_->state().password(), QStringLiteral("secret1"));
}

TEST_F(LoginScreenTest, SignUpChecksShowUnderTheirFieldsAndSendNothing) {
    open();
    const auto& d = *driver_;
    // The screen starts in sign-in mode, so one tap leads to sign-up.
    d.tap(QStringLiteral("loginModeSwitch"));
    EXPECT_EQ(screen_->state().mode(), MivoAuthMode::signUp);
    EXPECT_TRUE(shown(QStringLiteral("loginPasswordConfirm")));
    EXPECT_FALSE(shown(QStringLiteral("loginForgotPassword")));
    EXPECT_FALSE(shown(QStringLiteral("loginFootnote")));
    EXPECT_FALSE(shown(QStringLiteral("loginEmailCheck"))) << "nothing is checked before submit";

    // Two fields fail in the same submit: the address has no at sign and the password has five
    // characters where six are needed. The confirmation matches, so its label must stay hidden.
    d.type(QStringLiteral("loginEmail"), QStringLiteral("operator.example.test"));
    d.type(QStringLiteral("loginPassword"), QStringLiteral("abcde"));
    d.type(QStringLiteral("loginPasswordConfirm"), QStringLiteral("abcde"));
    EXPECT_FALSE(shown(QStringLiteral("loginEmailCheck"))) << "typing checks nothing";
    d.tap(QStringLiteral("loginSubmit"));
    EXPECT_TRUE(shown(QStringLiteral("loginEmailCheck")));
    EXPECT_EQ(checkOf(QStringLiteral("loginEmail"))->text(), strings_.authErrorInvalidEmail());
    EXPECT_EQ(checkOf(QStringLiteral("loginPassword"))->text(), strings_.authErrorWeakPassword());
    EXPECT_FALSE(shown(QStringLiteral("loginPasswordConfirmCheck")));
    QLabel* check = checkOf(QStringLiteral("loginPassword"));
    // A message may take two lines at most. With a line spacing of 20 pixels, for example, the
    // label may not grow beyond 40.
    EXPECT_LE(check->maximumHeight(), 2 * check->fontMetrics().lineSpacing());
    EXPECT_EQ(accountRequests(), std::vector<std::string>{});

    // To sign in and back: the confirmation is emptied, the e-mail stays.
    d.tap(QStringLiteral("loginModeSwitch"));
    EXPECT_EQ(screen_->state().mode(), MivoAuthMode::signIn);
    EXPECT_FALSE(shown(QStringLiteral("loginPasswordConfirm")));
    d.tap(QStringLiteral("loginModeSwitch"));
    EXPECT_EQ(d.text(QStringLiteral("loginPasswordConfirm")), QString());
    EXPECT_EQ(d.text(QStringLiteral("loginEmail")), QStringLiteral("operator.example.test"));
    // The field's text is the real password, since the echo mode hides only what is drawn.
    EXPECT_EQ(d.text(QStringLiteral("loginPassword")), QStringLiteral("abcde"));
}

TEST_F(LoginScreenTest, ADisabledAccountReadsInTheNoticeAndBusyBlocksEveryButton) {
    const auto disabled = cloud_.client()->Post(
        "/__devcloud/disableAccount", devcloud::Json{{"uid", cloud_.account().uid}}.dump(),
        "application/json");
    ASSERT_EQ(disabled->status, 200);
    open();
    const auto& d = *driver_;
    d.type(QStringLiteral("loginEmail"), QString::fromStdString(cloud_.account().email));
    d.type(QStringLiteral("loginPassword"), QString::fromStdString(cloud_.account().password));
    // The 400 ms delay keeps the request open long enough to look at the busy screen. The refusal
    // arrives only once the event loop runs below.
    cloud_.delayNext("POST", "signInWithPassword", std::chrono::milliseconds(400));
    d.tap(QStringLiteral("loginSubmit"));

    auto* submit = d.find<LoginSubmitButton>(QStringLiteral("loginSubmit"));
    EXPECT_TRUE(submit->busy());
    EXPECT_FALSE(submit->isEnabled());
    EXPECT_EQ(submit->text(), QString()) << "the ring stands in for the label";
    EXPECT_FALSE(d.find(QStringLiteral("loginModeSwitch"))->isEnabled());
    EXPECT_FALSE(d.find(QStringLiteral("loginForgotPassword"))->isEnabled());
    // A tap meets the disabled button, while Return in the password field does not pass through
    // that button at all. Both ways must be closed during a request.
    d.tap(QStringLiteral("loginSubmit"));
    QTest::keyClick(d.find(QStringLiteral("loginPassword")), Qt::Key_Return);

    // qWaitFor() runs the event loop, which the answer needs in order to arrive, and gives up
    // after ten seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen_->state().busy(); }, 10000));
    EXPECT_EQ(accountRequests(), std::vector<std::string>{"/v1/accounts:signInWithPassword"})
        << "a second submit while busy sends nothing";
    EXPECT_EQ(notice()->kind(), LoginNotice::Kind::error);
    EXPECT_EQ(notice()->text(), strings_.authErrorUserDisabled());
    // The same button must come back with its label, or the operator could not try again after a
    // refusal.
    EXPECT_TRUE(submit->isEnabled());
    EXPECT_EQ(submit->text(), strings_.authSignInButton());
    EXPECT_TRUE(sessions_.empty());
}

TEST_F(LoginScreenTest, ForgotPasswordShowsItsNoticeAndEnterSubmits) {
    open();
    const auto& d = *driver_;
    // With no address typed the error is there at once, without a request, so nothing has to be
    // waited for.
    d.tap(QStringLiteral("loginForgotPassword"));
    EXPECT_EQ(notice()->kind(), LoginNotice::Kind::error);
    EXPECT_EQ(notice()->text(), strings_.authResetNeedsEmail());
    // This has to be asked right after the tap, before the event loop has time to finish the fade.
    EXPECT_TRUE(notice()->fading()) << "the notice cross-fades in";
    EXPECT_TRUE(QTest::qWaitFor([&] { return !notice()->fading(); }, 2000));
    EXPECT_EQ(accountRequests(), std::vector<std::string>{});

    d.type(QStringLiteral("loginEmail"), QString::fromStdString(cloud_.account().email));
    d.tap(QStringLiteral("loginForgotPassword"));
    // The earlier error may still be showing while the request runs, so the wait is for the
    // notice's kind and not just for any notice.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return notice()->kind() == LoginNotice::Kind::info; }, 10000));
    EXPECT_EQ(notice()->text(), strings_.authResetEmailSent());
    ASSERT_EQ(cloud_.outbox().size(), 1u);
    EXPECT_EQ(cloud_.outbox()[0]["kind"], "PASSWORD_RESET");

    // The password field's submit action signs in.
    d.type(QStringLiteral("loginPassword"), QString::fromStdString(cloud_.account().password));
    QTest::keyClick(d.find(QStringLiteral("loginPassword")), Qt::Key_Return);
    // The session arrives through the callback after the answer, and the list must not be indexed
    // before that.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sessions_.empty(); }, 10000));
    EXPECT_EQ(sessions_[0].first.email(), QString::fromStdString(cloud_.account().email));
    EXPECT_FALSE(sessions_[0].second);
}

TEST_F(LoginScreenTest, TheSupportButtonOpensTheChatAndIsHiddenWithoutOne) {
    open(QSize(1280, 720), false);
    // The button exists even without a chat and is only hidden, so the driver can still find it by
    // name.
    EXPECT_FALSE(shown(QStringLiteral("loginSupportChat")));
    // The first window goes away before the second one opens. The driver refers to the old
    // navigator until open() makes a new one, so it must not be used in between.
    navigator_.reset();
    open();
    EXPECT_TRUE(shown(QStringLiteral("loginSupportChat")));
    auto* chat = driver_->find<QPushButton>(QStringLiteral("loginSupportChat"));
    EXPECT_EQ(chat->text(), strings_.supportChatTitle());
    EXPECT_FALSE(chat->icon().isNull());
    driver_->tap(QStringLiteral("loginSupportChat"));
    // Comparing the whole list shows that one tap opened the chat once, with the login screen as
    // its context.
    EXPECT_EQ(chatOpenedOver_, std::vector<QWidget*>{screen_});
}

// The screenshots are tied to the layout by measuring colours in the image and comparing the
// places found with the widgets' own boxes.
class LoginScreenshotTest : public LoginScreenTest {
  protected:
    QImage grab(QSize size, const char* name) {
        return mivo::testing::grabScreenshot(*navigator_, size, QStringLiteral("root"),
                                             QString::fromLatin1(name));
    }

    // The backdrop runs from its light top-left corner to its dark bottom-right one.
    void expectBackdropCorners(const QImage& image) {
        // The samples lie one pixel in from the edges: in a 1280 by 720 image these are (1, 1) and
        // (1278, 718). The tolerance of 3 allows for small differences in how the gradient is
        // drawn.
        const QColor topLeft = mivo::testing::colourAt(image, QPoint(1, 1));
        const QColor bottomRight =
            mivo::testing::colourAt(image, QPoint(image.width() - 2, image.height() - 2));
        EXPECT_TRUE(mivo::testing::sameColour(topLeft, QColor(shell::kBackdropTop), 3))
            << topLeft.name().toStdString();
        EXPECT_TRUE(mivo::testing::sameColour(bottomRight, QColor(shell::kBackdropBottom), 3))
            << bottomRight.name().toStdString();
    }

    // The card's box as drawn: the largest run of its off-white surface.
    QRect cardInImage(const QImage& image) {
        const std::optional<QRect> card =
            mivo::testing::boundingBoxOf(image, shell::themeColors().surface, 2);
        EXPECT_TRUE(card.has_value());
        // The measured box goes into the test report as left, top, width and height, so a layout
        // change can be read there without opening the image.
        RecordProperty("cardBox", QStringLiteral("%1,%2 %3x%4")
                                      .arg(card->left())
                                      .arg(card->top())
                                      .arg(card->width())
                                      .arg(card->height())
                                      .toStdString());
        return card.value_or(QRect());
    }
};

TEST_F(LoginScreenshotTest, WideTheCardStandsRightOfTheSplit) {
    open(QSize(1280, 720));
    const QImage image = grab(QSize(1280, 720), "login_wide");
    ASSERT_EQ(image.size(), QSize(1280, 720));
    EXPECT_FALSE(screen_->stacked());
    expectBackdropCorners(image);
    const QRect card = cardInImage(image);
    // The box found by colour and the box the layout reports must agree exactly, so nothing covers
    // the card's edges and nothing outside it has its colour.
    EXPECT_EQ(card, boxOf(QStringLiteral("loginCard")));
    EXPECT_LE(card.width(), MivoLoginScreen::kCardMaxWidth);
    const QRect welcome = boxOf(QStringLiteral("loginWelcome"));
    // The content is the page less its margins; the card's cell begins at 8/17 of it.
    const int contentLeft = welcome.left();
    // The left margin is taken from the headline and assumed equal on the right. With a margin of
    // 40, for example, the content is 1200 wide.
    const int contentWidth = 1280 - 2 * contentLeft;
    // Multiplying before dividing matters in whole numbers, as 8 / 17 alone would be 0. With a
    // margin of 40 the limit is 40 + 9600 / 17 = 604.
    EXPECT_GE(card.left(), contentLeft + contentWidth * 8 / 17);
    EXPECT_LT(welcome.right(), card.left());
    EXPECT_EQ(boxOf(QStringLiteral("loginSubmit")).height(), LoginSubmitButton::kHeight);
    EXPECT_GE(boxOf(QStringLiteral("loginSupportChat")).height(), shell::kFilledButtonMinHeight);
    EXPECT_GT(boxOf(QStringLiteral("loginSupportChat")).left(), 1280 / 2)
        << "the support button sits on the right of the top row";
}

TEST_F(LoginScreenshotTest, NarrowTheCardLiesBelowTheHeadline) {
    open(QSize(900, 720));
    const QImage image = grab(QSize(900, 720), "login_narrow");
    ASSERT_EQ(image.size(), QSize(900, 720));
    // At 900 pixels of width the screen gives up its two columns, while the height is the same as
    // in the wide test.
    EXPECT_TRUE(screen_->stacked());
    expectBackdropCorners(image);
    const QRect card = cardInImage(image);
    EXPECT_LE(card.width(), MivoLoginScreen::kCardMaxWidth);
    const QRect welcome = boxOf(QStringLiteral("loginWelcome"));
    EXPECT_GT(card.top(), welcome.bottom());
    // Stacked, the page is taller than the window: the content scrolls, and the card is centred
    // in what the scroll bar leaves.
    auto* scroll = screen_->findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    // A scroll bar maximum above 0 means that part of the content lies outside the viewport.
    EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0);
    const QRect viewport(scroll->viewport()->mapTo(navigator_.get(), QPoint(0, 0)),
                         scroll->viewport()->size());
    // The centre is compared with the viewport and not with the window, which also holds the
    // scroll bar. One pixel is allowed because the centre of an even width is rounded to a whole
    // pixel.
    EXPECT_LE(std::abs(card.center().x() - viewport.center().x()), 1);
}

TEST_F(LoginScreenshotTest, ErrorTheNoticeInTheBrandRedTint) {
    // Without animations the notice appears in its final colours at once. A picture taken during
    // the cross-fade would show a mixed tint.
    shell::boothMotionSetting().setAnimationsOff(true);
    open(QSize(1280, 720));
    const auto& d = *driver_;
    d.type(QStringLiteral("loginEmail"), QString::fromStdString(cloud_.account().email));
    d.type(QStringLiteral("loginPassword"), QStringLiteral("wrongpass"));
    d.tap(QStringLiteral("loginSubmit"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen_->state().busy(); }, 10000));
    // The setting is shared beyond this screen, so it is switched back once the notice is in
    // place.
    shell::boothMotionSetting().setAnimationsOff(false);
    ASSERT_EQ(notice()->text(), strings_.authErrorInvalidCredentials());
    const QImage image = grab(QSize(1280, 720), "login_error");
    expectBackdropCorners(image);
    const QRect box = boxOf(QStringLiteral("loginNotice"));
    ASSERT_GT(box.height(), 0);
    // Inside the box, beside the text: the brand red laid thinly over the card.
    const QColor surface = shell::themeColors().surface;
    const QColor red = shell::themeColors().primary;
    // The expected colour is 12 % of the red over 88 % of the surface, for each channel. A channel
    // of 0.8 over a surface of 1.0, for example, gives 0.096 + 0.88 = 0.976.
    const QColor tint = QColor::fromRgbF(red.redF() * 0.12 + surface.redF() * 0.88,
                                         red.greenF() * 0.12 + surface.greenF() * 0.88,
                                         red.blueF() * 0.12 + surface.blueF() * 0.88);
    // The point lies 8 pixels in from the top right corner, clear of the border and the text.
    EXPECT_TRUE(mivo::testing::sameColour(
        mivo::testing::colourAt(image, QPoint(box.right() - 8, box.top() + 8)), tint, 3));
    // Four pixels are cut from each side to leave out the edge. The text takes some of the rest,
    // so the tint has to fill more than 60 % and not all of it.
    EXPECT_GT(mivo::testing::shareOfColour(image, box.adjusted(4, 4, -4, -4), tint, 3), 0.6);
}

} // namespace
} // namespace mivo::root
