#pragma once

#include "core/hardware/boundary_records.h"
#include "platform/known_folders.h"
#include "platform/print_spooler.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// The installed printers as printing, printer status and the hardware snapshot see them. Nothing
// is cached: every call asks the spooler and reads the USB devices again, so a printer that is
// plugged in or out is seen at the next call. No call fails; whatever the system refuses only
// shrinks what is known.
namespace nativecore::hardware {

struct InstalledPrinter {
    std::string name; // never empty
    std::string driver;
    std::string port;
    bool selected = false;
    bool usb_present = true; // false only for a printer on a USB port whose device is absent

    friend bool operator==(const InstalledPrinter&, const InstalledPrinter&) = default;
};

class PrinterCatalog {
  public:
    explicit PrinterCatalog(platform::PrintSpooler& spooler,
                            platform::KnownFolders folders = platform::KnownFolders(),
                            std::filesystem::path sysfsRoot = "/sys");

    // The printers in the spooler's order, selected being the system's default printer (the
    // names compared byte for byte). Records without a name are left out.
    std::vector<InstalledPrinter> listPrinters() const;

    // The same list, selected taken from the stored printer when one is stored (byte for byte;
    // a stored name that matches no printer leaves none selected), else from the default.
    std::vector<InstalledPrinter> listPrintersWithSelection() const;

    const platform::KnownFolders& folders() const { return folders_; }
    platform::PrintSpooler& spooler() const { return spooler_; }

  private:
    platform::PrintSpooler& spooler_;
    platform::KnownFolders folders_;
    std::filesystem::path sysfsRoot_;
};

// The catalog of this machine's spooler and USB devices.
PrinterCatalog systemPrinterCatalog();

// The selected printer: the first entry whose selected is true; there may be none.
std::optional<InstalledPrinter> selectedPrinter(const std::vector<InstalledPrinter>& printers);

// What the hardware snapshot reports of the selection: its name (empty when none) and whether
// cuts says the selected printer cuts.
struct PrinterSelection {
    std::string selected_printer;
    bool printer_supports_cut = false;
};
using PrinterCutCheck = std::function<bool(const InstalledPrinter&)>;
PrinterSelection printerSelection(const std::vector<InstalledPrinter>& printers,
                                  const PrinterCutCheck& cuts);

// The printer cuts as a print on it is cut: a DNP DS620 whose driver (the queue's PPD, asked of
// the catalog's spooler) offers the cut of the stored cut setting. False where a print would log
// that it leaves the cut to the driver.
bool printerSupportsCut(const InstalledPrinter& printer, const PrinterCatalog& catalog);

// The entries as the hardware snapshot sends them; USB presence stays inside the core.
std::vector<PrinterDevice> printerDevices(const std::vector<InstalledPrinter>& printers);

// On a USB port, and its USB device is absent.
bool isUsbPrinterDisconnected(const InstalledPrinter& printer);

// The name, a blank and the driver, with ASCII letters lower-cased, contain "ds620".
bool isDnpDs620(const InstalledPrinter& printer);

} // namespace nativecore::hardware
