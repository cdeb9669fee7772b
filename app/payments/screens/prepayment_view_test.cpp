// The prepayment screen on its stage: the default prepayment design at 1920 by 1080 in a 1280 by
// 1024 widget, black bars above and below, the live preview, and the panel in the order box in
// its order and paid steps; both grabbed as screenshots.
#include "app/guest/stage/designed_screen_stage.h"
#include "app/payments/screens/prepayment_fixture_for_test.h"
#include "app/payments/screens/prepayment_view.h"
#include "app/payments/stripe_guest_payment_client.h"
#include "app/shell/live_preview.h"
#include "app/shell/theme.h"
#include "app/support/clock.h"
#include "testing/screenshots.h"

#include <QBuffer>
#include <QGraphicsProxyWidget>
#include <QPainter>
#include <QTest>

namespace mivo::payments::prepayment_test {
namespace {

using mivo::testing::colourAt;
using mivo::testing::grabScreenshot;
using mivo::testing::sameColour;
using mivo::testing::shareOfColour;

const QSize kWidget(1280, 1024);

// A camera frame: a blue picture with a white square, as JPEG.
devices::CameraPreviewFrame cameraFrame() {
    QImage picture(960, 640, QImage::Format_RGB32);
    picture.fill(QColor(40, 90, 200));
    QPainter painter(&picture);
    painter.fillRect(QRect(380, 220, 200, 200), Qt::white);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "JPG", 90);
    return devices::CameraPreviewFrame(bytes);
}

class PrepaymentViewTest : public PrepaymentPanelTest {
  public:
    std::shared_ptr<StripeGuestPaymentClient> makeClient() override { return nullptr; }

    PrepaymentView& showView(GuestPrepaymentPanelParameters parameters) {
        view_ = std::make_unique<PrepaymentView>(
            std::make_unique<GuestPrepaymentPanel>(std::move(parameters),
                                                   PaymentScreenEnvironment{strings_, timers_}),
            clock_);
        inputs_.design = design::ScreenDesignConfig::defaults(u"en");
        inputs_.previewFrame = cameraFrame();
        inputs_.previewAspectRatio = 1.5;
        view_->rebuild(inputs_);
        return *view_;
    }
    // The camera frame is decoded on a worker thread: a grab before it is back shows the waiting
    // indicator.
    bool previewDecoded() const {
        auto* proxy = qobject_cast<QGraphicsProxyWidget*>(view_->stage()->element("live-preview"));
        auto* preview = proxy ? qobject_cast<shell::LivePreview*>(proxy->widget()) : nullptr;
        return preview && QTest::qWaitFor([&] { return !preview->state().image().isNull(); });
    }
    // The canvas, 1920 by 1080, scaled by 2/3 into 1280 by 720 and centred: 152 px bars.
    static QPoint canvasPoint(double x, double y) {
        return {static_cast<int>(x * 2 / 3), 152 + static_cast<int>(y * 2 / 3)};
    }

    support::ManualClock clock_;
    PrepaymentViewInputs inputs_;
    std::unique_ptr<PrepaymentView> view_;
};

TEST_F(PrepaymentViewTest, OrderAndPaidStepsOnTheDefaultDesign) {
    GuestPrepaymentPanelParameters order = parameters();
    PrepaymentView& view = showView(order);
    ASSERT_TRUE(previewDecoded());
    const QImage ordered = grabScreenshot(view, kWidget, "payments", "prepayment-order");

    // Black bars above and below the canvas, the whole width.
    EXPECT_GT(shareOfColour(ordered, QRect(0, 0, 1280, 150), Qt::black, 2), 0.99);
    EXPECT_GT(shareOfColour(ordered, QRect(0, 874, 1280, 150), Qt::black, 2), 0.99);
    // The live preview in its box (60, 80, 1120 by 920): the camera's blue.
    EXPECT_TRUE(sameColour(colourAt(ordered, canvasPoint(200, 540)), QColor(40, 90, 200), 24));
    // The panel in the order box (1240, 80, 620 by 920): a light card on the dark screen.
    const QColor card = colourAt(ordered, canvasPoint(1260, 140));
    EXPECT_GT(card.lightness(), 200);
    EXPECT_LT(colourAt(ordered, canvasPoint(1220, 540)).lightness(), 40) << "dark beside it";
    EXPECT_LT(colourAt(ordered, canvasPoint(1243, 83)).lightness(), 40) << "rounded corners";
    ASSERT_NE(view.stage()->element("prepayment-panel"), nullptr);
    ASSERT_NE(view.stage()->element("live-preview"), nullptr);

    // The guest screen rebuilds with the paid session: the same panel, now in its paid step.
    GuestPrepaymentPanel* panel = view.panel();
    GuestPrepaymentPanelParameters paid = parameters();
    paid.prepaid = prepaidSession(3, 1);
    panel->update(paid);
    view.rebuild(inputs_);
    EXPECT_EQ(view.panel(), panel);
    EXPECT_EQ(panel->state().step(), GuestPrepaymentStep::paid);
    const QImage paidShot = grabScreenshot(view, kWidget, "payments", "prepayment-paid");
    EXPECT_GT(shareOfColour(paidShot, QRect(0, 0, 1280, 150), Qt::black, 2), 0.99);
    // The check mark's red disc in the panel's upper part.
    const QColor red = shell::themeColors().primary;
    EXPECT_GT(
        shareOfColour(paidShot, QRect(canvasPoint(1240, 80), canvasPoint(1860, 1000)), red, 24),
        0.004);
}

TEST_F(PrepaymentViewTest, NoPreviewWithoutFrameOrWhenSwitchedOff) {
    PrepaymentView& view = showView(parameters());
    inputs_.previewFrame.reset();
    view.rebuild(inputs_);
    EXPECT_EQ(view.stage()->element("live-preview"), nullptr);
    inputs_.previewFrame = cameraFrame();
    design::Json json = inputs_.design.json();
    json["prepayment"]["show_live_preview"] = false;
    inputs_.design = design::ScreenDesignConfig::fromJson(json, u"en");
    view.rebuild(inputs_);
    EXPECT_EQ(view.stage()->element("live-preview"), nullptr);
    EXPECT_NE(view.stage()->element("prepayment-panel"), nullptr);
}

} // namespace
} // namespace mivo::payments::prepayment_test
