#pragma once

#include "platform/print_spooler.h"

// The print spooler over libcups. Every call opens its own connection to the server that
// CUPS_SERVER (or the client configuration) names at that moment and closes it again, so calls
// may run on any thread at once and a server that comes or goes is seen at the next call.
namespace platform {

class CupsSpooler final : public PrintSpooler {
  public:
    std::vector<SpooledPrinter> printers() override;
    std::optional<std::string> defaultPrinter() override;
    std::variant<SpooledQueue, std::string> queue(const std::string& name) override;
    std::optional<std::string> ppd(const std::string& name) override;
};

// The spooler of this machine, shared by the whole process.
PrintSpooler& systemPrintSpooler();

} // namespace platform
