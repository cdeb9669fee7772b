#pragma once

#include <optional>
#include <string>
#include <variant>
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

// One unfinished job of a queue, in the spooler's own terms (IPP job-state: 3 pending, 4 held,
// 5 processing, 6 stopped).
struct SpooledJob {
    int state = 3;
    std::vector<std::string> reasons; // job-state-reasons keywords
};

// A queue's state in the spooler's own terms (IPP printer-state: 3 idle, 4 processing, 5
// stopped), with its unfinished jobs.
struct SpooledQueue {
    int state = 3;
    std::vector<std::string> reasons; // printer-state-reasons keywords, "none" left out
    bool acceptingJobs = true;
    std::vector<SpooledJob> jobs;
};

class PrintSpooler {
  public:
    virtual ~PrintSpooler() = default;

    // The installed printers, in the spooler's order. Empty when the spooler cannot be asked.
    virtual std::vector<SpooledPrinter> printers() = 0;

    // The name of the system's default printer; absent when there is none or the spooler
    // cannot be asked.
    virtual std::optional<std::string> defaultPrinter() = 0;

    // The state of one queue, or the spooler's reason as text when the queue cannot be asked. A
    // job list that cannot be read counts as no jobs.
    virtual std::variant<SpooledQueue, std::string> queue(const std::string& name) = 0;

    // The driver description (PPD) of one queue, as text; absent when the queue has none (a
    // driverless queue) or the spooler cannot be asked.
    virtual std::optional<std::string> ppd(const std::string& name) = 0;
};

} // namespace platform
