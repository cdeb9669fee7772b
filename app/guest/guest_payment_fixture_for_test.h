#pragma once

// The guest screen shown in a navigator with a camera that answers, for the tests of sessions
// unlocked by a code and sessions paid at the card terminal: the payment controller at a Qibixx
// terminal simulator on a pseudo-terminal, printing through the fake native core, and the
// session's capture played by writing the photos its plan names.
#include "app/devices/boundary_reader.h"
#include "app/guest/guest_booth_screen.h"
#include "app/guest/guest_countdown.h"
#include "app/guest/guest_session_fixture.h"
#include "app/payments/payment_controller.h"
#include "app/payments/screens/guest_code_dialog.h"
#include "app/payments/screens/guest_order_dialog.h"
#include "app/shell/navigator.h"
#include "testing/run_task.h"
#include "testing/termsim/terminal_simulator.h"

#include <QAbstractButton>
#include <QFile>
#include <QTest>
#include <gtest/gtest.h>

namespace mivo::guest::testing {

using namespace std::chrono_literals;
using Commands = std::vector<std::string>;
using Scenario = mivo::testing::TerminalSimulator::Scenario;

inline const QSize kPaymentScreen(1280, 720);

class GuestPaymentTest : public GuestSessionTest {
  protected:
    GuestPaymentTest() { core_.ok(kPrintPhotoOp, printJobReply(true)); }
    ~GuestPaymentTest() override {
        core_.hold(kPrintPhotoOp, false);
        closeScreen();
    }

    // A current event that charges at the card terminal, with the edit; one single-photo layout.
    void terminalEvent(const std::function<void(storage::EventSettingsUpdate&)>& edit = {}) {
        setBoothQrPayment(payments::BoothQrPayment({.enabled = true}));
        createEvent([&](storage::EventSettingsUpdate& update) {
            update.qrPayment =
                payments::EventQrPayment({.mode = payments::EventPaymentMode::paid,
                                          .method = payments::EventPaymentMethod::terminal});
            if (edit) {
                edit(update);
            }
        });
        useLayouts({photoLayout(QStringLiteral("single"), {1})});
    }
    // The controller ready at a terminal that treats vend requests this way.
    mivo::testing::TerminalSimulator& readyTerminal(Scenario scenario = Scenario::approve) {
        openReadyTerminal();
        mivo::testing::TerminalSimulator& terminal = terminals_.back();
        terminal.setScenario(scenario);
        EXPECT_TRUE(payments_->canPay()) << payments_->message();
        return terminal;
    }
    // The vend commands the terminal received (its status polls and the setup left out).
    static Commands vendCommands(const mivo::testing::TerminalSimulator& terminal) {
        Commands commands;
        for (const std::string& command : terminal.received()) {
            if (command.starts_with("D,REQ") || command.starts_with("D,END")) {
                commands.push_back(command);
            }
        }
        return commands;
    }

    // The screen as the home of a navigator, shown, with the camera ready.
    void showReady(bool signedIn = false) {
        goodCamera();
        auto* screen = new GuestBoothScreen(environment(signedIn));
        navigator_ = std::make_unique<shell::Navigator>(screen);
        navigator_->resize(kPaymentScreen);
        navigator_->show();
        shownScreen_ = screen;
        shown_ = &screen->state();
        settle();
        advance(150ms);
        ASSERT_TRUE(shown_->canStart()) << guestFlowLog();
    }
    void closeScreen() {
        shown_ = nullptr;
        shownScreen_ = nullptr;
        navigator_.reset();
        for (int round = 0; round < 3; ++round) {
            timers_->fireAll();
            settle();
        }
    }
    GuestBoothScreen& paymentScreen() { return *shownScreen_; }

    template <typename D>
    D* dialog() const {
        for (QDialog* shown : navigator_->dialogs()) {
            if (auto* found = qobject_cast<D*>(shown)) {
                return found;
            }
        }
        return nullptr;
    }
    static void click(QWidget* root, const char* name) {
        auto* button = root ? root->findChild<QAbstractButton*>(QLatin1String(name)) : nullptr;
        ASSERT_NE(button, nullptr) << name;
        ASSERT_TRUE(button->isEnabled()) << name;
        QTest::mouseClick(button, Qt::LeftButton);
    }
    // Time passes in 50 ms steps (the preview pump, the readiness poll, the terminal's status
    // polls) until the condition holds, at most the limit.
    bool passUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit = 10s) {
        for (std::chrono::milliseconds passed{0}; passed < limit; passed += 50ms) {
            if (condition()) {
                return true;
            }
            QTest::qWait(5);
            advance(50ms);
        }
        return condition();
    }
    // The start button, then the order dialog with this many prints beyond the included one
    // (or the digital-only order), paid.
    void startAndOrder(int extraPrints) {
        state().beginSession();
        ASSERT_TRUE(passUntil([&] { return dialog<payments::GuestOrderDialog>() != nullptr; }))
            << guestFlowLog();
        payments::GuestOrderDialog* order = dialog<payments::GuestOrderDialog>();
        for (int added = 0; added < extraPrints; ++added) {
            click(order, "order-more");
        }
        click(order, "order-pay");
    }
    // The capture of the running session, played: its photos where the plan names them, then
    // the finish as the capture hands over.
    void playCapture() {
        GuestBoothScreenState& s = state();
        ASSERT_TRUE(s.session().capturePlan.has_value());
        s.countdown().stopTimers();
        const storage::LayoutCapturePlan plan = *s.session().capturePlan;
        for (const storage::LayoutPhotoCapturePlan& photo : plan.photos) {
            const QByteArray jpeg = jpegOf(QColor(220, 40, 40));
            QFile file(photo.finalPath);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(jpeg);
            file.close();
            s.sessionData().capturedPhotos.insert_or_assign(
                photo.photoNumber,
                devices::CapturedPhoto(photo.finalPath, jpeg, QStringLiteral("image/jpeg")));
        }
        s.setPhase(GuestBoothPhase::processing, s.status());
        mivo::testing::runTask(s.finishLayoutSession(plan));
        ASSERT_EQ(s.phase(), GuestBoothPhase::result) << guestFlowLog();
    }
    // The print calls' sheet counts.
    std::vector<std::uint32_t> printedSheets() const {
        std::vector<std::uint32_t> sheets;
        const std::vector<std::uint32_t> ops = coreOps();
        for (std::size_t index = 0; index < ops.size(); ++index) {
            if (ops[index] == kPrintPhotoOp) {
                const QByteArray args = core_.args(index);
                devices::BoundaryReader reader(args);
                reader.readText();
                sheets.push_back(reader.readU32());
            }
        }
        return sheets;
    }

    std::unique_ptr<shell::Navigator> navigator_;
    GuestBoothScreen* shownScreen_ = nullptr;
};

} // namespace mivo::guest::testing
