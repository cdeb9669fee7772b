/*
 * Builds the list of installed printers by joining the spooler's records with the USB devices
 * found under the sysfs root, and answers questions about single entries. listPrinters marks the
 * system default as selected; listPrintersWithSelection then lets a stored name override that
 * mark. The free functions work on the resulting records, and printerSupportsCut also goes back to
 * the catalog for the cut setting and the PPD.
 */
#include "core/hardware/installed_printers.h"

#include "core/hardware/printjob/cut_choice.h"
#include "core/hardware/settings_files.h"
#include "core/hardware/usb_printer_port.h"
#include "platform/cups_spooler.h"
#include "platform/usb_printers.h"

#include <utility>
#include <variant>

namespace nativecore::hardware {

// The spooler is kept by reference and must outlive the catalog; the folders and the path are the
// catalog's own.
PrinterCatalog::PrinterCatalog(platform::PrintSpooler& spooler, platform::KnownFolders folders,
                               std::filesystem::path sysfsRoot)
    : spooler_(spooler), folders_(std::move(folders)), sysfsRoot_(std::move(sysfsRoot)) {}

std::vector<InstalledPrinter> PrinterCatalog::listPrinters() const {
    const std::optional<std::string> defaultName = spooler_.defaultPrinter();
    // Read once per call, so that all entries of one list are judged against the same set of
    // devices.
    const std::vector<platform::UsbPrinterNode> usbPrinters =
        platform::presentUsbPrinters(sysfsRoot_);
    std::vector<InstalledPrinter> printers;
    for (auto& spooled : spooler_.printers()) {
        if (spooled.name.empty()) {
            continue;
        }
        InstalledPrinter printer;
        // The default name and the port are compared before the moves below empty the spooled
        // record.
        printer.selected = defaultName && *defaultName == spooled.name;
        printer.usb_present = !isUsbPort(spooled.port) || usbPortPresent(spooled.port, usbPrinters);
        printer.name = std::move(spooled.name);
        printer.driver = std::move(spooled.driver);
        printer.port = std::move(spooled.port);
        printers.push_back(std::move(printer));
    }
    return printers;
}

std::vector<InstalledPrinter> PrinterCatalog::listPrintersWithSelection() const {
    std::vector<InstalledPrinter> printers = listPrinters();
    // Each mark is overwritten, not just the matching one, so a stored name that is not installed
    // also clears the default's mark.
    if (const auto stored = readSelectedPrinter(folders_)) {
        for (auto& printer : printers) {
            printer.selected = printer.name == *stored;
        }
    }
    return printers;
}

PrinterCatalog systemPrinterCatalog() {
    return PrinterCatalog(platform::systemPrintSpooler());
}

std::optional<InstalledPrinter> selectedPrinter(const std::vector<InstalledPrinter>& printers) {
    for (const auto& printer : printers) {
        if (printer.selected) {
            return printer;
        }
    }
    return std::nullopt;
}

PrinterSelection printerSelection(const std::vector<InstalledPrinter>& printers,
                                  const PrinterCutCheck& cuts) {
    const auto selected = selectedPrinter(printers);
    if (!selected) {
        return {};
    }
    // An empty cuts function counts as "does not cut"; calling it would throw
    // std::bad_function_call.
    return {selected->name, cuts && cuts(*selected)};
}

bool printerSupportsCut(const InstalledPrinter& printer, const PrinterCatalog& catalog) {
    // Whether a print on it would be cut: the print-job program's own choice for a cut job. Every
    // hardware snapshot asks, so only a DNP DS620 reads the cut setting and asks for the driver.
    if (!isDnpDs620(printer)) {
        return false;
    }
    // The PPD is passed as a callable, so the spooler is asked for it only if chooseCut calls it.
    const auto chosen = printjob::chooseCut(true, readPrinterCutOption(catalog.folders()), true,
                                            [&] { return catalog.spooler().ppd(printer.name); });
    // Any other alternative in the result means that no cut was chosen.
    return std::holds_alternative<printjob::CutChoice>(chosen);
}

std::vector<PrinterDevice> printerDevices(const std::vector<InstalledPrinter>& printers) {
    std::vector<PrinterDevice> devices;
    devices.reserve(printers.size());
    for (const auto& printer : printers) {
        devices.push_back({printer.name, printer.driver, printer.port, printer.selected});
    }
    return devices;
}

bool isUsbPrinterDisconnected(const InstalledPrinter& printer) {
    return isUsbPort(printer.port) && !printer.usb_present;
}

bool isDnpDs620(const InstalledPrinter& printer) {
    std::string text = printer.name + " " + printer.driver;
    // Lower-cased by hand, so the result does not depend on the locale and bytes outside A to Z
    // stay as they are.
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text.find("ds620") != std::string::npos;
}

} // namespace nativecore::hardware
