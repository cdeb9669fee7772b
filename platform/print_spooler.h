#pragma once

#include <optional>
#include <string>
#include <vector>

// The print spooler as the native core sees it: which printers are installed and which one is
// the system's default. On Linux the spooler is CUPS (cups_spooler.h); tests may stand in a
// fixture of their own.
namespace platform {

// One installed printer as the spooler reports it. Texts are UTF-8; a record whose name the
// spooler left out carries an empty name.
struct SpooledPrinter {
    std::string name;
    std::string driver; // the make and model of the printer's driver; may be empty
    std::string port;   // where the printer is attached (a device URI on CUPS); may be empty
};

class PrintSpooler {
  public:
    virtual ~PrintSpooler() = default;

    // The installed printers, in the spooler's order. Empty when the spooler cannot be asked.
    virtual std::vector<SpooledPrinter> printers() = 0;

    // The name of the system's default printer; absent when there is none or the spooler
    // cannot be asked.
    virtual std::optional<std::string> defaultPrinter() = 0;
};

} // namespace platform
