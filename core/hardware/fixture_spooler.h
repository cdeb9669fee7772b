#pragma once

#include "platform/print_spooler.h"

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

  private:
    std::mutex mutex_;
    std::vector<platform::SpooledPrinter> printers_;
    std::optional<std::string> default_;
};

} // namespace nativecore::hardware::testing_support
