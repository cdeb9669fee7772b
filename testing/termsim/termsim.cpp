// A card terminal for trying the booth by hand: opens a pseudo-terminal pair, prints the tty that
// the booth should open, and plays the terminal until its standard input closes.
//
//   termsim [--dialect qibixx|wafer] [--scenario approve|decline|wait|cancel|timeout|
//            unsolicited|garbage|hangup]
//
// Every command the booth sends is printed on its own line when the program ends.
#include "testing/termsim/terminal_simulator.h"

#include <iostream>
#include <map>
#include <string>

int main(int argc, char** argv) {
    using Simulator = mivo::testing::TerminalSimulator;
    const std::map<std::string, Simulator::Scenario> scenarios{
        {"approve", Simulator::Scenario::approve},
        {"decline", Simulator::Scenario::decline},
        {"wait", Simulator::Scenario::waitForCard},
        {"cancel", Simulator::Scenario::cancel},
        {"timeout", Simulator::Scenario::timeOut},
        {"unsolicited", Simulator::Scenario::unsolicitedPayment},
        {"garbage", Simulator::Scenario::garbage},
        {"hangup", Simulator::Scenario::hangUp},
    };
    Simulator::Options options;
    for (int index = 1; index + 1 < argc; index += 2) {
        const std::string flag = argv[index];
        const std::string value = argv[index + 1];
        if (flag == "--dialect" && (value == "qibixx" || value == "wafer")) {
            options.dialect =
                value == "qibixx" ? Simulator::Dialect::qibixx : Simulator::Dialect::wafer;
        } else if (flag == "--scenario" && scenarios.count(value) == 1) {
            options.scenario = scenarios.at(value);
        } else {
            std::cerr << "termsim: unknown option " << flag << " " << value << "\n";
            return 2;
        }
    }
    Simulator simulator(options);
    std::cout << simulator.ttyPath() << std::endl;
    std::string ignored;
    while (std::getline(std::cin, ignored)) {
    }
    for (const std::string& command : simulator.received()) {
        std::cout << command << "\n";
    }
    return 0;
}
