// Sessions unlocked by a code, on the shown guest screen against the real session-code store:
// "Zpět" leaves the start as it was, a coded session is never charged at the terminal, and a code
// accepted for a start that then failed before its capture plan is not asked for again.
#include "app/guest/guest_payment_fixture_for_test.h"
#include "app/l10n/app_localizations.h"

#include <QLabel>

namespace mivo::guest {
namespace {

using namespace testing;

class SessionCodeTest : public GuestPaymentTest {
  protected:
    // Codes on for the booth and the current event; gives one of the event's codes.
    QString codesOn() {
        const QString eventId = repository_->events().loadAdminSnapshot().currentEvent->id;
        sessionCodes_.setGlobalEnabled(true);
        sessionCodes_.setEventEnabled(eventId, true);
        return sessionCodes_.generate(eventId).codes.front();
    }
    int usedCodes() const {
        return sessionCodes_.status(repository_->events().loadAdminSnapshot().currentEvent->id)
            .used;
    }
    payments::GuestCodeDialog* startAndAwaitCode() {
        state().beginSession();
        EXPECT_TRUE(passUntil([&] { return dialog<payments::GuestCodeDialog>() != nullptr; }))
            << guestFlowLog();
        return dialog<payments::GuestCodeDialog>();
    }
    void type(payments::GuestCodeDialog* codeDialog, const QString& code) {
        for (const QChar digit : code) {
            const std::string key = "code-digit-" + std::string(1, digit.toLatin1());
            click(codeDialog, key.c_str());
        }
        click(codeDialog, "code-confirm");
    }
    bool atCountdown() { return state().phase() == GuestBoothPhase::countdown; }
};

TEST_F(SessionCodeTest, LeavingTheCodeDialogReturnsToStartWithTheStatusAsItWas) {
    createEvent();
    useLayouts({photoLayout(QStringLiteral("single"), {1})});
    codesOn();
    showReady();
    payments::GuestCodeDialog* codeDialog = startAndAwaitCode();
    ASSERT_NE(codeDialog, nullptr);
    const GuestStatusValue before = state().status();
    click(codeDialog, "code-back");
    ASSERT_TRUE(passUntil([&] { return !state().busy(); }));
    EXPECT_EQ(state().phase(), GuestBoothPhase::start);
    EXPECT_EQ(state().status(), before);
    EXPECT_FALSE(state().session().capturePlan.has_value());
    EXPECT_EQ(callsOf(kAutofocusOp), 0U);
    EXPECT_EQ(usedCodes(), 0);
}

TEST_F(SessionCodeTest, ACodedSessionOfATerminalChargedEventChargesNothing) {
    terminalEvent();
    const QString code = codesOn();
    mivo::testing::TerminalSimulator& terminal = readyTerminal();
    showReady();
    EXPECT_FALSE(state().startPriceMinor().has_value());
    type(startAndAwaitCode(), code);
    ASSERT_TRUE(passUntil([&] { return atCountdown(); })) << guestFlowLog();
    EXPECT_EQ(dialog<payments::GuestOrderDialog>(), nullptr);
    EXPECT_NE(state().charge().mode, ChargeMode::terminal);
    EXPECT_FALSE(state().awaitingDelivery());
    EXPECT_TRUE(vendCommands(terminal).empty());
    EXPECT_EQ(usedCodes(), 1);
}

TEST_F(SessionCodeTest, ACodeAcceptedForAStartThatFailedBeforeItsPlanIsNotAskedForAgain) {
    createEvent();
    useLayouts({photoLayout(QStringLiteral("single"), {1})});
    const QString code = codesOn();
    showReady();
    payments::GuestCodeDialog* codeDialog = startAndAwaitCode();
    ASSERT_NE(codeDialog, nullptr);
    // The camera stops delivering frames while the guest types: the check after the dialog
    // finds no preview.
    frames(std::nullopt);
    type(codeDialog, code);
    ASSERT_TRUE(passUntil([&] { return !state().busy(); }, 20s)) << guestFlowLog();
    EXPECT_EQ(state().phase(), GuestBoothPhase::start);
    EXPECT_FALSE(state().session().capturePlan.has_value());
    EXPECT_EQ(usedCodes(), 1);

    // The camera is back: the next start goes on without the dialog, on the same code.
    frames(testFrame());
    ASSERT_TRUE(passUntil([&] { return state().canStart(); }, 20s)) << guestFlowLog();
    state().beginSession();
    ASSERT_TRUE(passUntil([&] { return atCountdown(); })) << guestFlowLog();
    EXPECT_EQ(dialog<payments::GuestCodeDialog>(), nullptr);
    EXPECT_EQ(usedCodes(), 1);

    // That session made its plan with the code: the start after it asks again.
    state().cancelCountdown();
    ASSERT_TRUE(passUntil([&] { return state().canStart(); })) << guestFlowLog();
    EXPECT_NE(startAndAwaitCode(), nullptr);
    EXPECT_EQ(usedCodes(), 1);
}

} // namespace
} // namespace mivo::guest
