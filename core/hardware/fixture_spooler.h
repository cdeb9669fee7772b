/*
 * Stands in for the print spooler in tests: the setters store printers, queue states and PPD
 * texts, and the overridden queries hand back copies of them. One mutex guards all of it, so a
 * test may change the answers while another thread is asking.
 */
#pragma once

#include "platform/print_spooler.h"

#include <map>
#include <mutex>

// A spooler that answers what the test put in it.
namespace nativecore::hardware::testing_support {

class FixtureSpooler final : public platform::PrintSpooler {
  public:
    FixtureSpooler(std::vector<platform::SpooledPrinter> printers,
                   std::optional<std::string> defaultPrinter)
        : printers_(std::move(printers)), default_(std::move(defaultPrinter)) {}

    std::vector<platform::SpooledPrinter> printers() override {
        std::lock_guard lock(mutex_);
        return printers_;
    }
    std::optional<std::string> defaultPrinter() override {
        std::lock_guard lock(mutex_);
        return default_;
    }

    void setPrinters(std::vector<platform::SpooledPrinter> printers,
                     std::optional<std::string> defaultPrinter) {
        // The list and the default change under one lock, but they are read by separate calls, so
        // a caller may still pair an old list with a new default. Queue states and PPDs are kept,
        // and a printer that returns under the same name gets them back.
        std::lock_guard lock(mutex_);
        printers_ = std::move(printers);
        default_ = std::move(defaultPrinter);
    }

    // A queue without a state set here is idle with no jobs; one set to a text cannot be asked.
    void setQueue(const std::string& name,
                  std::variant<platform::SpooledQueue, std::string> state) {
        std::lock_guard lock(mutex_);
        // The name is not checked against the printer list, and setting it again replaces the
        // earlier state.
        queues_[name] = std::move(state);
    }
    std::variant<platform::SpooledQueue, std::string> queue(const std::string& name) override {
        std::lock_guard lock(mutex_);
        const auto found = queues_.find(name);
        if (found == queues_.end()) {
            return platform::SpooledQueue{};
        }
        return found->second;
    }

    // A queue without a PPD set here has none.
    void setPpd(const std::string& name, std::string ppd) {
        std::lock_guard lock(mutex_);
        ppds_[name] = std::move(ppd);
    }
    std::optional<std::string> ppd(const std::string& name) override {
        std::lock_guard lock(mutex_);
        const auto found = ppds_.find(name);
        // The value is wrapped in an optional explicitly because the two branches of the
        // conditional need a common type.
        return found == ppds_.end() ? std::nullopt : std::optional<std::string>(found->second);
    }

  private:
    // Guards the four members below; the methods that touch them take it for their whole body.
    std::mutex mutex_;
    std::map<std::string, std::string> ppds_;
    std::map<std::string, std::variant<platform::SpooledQueue, std::string>> queues_;
    std::vector<platform::SpooledPrinter> printers_;
    std::optional<std::string> default_;
};

} // namespace nativecore::hardware::testing_support
