/*
 * Drives a Navigator shown in a real 1280x720 window and checks its page stack, its dialog layer
 * and what its observers hear. A push, a replace or a dialog is started as a task that stays
 * pending while its route is up. The tests look at the state meanwhile, close the route by a pop,
 * tap, key or deletion, and read the result with finish(). Waiters and deferred deletions go
 * through the event loop, so settle() and flushDeletes() stand between a step and the check that
 * depends on it.
 */
#include "app/devices/error_reporter.h"
#include "app/l10n/localizations.h"
#include "app/shell/error_reporter_route_observer.h"
#include "app/shell/navigator.h"
#include "app/shell/update_dialogs.h"
#include "testing/run_task.h"
#include "testing/shown_widget.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <memory>

namespace mivo::shell {
namespace {

using mivo::testing::startTask;

// The name is what route changes and breadcrumbs report. The page has no parent here; once it is
// popped or replaced the navigator is expected to delete it.
QWidget* page(const char* name) {
    auto* widget = new QWidget;
    widget->setObjectName(QLatin1String(name));
    return widget;
}

// A small dialog with a field, as screens make them.
QDialog* dialogOn(QWidget* parent, const char* name) {
    auto* dialog = new QDialog(parent);
    dialog->setObjectName(QLatin1String(name));
    // The tap tests count on this size: 320x200 centred in 1280x720 spans x 480 to 799 and y 260
    // to 459, so a tap at (5, 5) falls outside.
    dialog->setMinimumSize(320, 200);
    auto* layout = new QVBoxLayout(dialog);
    auto* field = new QLineEdit(dialog);
    field->setObjectName(QStringLiteral("field"));
    layout->addWidget(field);
    return dialog;
}

// A dialog the guest has to answer: reject() does nothing.
class UndismissableDialog : public QDialog {
  public:
    using QDialog::QDialog;
    // QDialog turns Escape into a call of this virtual method, so the override swallows it.
    // accept() and done() still close the dialog, and the tests end it that way.
    void reject() override {}
};

// A touch at a point of the window, delivered where the user's finger would land.
void tapAt(QWidget* root, QPoint point) {
    // childAt() gives the deepest visible child under the point, so a scrim or dialog lying above
    // a page gets the touch before the page does. It gives null where no child lies, and then the
    // root takes it.
    QWidget* target = root->childAt(point);
    if (!target) {
        target = root;
    }
    // mouseClick() wants the target's own coordinates: for a child placed at (480, 260), the
    // root's (640, 360) becomes (160, 100).
    QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(root, point));
}

// Waiters resume from the event loop: give it a few turns.
void settle() {
    // Needed above all before a check that a task is not done: a wrong completion would still be
    // queued, and the check would pass too early.
    QTest::qWait(20);
}

// With no event loop running around the test, processEvents() can leave deleteLater() requests
// pending, so they are sent explicitly first. The second call handles what the deletions
// themselves have queued.
void flushDeletes() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
}

// Keeps a copy of each change in the order heard, so a test can compare the whole sequence at the
// end.
class RecordingObserver : public RouteObserver {
  public:
    void routeChanged(const RouteChange& change) override { changes.push_back(change); }
    std::vector<RouteChange> changes;
};

class NavigatorTest : public ::testing::Test {
  protected:
    void SetUp() override {
        navigator_ = std::make_unique<Navigator>(home_);
        // A fatal failure in SetUp() makes gtest skip the test body, so no test goes on to check
        // visibility or taps in a window that never appeared.
        ASSERT_TRUE(mivo::testing::showExposed(*navigator_, QSize(1280, 720)));
    }

    // Turns null if the home is ever deleted, which is how a test can tell that a pop left it
    // alone. It is declared before navigator_, so the page exists by the time SetUp() passes it
    // on.
    QPointer<QWidget> home_ = page("home");
    // Held by pointer so that a test can destroy the navigator early, while routes are still open
    // or observers still alive.
    std::unique_ptr<Navigator> navigator_;
};

TEST_F(NavigatorTest, APushedPageCompletesWithTheValueOfItsPop) {
    QPointer<QWidget> settings = page("settings");
    auto pushed = startTask(navigator_->push(settings));
    EXPECT_EQ(navigator_->currentPage(), settings);
    EXPECT_EQ(navigator_->pageCount(), 2);
    EXPECT_TRUE(settings->isVisible());
    EXPECT_FALSE(home_->isVisible());
    settle();
    EXPECT_FALSE(pushed.done());

    navigator_->pop(QVariant(42));
    // There are two kinds of empty here: no optional value means the page went away without a pop,
    // while an invalid QVariant means it was popped without a value.
    const std::optional<QVariant> value = pushed.finish();
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(value->toInt(), 42);
    EXPECT_EQ(navigator_->currentPage(), home_);
    EXPECT_TRUE(home_->isVisible());
    flushDeletes();
    EXPECT_TRUE(settings.isNull()) << "a popped page is deleted";

    // pop() without a value still answers: the page was popped, with an empty value.
    auto second = startTask(navigator_->push(page("about")));
    navigator_->pop();
    const std::optional<QVariant> empty = second.finish();
    ASSERT_TRUE(empty.has_value());
    EXPECT_FALSE(empty->isValid());
}

TEST_F(NavigatorTest, PopOnTheHomeDoesNothing) {
    navigator_->pop(QVariant(1));
    navigator_->pop();
    // Carries out any deletion a pop might have queued for the home; without it the null check
    // below would prove nothing.
    flushDeletes();
    EXPECT_EQ(navigator_->pageCount(), 1);
    ASSERT_FALSE(home_.isNull());
    EXPECT_EQ(navigator_->currentPage(), home_);
    EXPECT_TRUE(home_->isVisible());
}

TEST_F(NavigatorTest, AReplacedPageAndAGoneNavigatorCompleteWithNone) {
    QPointer<QWidget> first = page("first");
    auto replaced = startTask(navigator_->push(first));
    // replace() ends the wait of the page it displaces and starts one for the new page. The count
    // stays at 2, the home and "second".
    auto second = startTask(navigator_->replace(page("second")));
    EXPECT_EQ(replaced.finish(), std::nullopt);
    EXPECT_EQ(navigator_->currentPage()->objectName(), QStringLiteral("second"));
    EXPECT_EQ(navigator_->pageCount(), 2);
    flushDeletes();
    EXPECT_TRUE(first.isNull());

    QDialog* dialog = dialogOn(navigator_->currentPage(), "question");
    auto shown = startTask(navigator_->showDialog(dialog));
    // Both a page and a dialog are still waiting here. Destroying the navigator has to release
    // both, or their callers would stay suspended for good.
    navigator_.reset();
    EXPECT_EQ(second.finish(), std::nullopt);
    EXPECT_EQ(shown.finish(), QDialog::Rejected);
}

TEST_F(NavigatorTest, ADialogLiesInsideTheWindowAboveThePageAndGoesBackWhenClosed) {
    QWidget* settings = page("settings");
    auto pushed = startTask(navigator_->push(settings));
    QDialog* dialog = dialogOn(settings, "question");
    auto shown = startTask(navigator_->showDialog(dialog));

    EXPECT_EQ(navigator_->topmostRoute(), dialog);
    EXPECT_EQ(navigator_->currentPage(), settings);
    EXPECT_FALSE(dialog->isWindow()) << "inside the navigator's window, not a window of its own";
    EXPECT_EQ(dialog->window(), navigator_->window());
    EXPECT_TRUE(dialog->isVisible());
    // Asked from a field inside the dialog, so the lookup has to work from a nested widget and not
    // just from the route itself.
    EXPECT_EQ(Navigator::of(dialog->findChild<QLineEdit*>()), navigator_.get());
    // Centred at its size.
    EXPECT_EQ(dialog->geometry().center(), navigator_->rect().center());
    EXPECT_GE(dialog->width(), 320);
    // The window's picture shows it.
    QApplication::processEvents();
    // The corner shows the page under the scrim and the centre shows the dialog; equal pixels
    // would mean the dialog was not drawn.
    const QImage picture = navigator_->grab().toImage();
    EXPECT_NE(picture.pixel(navigator_->rect().center()), picture.pixel(5, 5));

    dialog->accept();
    EXPECT_EQ(shown.finish(), QDialog::Accepted);
    EXPECT_EQ(navigator_->topmostRoute(), settings);
    EXPECT_EQ(dialog->parentWidget(), settings) << "given back to its parent";
    EXPECT_TRUE(dialog->isWindow());
    EXPECT_FALSE(dialog->isVisible());
    // A scrim left behind after the last dialog would keep taking the taps meant for the page.
    EXPECT_EQ(navigator_->findChild<QWidget*>(QStringLiteral("dialogScrim")), nullptr);
}

TEST_F(NavigatorTest, ADialogOverADialogIsTheTopmostAndAnOutsideTapClosesOnlyIt) {
    QDialog* lower = dialogOn(home_, "lower");
    auto lowerShown = startTask(navigator_->showDialog(lower));
    QDialog* upper = dialogOn(lower, "upper");
    upper->setMinimumSize(200, 120);
    auto upperShown = startTask(navigator_->showDialog(upper));
    EXPECT_EQ(navigator_->topmostRoute(), upper);
    EXPECT_EQ(navigator_->dialogs(), (std::vector<QDialog*>{lower, upper}));
    // Both dialogs name their field "field" and upper was made as a child of lower, so the search
    // stops at direct children to be sure of getting lower's own.
    EXPECT_FALSE(
        isOnTopmostRoute(lower->findChild<QLineEdit*>("field", Qt::FindDirectChildrenOnly)));

    tapAt(navigator_.get(), QPoint(5, 5));
    EXPECT_EQ(upperShown.finish(), QDialog::Rejected);
    // Gives a lower dialog closed by mistake time to complete its task before the next check.
    settle();
    EXPECT_FALSE(lowerShown.done());
    EXPECT_EQ(navigator_->topmostRoute(), lower);
    // The closed upper dialog has gone back to its parent, lower, and its field with it, so a
    // recursive search could now find the wrong one.
    EXPECT_TRUE(
        isOnTopmostRoute(lower->findChild<QLineEdit*>("field", Qt::FindDirectChildrenOnly)));
    // The lower dialog's scrim is back under it.
    EXPECT_EQ(navigator_->childAt(QPoint(5, 5))->objectName(), QStringLiteral("dialogScrim"));
    tapAt(navigator_.get(), QPoint(5, 5));
    EXPECT_EQ(lowerShown.finish(), QDialog::Rejected);
    // With both dialogs closed no scrim is left, and the same point reaches the home page again.
    EXPECT_EQ(navigator_->childAt(QPoint(5, 5)), home_);
}

TEST_F(NavigatorTest, ADialogMayFillTheWindow) {
    QDialog* dialog = dialogOn(home_, "keyboard");
    DialogOptions options;
    // The dialog's minimum of 320x200 no longer decides its size: it gets the navigator's whole
    // rectangle, which leaves no outside to tap.
    options.fillWindow = true;
    auto shown = startTask(navigator_->showDialog(dialog, options));
    QApplication::processEvents();
    EXPECT_EQ(dialog->geometry(), navigator_->rect());
    dialog->reject();
    EXPECT_EQ(shown.finish(), QDialog::Rejected);
}

TEST_F(NavigatorTest, ADialogDestroyedWhileShownCompletesRejected) {
    QDialog* deleted = dialogOn(home_, "deleted");
    auto first = startTask(navigator_->showDialog(deleted));
    // Deleted outright, with no accept(), reject() or done() to supply a result, yet the waiter
    // must still be answered.
    delete deleted;
    EXPECT_EQ(first.finish(), QDialog::Rejected);
    EXPECT_EQ(navigator_->topmostRoute(), home_);

    // A dialog goes with the screen it was opened for.
    QWidget* settings = page("settings");
    auto pushed = startTask(navigator_->push(settings));
    QPointer<QDialog> orphan = dialogOn(settings, "orphan");
    auto second = startTask(navigator_->showDialog(orphan));
    // Nothing closes the dialog directly. Popping its page has to end the dialog's wait, and the
    // flush then deletes the dialog along with the page.
    navigator_->pop();
    flushDeletes();
    EXPECT_EQ(second.finish(), QDialog::Rejected);
    EXPECT_TRUE(orphan.isNull());
    EXPECT_EQ(navigator_->topmostRoute(), home_);
}

TEST_F(NavigatorTest, AnOutsideTapClosesOnlyADismissibleDialog) {
    auto* button = new QPushButton(QStringLiteral("Under"), home_);
    // Covers the tap at (50, 50), while a 300x200 dialog centred in the window starts at (490,
    // 260). A touch that leaked through the scrim would therefore be counted as a click.
    button->setGeometry(0, 0, 200, 100);
    button->show();
    int pageClicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++pageClicks; });

    struct Row {
        const char* name;
        bool dismissOnOutsideTap;
        bool overridesReject;
        bool closes;
    };
    // The last row shows that a tap outside goes through reject(): the option allows it, but a
    // dialog that overrides reject() stays open.
    const Row rows[] = {
        {"dismissible", true, false, true},
        {"keyboard-like", false, false, false},
        {"must-answer", true, true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QDialog* dialog = row.overridesReject ? new UndismissableDialog(home_) : new QDialog(home_);
        dialog->setMinimumSize(300, 200);
        DialogOptions options;
        options.dismissOnOutsideTap = row.dismissOnOutsideTap;
        auto shown = startTask(navigator_->showDialog(dialog, options));
        QApplication::processEvents();

        tapAt(navigator_.get(), QPoint(50, 50));              // over the page's button
        tapAt(navigator_.get(), navigator_->rect().center()); // on the dialog itself
        settle();
        EXPECT_EQ(shown.done(), row.closes);
        EXPECT_EQ(dialog->isVisible(), !row.closes);
        // A dialog that stayed open is closed with Accepted, through done() because reject() may
        // do nothing. The result then shows that this call closed it and not one of the taps.
        if (!row.closes) {
            dialog->done(QDialog::Accepted);
        }
        EXPECT_EQ(shown.finish(), row.closes ? QDialog::Rejected : QDialog::Accepted);
        delete dialog;
    }
    EXPECT_EQ(pageClicks, 0) << "the scrim takes the touches outside the dialog";
    // The counter-check: the same tap now reaches the button, so the zero above was the scrim's
    // doing and not a badly aimed tap.
    tapAt(navigator_.get(), QPoint(50, 50));
    EXPECT_EQ(pageClicks, 1);
}

TEST_F(NavigatorTest, EscapeRejectsUnlessTheDialogOverridesReject) {
    // The test looks up the focus widget and sends it keys, so it waits for the window to be
    // active first.
    navigator_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(navigator_.get()));

    QDialog* dialog = dialogOn(home_, "question");
    auto shown = startTask(navigator_->showDialog(dialog));
    QWidget* focused = navigator_->window()->focusWidget();
    ASSERT_NE(focused, nullptr);
    // Opening a dialog must move the focus into it; otherwise Escape would go to the page
    // underneath.
    EXPECT_TRUE(focused == dialog || dialog->isAncestorOf(focused));
    QTest::keyClick(focused, Qt::Key_Escape);
    EXPECT_EQ(shown.finish(), QDialog::Rejected);

    auto* mustAnswer = new UndismissableDialog(home_);
    auto answered = startTask(navigator_->showDialog(mustAnswer));
    QTest::keyClick(navigator_->window()->focusWidget(), Qt::Key_Escape);
    settle();
    EXPECT_FALSE(answered.done());
    EXPECT_TRUE(mustAnswer->isVisible());
    mustAnswer->accept();
    EXPECT_EQ(answered.finish(), QDialog::Accepted);
    delete mustAnswer;
}

TEST_F(NavigatorTest, OnlyTheTopmostRouteIsOnTop) {
    auto* onHome = new QPushButton(home_);
    QWidget* settings = page("settings");
    auto* onSettings = new QPushButton(settings);
    // A separate widget tree with no navigator, for the case of a control that belongs to no
    // route.
    QWidget outside;
    auto* inNoRoute = new QPushButton(&outside);

    EXPECT_TRUE(isOnTopmostRoute(onHome));
    auto pushed = startTask(navigator_->push(settings));
    EXPECT_FALSE(isOnTopmostRoute(onHome)) << "covered by a pushed page";
    EXPECT_TRUE(isOnTopmostRoute(onSettings));

    QDialog* dialog = dialogOn(settings, "question");
    auto shown = startTask(navigator_->showDialog(dialog));
    EXPECT_EQ(navigator_->topmostRoute(), dialog);
    EXPECT_FALSE(isOnTopmostRoute(onSettings)) << "covered by a dialog";
    EXPECT_TRUE(isOnTopmostRoute(dialog->findChild<QLineEdit*>()));
    // A widget outside every route counts as being on top, even while a dialog covers the page,
    // because nothing in the navigator can cover it.
    EXPECT_TRUE(isOnTopmostRoute(inNoRoute));
    EXPECT_EQ(navigator_->routeOf(inNoRoute), nullptr);

    dialog->reject();
    EXPECT_EQ(shown.finish(), QDialog::Rejected);
    EXPECT_TRUE(isOnTopmostRoute(onSettings));
}

TEST_F(NavigatorTest, ObserversHearEveryChangeInOrderAndTheReporterKeepsThemAsBreadcrumbs) {
    RecordingObserver recorder;
    // The clock stands still unless moved by hand, so the breadcrumb times can be compared for
    // equality.
    const auto clock = std::make_shared<support::ManualClock>(
        support::Clock::TimePoint(std::chrono::milliseconds(1709211909123)));
    devices::ErrorReporter reporter(devices::ErrorReporterOptions{}, clock);
    ErrorReporterRouteObserver breadcrumbs(&reporter, clock);
    navigator_->addObserver(&recorder);
    navigator_->addObserver(&breadcrumbs);

    auto settings = startTask(navigator_->push(page("settings")));
    QDialog* dialog = dialogOn(navigator_->currentPage(), "pinPadDialog");
    auto shown = startTask(navigator_->showDialog(dialog));
    dialog->accept();
    auto about = startTask(navigator_->replace(page("about")));
    navigator_->pop();
    navigator_->pop(); // the home: nothing happens, nothing is heard
    // From here on only the breadcrumbs listen, which is why the recorder ends with five changes
    // and the reporter with six.
    navigator_->removeObserver(&recorder);
    auto unheard = startTask(navigator_->push(page("unheard")));

    using Kind = RouteChange::Kind;
    // The first name is the route that came or went, the second the one beneath it or, for a
    // replace, the one it displaced. Popping "about" therefore gives "about", then "home".
    const std::vector<RouteChange> expected = {
        {Kind::push, "settings", "home"},
        {Kind::dialogOpen, "pinPadDialog", "settings"},
        {Kind::dialogClose, "pinPadDialog", "settings"},
        {Kind::replace, "about", "settings"},
        {Kind::pop, "about", "home"},
    };
    EXPECT_EQ(recorder.changes, expected);

    const QList<devices::Breadcrumb> kept = reporter.breadcrumbs();
    QStringList messages;
    for (const devices::Breadcrumb& crumb : kept) {
        EXPECT_EQ(crumb.category, QStringLiteral("navigation"));
        EXPECT_EQ(crumb.timestamp, clock->now());
        messages << crumb.message;
    }
    // The text keeps that order whatever the kind, so "pop to=about from=home" records that about
    // was left and home is showing again.
    EXPECT_EQ(messages, (QStringList{
                            "push to=settings from=home",
                            "dialogOpen to=pinPadDialog from=settings",
                            "dialogClose to=pinPadDialog from=settings",
                            "replace to=about from=settings",
                            "pop to=about from=home",
                            "push to=unheard from=home",
                        }));
    // The observers are locals and would be destroyed before the fixture's member, so the
    // navigator goes first, while both still exist.
    navigator_.reset();
}

// The update dialogs keep their contract through the navigator: inside its window, a tap outside
// closes the information dialog but not a mandatory update.
TEST_F(NavigatorTest, ShowDialogGoesThroughTheNavigatorOfItsParent) {
    l10n::setBoothLocalizations(u"en");
    auto* info =
        new UpdateInfoDialog(l10n::boothLocalizations(), QStringLiteral("Up to date."), home_);
    // The free function is given no navigator; it has to find the one around the dialog's parent,
    // home_.
    auto infoShown = startTask(showDialog(info));
    EXPECT_FALSE(info->isWindow());
    EXPECT_EQ(navigator_->topmostRoute(), info);
    tapAt(navigator_.get(), QPoint(5, 5));
    EXPECT_EQ(infoShown.finish(), QDialog::Rejected);
    delete info;

    auto* update = new UpdateAvailableDialog(l10n::boothLocalizations(), QStringLiteral("1.0.23"),
                                             QString(), true, home_);
    auto updateShown = startTask(showDialog(update));
    tapAt(navigator_.get(), QPoint(5, 5));
    settle();
    EXPECT_FALSE(updateShown.done());
    // The mandatory dialog ignored the tap outside, so the test ends it through its install
    // button, which accepts.
    QTest::mouseClick(update->installButton(), Qt::LeftButton);
    EXPECT_EQ(updateShown.finish(), QDialog::Accepted);
    delete update;
}

} // namespace
} // namespace mivo::shell
