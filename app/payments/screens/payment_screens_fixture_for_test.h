#pragma once

#include "app/l10n/localizations.h"
#include "app/payments/payment_controller_fixture_for_test.h"
#include "app/shell/theme.h"
#include "testing/booth_log_capture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QTest>

// The payment screens over the real payment controller, which talks to a card-terminal
// simulator on a pseudo-terminal: the controller's own tests' fixture, with the screens' texts
// in English, their timers apart from the controller's (the panel's 30 s close would otherwise
// fire the controller's 30 s settlement too) and the guest-flow log captured.
namespace mivo::payments::screens_test {

using namespace controller_test;
using Scenario = Simulator::Scenario;

// The payment commands among what the terminal received (the status polls and the setup left
// out).
inline Commands paymentCommands(const Simulator& terminal) {
    Commands commands;
    for (const std::string& command : terminal.received()) {
        if (command.starts_with("D,REQ") || command.starts_with("D,END")) {
            commands.push_back(command);
        }
    }
    return commands;
}

class PaymentScreensTest : public ControllerTest {
  protected:
    void SetUp() override { shell::applyTheme(*qApp); }

    // The controller ready at a Qibixx terminal that treats vend requests this way.
    Simulator& readyTerminal(Scenario scenario) {
        readyOnQibixx();
        Simulator& terminal = simulators_.front();
        terminal.setScenario(scenario);
        return terminal;
    }
    bool waitForCommands(const Simulator& terminal, std::size_t count) {
        return waitFor([&] { return paymentCommands(terminal).size() >= count; });
    }
    // The guest-flow log lines of the payment screens.
    std::vector<std::string> terminalLog() const {
        std::vector<std::string> lines;
        if (!log_.exists("guest-flow.log")) {
            return lines;
        }
        for (const std::string& line : log_.messages("guest-flow.log")) {
            if (line.starts_with("terminal ")) {
                lines.push_back(line);
            }
        }
        return lines;
    }
    template <typename W = QWidget>
    static W* find(const QWidget* root, const char* name) {
        W* found = root->findChild<W*>(QLatin1String(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    static QString textOf(const QWidget* root, const char* name) {
        const QWidget* widget = find(root, name);
        if (const auto* label = qobject_cast<const QLabel*>(widget)) {
            return label->text();
        }
        if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) {
            return button->text();
        }
        return {};
    }

    const l10n::AppLocalizations& strings_ = l10n::lookupAppLocalizations(u"en");
    std::shared_ptr<support::ManualTimerFactory> screenTimers_ =
        std::make_shared<support::ManualTimerFactory>();
    mivo::testing::BoothLogCapture log_;
};

} // namespace mivo::payments::screens_test
