// The layers above every phase view, with the printer alert and a status line shown: the alert
// where it belongs (top centre, 60 pixels from the sides, 10 from the top), the status line 20
// from the bottom, and every button of the view beneath reached by a tap at its centre and left
// uncovered by them.
#include "app/devices/device_flags.h"
#include "app/guest/guest_countdown_choice_view.h"
#include "app/guest/guest_gallery.h"
#include "app/guest/guest_gallery_view.h"
#include "app/guest/guest_payment_fixture_for_test.h"
#include "app/guest/recent_photo_strip.h"
#include "app/guest/stage/designed_button.h"
#include "app/guest/stage/designed_screen_stage.h"
#include "app/guest/stage/guest_status_bar.h"
#include "app/guest/stage/printer_alert_banner.h"
#include "app/l10n/app_localizations.h"
#include "app/payments/screens/guest_payment_view.h"
#include "app/payments/screens/prepayment_view.h"
#include "testing/screenshots.h"

#include <QGraphicsProxyWidget>
#include <QGraphicsScene>

namespace mivo::guest {
namespace {

using namespace testing;

// Brings the guest screen to six of its phases in turn and checks that the banners above the phase
// view neither cover its buttons nor catch their taps. For each phase, enter() drives the booth
// there through the fixture, viewWidget() names the widget that holds the controls, and controls()
// lists them in screen coordinates. The test then looks up what lies at each button's centre and
// compares the button's area with every visible banner. Test mode has to be on before the phase is
// entered, and the geometry is read only after the long status has been set and the screen has
// settled.
enum class View { start, gallery, countdownChoice, result, payment, prepayment };

// Gives the suffix of each test's name, so the strings must stay distinct and hold only letters,
// digits and underscores, as GoogleTest demands of parameter names.
const char* viewName(View view) {
    switch (view) {
    case View::start:
        return "start";
    case View::gallery:
        return "gallery";
    case View::countdownChoice:
        return "countdownChoice";
    case View::result:
        return "result";
    case View::payment:
        return "payment";
    case View::prepayment:
        return "prepayment";
    }
    return "";
}

// A button of the view and where it lies on the screen.
struct Control {
    QString name;
    QRect area;
    // The widget that must receive the tap; none for an item of the stage.
    QWidget* widget = nullptr;
    // For a button inside an embedded widget this is the proxy that holds it, not the button,
    // since only the proxy is an item of the scene.
    QGraphicsItem* item = nullptr;
};

class GuestScreenLayersTest : public GuestPaymentTest, public ::testing::WithParamInterface<View> {
  protected:
    // The test mode is set outside the fixture, so it is turned off here, where it happens even if
    // an assertion ended the test body early.
    ~GuestScreenLayersTest() override { devices::boothPrinterTestMode().set(false); }

    // A failed ASSERT leaves only this function, not the test that called it, so the caller has to
    // look at HasFatalFailure() before it goes on.
    void enter(View view) {
        switch (view) {
        case View::start:
        case View::gallery:
            createEvent();
            showReady();
            if (view == View::gallery) {
                state().openGuestGallery();
                // Waiting for the load to end matters as much as the view being visible: the
                // buttons are collected once, right after the screen settles.
                ASSERT_TRUE(passUntil([&] {
                    return paymentScreen().galleryView() &&
                           paymentScreen().galleryView()->isVisible() &&
                           !state().gallery().loading();
                }));
            }
            return;
        case View::countdownChoice:
        case View::result:
            createEvent([&](storage::EventSettingsUpdate& update) {
                // The two phases share one event and differ in this switch: with it on, the
                // session stops at the countdown choice; with it off, it goes straight to the
                // countdown that playCapture() follows.
                update.guestCountdownEnabled = view == View::countdownChoice;
                update.autoPrintEnabled = false;
                update.qrEnabled = true;
            });
            useLayouts({photoLayout(QStringLiteral("single"), {1})});
            showReady();
            state().beginSession();
            if (view == View::countdownChoice) {
                ASSERT_TRUE(passUntil([&] {
                    return state().phase() == GuestBoothPhase::countdownChoice;
                })) << guestFlowLog();
                return;
            }
            ASSERT_TRUE(passUntil([&] { return state().phase() == GuestBoothPhase::countdown; }))
                << guestFlowLog();
            playCapture();
            return;
        case View::payment:
            terminalEvent();
            // With no card presented the payment stays open, which holds the screen in the payment
            // phase while it is measured.
            readyTerminal(Scenario::waitForCard);
            showReady();
            startAndOrder(0);
            ASSERT_TRUE(passUntil([&] {
                return state().phase() == GuestBoothPhase::payment &&
                       paymentScreen().paymentView() != nullptr;
            })) << guestFlowLog();
            return;
        case View::prepayment:
            setBoothQrPayment(payments::BoothQrPayment({.enabled = true, .priceMinor = 5000}));
            createEvent([](storage::EventSettingsUpdate& update) {
                update.qrPayment =
                    payments::EventQrPayment({.mode = payments::EventPaymentMode::paid,
                                              .timing = payments::EventPaymentTiming::beforePhoto,
                                              .attempts = 3,
                                              .method = payments::EventPaymentMethod::qr});
            });
            useLayouts({photoLayout(QStringLiteral("single"), {1})});
            showReady(true);
            state().beginSession();
            // The phase alone is not enough here: buttons of a hidden view are left out by
            // controls(), so the view must also exist and be visible.
            ASSERT_TRUE(passUntil([&] {
                return state().phase() == GuestBoothPhase::prepayment &&
                       paymentScreen().prepaymentView() &&
                       paymentScreen().prepaymentView()->isVisible();
            })) << guestFlowLog();
            return;
        }
    }

    // The widget the phase shows its controls in.
    QWidget* viewWidget(View view) {
        GuestBoothScreen& screen = paymentScreen();
        switch (view) {
        case View::gallery:
            return screen.galleryView();
        case View::countdownChoice:
            return &screen.countdownChoice();
        case View::payment:
            return screen.paymentView();
        case View::prepayment:
            return screen.prepaymentView();
        // The start and the result are both drawn on the screen's own stage.
        default:
            return &screen.stage();
        }
    }

    // The view's buttons on the screen: its own widgets, and the buttons and recent tiles of a
    // stage (the prepayment view's included).
    std::vector<Control> controls(QWidget& view) {
        std::vector<Control> found;
        QWidget& screen = paymentScreen();
        for (QAbstractButton* button : view.findChildren<QAbstractButton*>()) {
            // mapTo() needs the screen to be an ancestor of the button, which the second condition
            // ensures.
            if (button->isVisible() && screen.isAncestorOf(button)) {
                found.push_back({button->objectName(),
                                 QRect(button->mapTo(&screen, QPoint(0, 0)), button->size()),
                                 button, nullptr});
            }
        }
        for (DesignedScreenStage* stage : stagesOf(view)) {
            for (QGraphicsItem* item : stage->scene()->items()) {
                // An embedded widget is a single item to the scene, so its buttons are gathered
                // through the proxy and the proxy itself is not listed as a control.
                if (auto* proxy = dynamic_cast<QGraphicsProxyWidget*>(item);
                    proxy && proxy->widget() && proxy->isVisible()) {
                    addProxiedButtons(*stage, *proxy, found);
                    continue;
                }
                // Plain items give a null object here; both casts then give null too and the item
                // is skipped, so object is valid wherever its name is read below.
                QGraphicsObject* object = item->toGraphicsObject();
                if (!item->isVisible() || !(qobject_cast<DesignedButton*>(object) ||
                                            qobject_cast<RecentPhotoTile*>(object))) {
                    continue;
                }
                // Only the part inside the viewport counts. An item scrolled wholly out is
                // dropped, and one cut by the edge keeps its visible part, so the centre tapped
                // later is a point the guest can reach.
                const QRect onView = stage->mapFromScene(item->sceneBoundingRect()).boundingRect() &
                                     stage->viewport()->rect();
                if (onView.isEmpty()) {
                    continue;
                }
                found.push_back(
                    {object->objectName(),
                     QRect(stage->viewport()->mapTo(&screen, onView.topLeft()), onView.size()),
                     nullptr, item});
            }
        }
        return found;
    }
    // The buttons of a widget the stage holds: the tap reaches them through the proxy's item.
    void addProxiedButtons(DesignedScreenStage& stage, QGraphicsProxyWidget& proxy,
                           std::vector<Control>& found) {
        QWidget& screen = paymentScreen();
        for (QAbstractButton* button : proxy.widget()->findChildren<QAbstractButton*>()) {
            // Visibility is asked relative to the embedded widget, because the caller has already
            // checked that the proxy itself is visible.
            if (!button->isVisibleTo(proxy.widget())) {
                continue;
            }
            // The area goes through each coordinate system in turn: button to embedded widget,
            // whose coordinates are the proxy's own, then scene, viewport and screen. This way any
            // scaling of the stage is included.
            const QRectF inProxy(button->mapTo(proxy.widget(), QPoint(0, 0)), button->size());
            const QRect onView = stage.mapFromScene(proxy.mapToScene(inProxy)).boundingRect() &
                                 stage.viewport()->rect();
            if (!onView.isEmpty()) {
                found.push_back(
                    {button->objectName(),
                     QRect(stage.viewport()->mapTo(&screen, onView.topLeft()), onView.size()),
                     nullptr, &proxy});
            }
        }
    }
    static std::vector<DesignedScreenStage*> stagesOf(QWidget& view) {
        std::vector<DesignedScreenStage*> stages;
        // findChildren() does not return the widget it is called on, so a view that is itself a
        // stage is added separately.
        if (auto* stage = qobject_cast<DesignedScreenStage*>(&view)) {
            stages.push_back(stage);
        }
        for (DesignedScreenStage* inner : view.findChildren<DesignedScreenStage*>()) {
            stages.push_back(inner);
        }
        return stages;
    }

    // What a tap at the point of the screen reaches: the widget Qt delivers it to, and within a
    // stage the topmost item there.
    static bool tapReaches(QWidget& screen, const Control& control) {
        const QPoint centre = control.area.center();
        QWidget* target = screen.childAt(centre);
        if (control.widget) {
            // A child of the button, such as a label on it, also counts as a hit. With no widget
            // at the point, target is null and both comparisons fail.
            return target == control.widget || control.widget->isAncestorOf(target);
        }
        // A stage's viewport, or a widget on it that hands its taps to the viewport (the tour's
        // patch over a button).
        QGraphicsView* stage = nullptr;
        // Climbs from the widget hit until it finds one that is the viewport of its parent view. A
        // banner lying beside the stage never meets such a parent, so the loop ends with no stage
        // and the tap counts as lost.
        for (QWidget* up = target; up && !stage; up = up->parentWidget()) {
            auto* view = qobject_cast<QGraphicsView*>(up->parentWidget());
            if (view && view->viewport() == up) {
                stage = view;
            }
        }
        if (!stage) {
            return false;
        }
        // itemAt() expects viewport coordinates and returns the topmost item, so an item drawn
        // over the button fails the check unless it is the button's own child.
        const QGraphicsItem* hit = stage->itemAt(stage->viewport()->mapFrom(&screen, centre));
        return hit && (hit == control.item || control.item->isAncestorOf(hit));
    }

    // Collects by object name the banners that are visible now; a name not found is skipped, so
    // renaming a banner would silently take it out of the check.
    std::vector<QWidget*> banners() {
        std::vector<QWidget*> shown;
        GuestBoothScreen& screen = paymentScreen();
        for (const char* name : {"guest-printer-alert", "guest-status-bar",
                                 "guest-simulation-notice", "guest-price-badge"}) {
            QWidget* banner = screen.findChild<QWidget*>(QLatin1String(name));
            if (banner && banner->isVisible()) {
                shown.push_back(banner);
            }
        }
        return shown;
    }
};

TEST_P(GuestScreenLayersTest, EveryButtonOfTheViewTakesATapUnderTheAlertAndTheStatusLine) {
    const View view = GetParam();
    // The printer alert of the test mode, shown in every phase but the pause.
    devices::boothPrinterTestMode().set(true);
    enter(view);
    // Without the phase reached, the view pointers below could be null.
    if (HasFatalFailure()) {
        return;
    }
    // A long error status: the status line shows (except in the gallery, which has none).
    state().setPhase(state().phase(),
                     guestStatus(texts().guestPrinterProblem() + QStringLiteral(" ") +
                                     texts().guestPrinterPaperOut(),
                                 GuestStatusTone::error));
    settle();
    GuestBoothScreen& screen = paymentScreen();
    const QRect area = screen.rect();

    auto* alert = screen.findChild<PrinterAlertBanner*>(QStringLiteral("guest-printer-alert"));
    ASSERT_NE(alert, nullptr);
    ASSERT_TRUE(alert->isVisible());
    EXPECT_EQ(alert->text(), texts().guestPrinterTestModeNotice());
    // The notice is dereferenced unchecked: the screen must own it even while it is hidden.
    const bool noticeShown =
        screen.findChild<QWidget*>(QStringLiteral("guest-simulation-notice"))->isVisible();
    // The red box (its shadow lies around it).
    const QRect box = alert->boxRect().translated(alert->pos());
    // The exact distance from the top is required only while the simulation notice is hidden.
    if (!noticeShown) {
        EXPECT_EQ(box.top(), 10);
    }
    EXPECT_GE(box.left(), 60);
    // QRect::right() is the last column inside the rectangle. On a screen 1920 wide it is 1919, so
    // the box may end at 1859, which leaves columns 1860 to 1919 free, 60 in all.
    EXPECT_LE(box.right(), area.right() - 60);
    // One pixel of tolerance covers integer rounding: a box 801 wide on a 1920 screen starts at
    // 559 or 560, which puts its centre at 959 or 960 against the screen's 959.
    EXPECT_LE(std::abs(box.center().x() - area.center().x()), 1);
    auto* bar = screen.findChild<GuestStatusBar*>(QStringLiteral("guest-status-bar"));
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->isVisible(), view != View::gallery);
    if (bar->isVisible()) {
        // Both bottoms are last rows inside: on a height of 1080 the bar ends at row 1059 and rows
        // 1060 to 1079 stay free.
        EXPECT_EQ(bar->geometry().bottom(), area.bottom() - 20);
        EXPECT_GE(bar->geometry().left(), 20);
    }

    QWidget* shown = viewWidget(view);
    ASSERT_NE(shown, nullptr);
    const std::vector<Control> buttons = controls(*shown);
    // Guards the loop below, which would pass without checking anything if no button were found.
    EXPECT_FALSE(buttons.empty());
    for (const Control& control : buttons) {
        SCOPED_TRACE(control.name.toStdString());
        EXPECT_TRUE(tapReaches(screen, control));
        // The tap tests only the centre; this covers the rest of the button. A banner's geometry()
        // is relative to its parent, so the comparison holds for direct children of the screen.
        // The alert's geometry includes its shadow, which therefore has to stay clear as well.
        for (QWidget* banner : banners()) {
            EXPECT_FALSE(banner->geometry().intersects(control.area))
                << banner->objectName().toStdString();
        }
    }
    if (view == View::gallery) {
        mivo::testing::grabScreenshot(*navigator_, kPaymentScreen, QStringLiteral("guest"),
                                      QStringLiteral("gallery-under-printer-alert"));
    }
}

// Each value runs as a test of its own. A new View needs its case in viewName(), enter() and,
// unless it uses the screen's stage, viewWidget(), besides its place in this list.
INSTANTIATE_TEST_SUITE_P(PhaseViews, GuestScreenLayersTest,
                         ::testing::Values(View::start, View::gallery, View::countdownChoice,
                                           View::result, View::payment, View::prepayment),
                         [](const ::testing::TestParamInfo<View>& info) {
                             return std::string(viewName(info.param));
                         });

} // namespace
} // namespace mivo::guest
