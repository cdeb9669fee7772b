/*
 * Checks the printer list, its selection, USB presence and cut support without a real spooler or
 * real devices. FixtureSpooler supplies the queues, the default printer and the PPDs, TestFolders
 * the place for stored settings, and FakeSysfs a directory tree that stands in for the USB
 * devices. Most tests run a table of cases through a PrinterCatalog built on these and compare the
 * records that come out. The settings are written as plain files before the catalog is asked, so
 * the reading of those files is tested along with the rest.
 */
#include "core/hardware/fixture_spooler.h"
#include "core/hardware/installed_printers.h"
#include "core/hardware/settings_files.h"
#include "core/hardware/test_folders.h"

#include <fstream>
#include <gtest/gtest.h>

namespace nativecore::hardware {
namespace {

using platform::SpooledPrinter;
using testing_support::FixtureSpooler;
using testing_support::TestFolders;
namespace fs = std::filesystem;

// A sysfs tree of USB devices, laid out as the kernel lays it out.
class FakeSysfs {
  public:
    // Creates the devices directory even when no device is added, so an empty tree differs from a
    // missing one.
    explicit FakeSysfs(fs::path root) : root_(std::move(root)) {
        fs::create_directories(devices());
    }
    const fs::path& root() const { return root_; }

    // The tests fill this by position, as in {"1-2", "07", "Canon", "SELPHY CP1500", ""}, so a new
    // field belongs at the end. The defaults describe a started printer.
    struct Device {
        std::string node; // "1-2"
        std::string interfaceClass = "07";
        std::string manufacturer;
        std::string product;
        std::string serial;
        std::string authorized = "1";
    };

    // Writes one device as small text files, each ending in a newline as sysfs attributes do. An
    // empty serial writes no file at all, which is how a device without a serial number looks.
    void add(const Device& d) {
        write(devices() / d.node / "manufacturer", d.manufacturer + "\n");
        write(devices() / d.node / "product", d.product + "\n");
        if (!d.serial.empty()) {
            write(devices() / d.node / "serial", d.serial + "\n");
        }
        write(devices() / d.node / "authorized", d.authorized + "\n");
        // The interface is a directory beside the device, not inside it: device "1-2" gets
        // "1-2:1.0". The class is stored there, so a reader has to bring the two together.
        write(devices() / (d.node + ":1.0") / "bInterfaceClass", d.interfaceClass + "\n");
    }

  private:
    fs::path devices() const { return root_ / "bus" / "usb" / "devices"; }
    static void write(const fs::path& path, const std::string& text) {
        fs::create_directories(path.parent_path());
        std::ofstream(path) << text;
    }
    fs::path root_;
};

std::vector<std::string> names(const std::vector<InstalledPrinter>& printers) {
    std::vector<std::string> result;
    for (const auto& p : printers) {
        result.push_back(p.name);
    }
    return result;
}

// Returns every marked name, not just the first, so a test also notices when more than one printer
// is selected.
std::vector<std::string> selectedNames(const std::vector<InstalledPrinter>& printers) {
    std::vector<std::string> result;
    for (const auto& p : printers) {
        if (p.selected) {
            result.push_back(p.name);
        }
    }
    return result;
}

// The four records cover an ordinary queue, one without a name, the default printer and one with
// nothing but a name. Only the missing name removes a record; an empty driver or port does not.
// None of the ports is a USB port, so usb_present is true throughout.
TEST(ListPrinters, KeepsTheSpoolersOrderAndLeavesOutNamelessRecords) {
    TestFolders env;
    FixtureSpooler spooler({{"Office", "HP LaserJet 4", "socket://10.0.0.9"},
                            {"", "Ghost", "file:///dev/null"},
                            {"DP-DS620", "DNP DS620", "file:///tmp/ds620"},
                            {"Bare", "", ""}},
                           "DP-DS620");
    const auto printers = PrinterCatalog(spooler, env.folders(), env.root()).listPrinters();
    const std::vector<InstalledPrinter> expected = {
        {"Office", "HP LaserJet 4", "socket://10.0.0.9", false, true},
        {"DP-DS620", "DNP DS620", "file:///tmp/ds620", true, true},
        {"Bare", "", "", false, true},
    };
    // InstalledPrinter's defaulted operator== compares all five fields, so a driver or port that
    // was lost on the way fails here too.
    EXPECT_EQ(printers, expected);
}

TEST(ListPrinters, NothingInstalledNothingSelected) {
    TestFolders env;
    FixtureSpooler spooler({}, std::nullopt);
    PrinterCatalog catalog(spooler, env.folders(), env.root());
    EXPECT_TRUE(catalog.listPrinters().empty());
    EXPECT_TRUE(catalog.listPrintersWithSelection().empty());
    EXPECT_EQ(selectedPrinter(catalog.listPrintersWithSelection()), std::nullopt);
}

// Separates a stored name that matches nothing from a file that holds no name. "dp-ds620" and
// "Gone" leave nothing selected although the default Office is installed, while a file of blanks
// counts as nothing stored and falls back to Office. Blanks and line ends around a name are
// dropped: "  DP-DS620\r\n" selects DP-DS620.
TEST(ListPrinters, SelectionComesFromTheStoredNameElseTheDefault) {
    const struct {
        const char* label;
        std::optional<std::string> defaultPrinter;
        std::optional<std::string> storedFile; // absent: no selection file
        std::vector<std::string> selected;
    } cases[] = {
        {"default, nothing stored", "Office", std::nullopt, {"Office"}},
        {"default differs in case", "office", std::nullopt, {}},
        {"default not installed", "Gone", std::nullopt, {}},
        {"no default", std::nullopt, std::nullopt, {}},
        {"stored overrides default", "Office", "DP-DS620", {"DP-DS620"}},
        {"stored with blanks", "Office", "  DP-DS620\r\n", {"DP-DS620"}},
        {"stored differs in case", "Office", "dp-ds620", {}},
        {"stored not installed", "Office", "Gone", {}},
        {"stored blank", "Office", "  \n", {"Office"}},
        {"stored without default", std::nullopt, "Office", {"Office"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Folders and spooler are made anew for each case, so that a selection file from one case
        // cannot decide the next.
        TestFolders env;
        FixtureSpooler spooler({{"Office", "HP", "socket://a"}, {"DP-DS620", "DNP", "file:///x"}},
                               c.defaultPrinter);
        if (c.storedFile) {
            const fs::path path = printerSelectionPath(env.folders());
            fs::create_directories(path.parent_path());
            // Binary mode writes the "\r\n" of the case with blanks exactly as given.
            std::ofstream(path, std::ios::binary) << *c.storedFile;
        }
        EXPECT_EQ(
            selectedNames(
                PrinterCatalog(spooler, env.folders(), env.root()).listPrintersWithSelection()),
            c.selected);
    }
}

// Both entries named B are marked, so the name could not tell which one was returned; the empty
// driver shows that it was the first.
TEST(ListPrinters, TheFirstSelectedEntryIsTheSelectedPrinter) {
    const std::vector<InstalledPrinter> printers = {
        {"A", "", "", false, true}, {"B", "", "", true, true}, {"B", "second", "", true, true}};
    // ASSERT ends the test here if nothing is selected, before the next line dereferences an empty
    // optional.
    ASSERT_TRUE(selectedPrinter(printers));
    EXPECT_EQ(selectedPrinter(printers)->driver, "");
}

// Devices 1-1 and 1-2 are started printers; 1-3 is not authorised and 1-4 is not a printer, so
// their ports count as absent although maker, model and serial fit. The ports show what the match
// forgives: letter case, "%20" for a blank, an extra interface parameter, and DNP for "Dai Nippon
// Printing". A wrong serial or model is not forgiven. "usb:/dev/usb/lp0" and "USB001" are USB
// ports that match no device here, and ports of other kinds, even an empty one, count as present.
TEST(ListPrinters, AUsbPrinterIsPresentOnlyWhileItsStartedDeviceIsPlugged) {
    TestFolders env;
    FakeSysfs sysfs(env.root() / "sys");
    sysfs.add({"1-1", "07", "Dai Nippon Printing", "DS620", "DS6A12345"});
    sysfs.add({"1-2", "07", "Canon", "SELPHY CP1500", ""});
    sysfs.add({"1-3", "07", "Epson", "SureColor", "EP999", "0"}); // deauthorised: not started
    sysfs.add({"1-4", "08", "SanDisk", "Cruzer", "SD1"});         // mass storage, no printer

    const struct {
        const char* port;
        bool present;
    } cases[] = {
        {"usb://DNP/DS620?serial=DS6A12345", true},
        {"USB://DNP/DS620?serial=ds6a12345&interface=1", true},
        {"usb://DNP/DS620?serial=DS6A99999", false},
        {"usb://Canon/SELPHY%20CP1500", true},
        {"usb://canon/selphy%20cp1500?interface=1", true},
        {"usb://Canon/SELPHY%20CP1300", false},
        {"usb://Epson/SureColor?serial=EP999", false},
        {"usb://SanDisk/Cruzer?serial=SD1", false},
        {"usb:/dev/usb/lp0", false},
        {"USB001", false},
        {"file:///tmp/ds620.out", true},
        {"socket://10.0.0.9:9100", true},
        {"ipp://printer.local/ipp/print", true},
        {"", true},
    };
    std::vector<SpooledPrinter> spooled;
    for (const auto& c : cases) {
        // The "P " prefix keeps the name from being empty for the case with an empty port;
        // listPrinters would leave that record out and the counts below would differ.
        spooled.push_back({std::string("P ") + c.port, "", c.port});
    }
    FixtureSpooler spooler(spooled, std::nullopt);
    const auto printers = PrinterCatalog(spooler, env.folders(), sysfs.root()).listPrinters();
    // The loop pairs printers and cases by index, which relies on equal counts and on the
    // spooler's order being kept.
    ASSERT_EQ(printers.size(), std::size(cases));
    for (std::size_t i = 0; i < printers.size(); ++i) {
        SCOPED_TRACE(cases[i].port);
        EXPECT_EQ(printers[i].usb_present, cases[i].present);
        // The exact opposite of usb_present, because a printer on any other kind of port is listed
        // as present and so is never disconnected.
        EXPECT_EQ(isUsbPrinterDisconnected(printers[i]), !cases[i].present);
    }
}

// The sysfs root does not exist here. That must read as "no devices" and not as a failure: both
// printers are still listed, and only the one on a USB port is disconnected.
TEST(ListPrinters, WithoutAnyUsbDeviceListEveryUsbPrinterIsDisconnected) {
    TestFolders env;
    FixtureSpooler spooler({{"DP-DS620", "DNP DS620", "usb://DNP/DS620?serial=1"},
                            {"Office", "HP", "socket://10.0.0.9"}},
                           std::nullopt);
    const auto printers =
        PrinterCatalog(spooler, env.folders(), env.root() / "no-sysfs").listPrinters();
    ASSERT_EQ(names(printers), (std::vector<std::string>{"DP-DS620", "Office"}));
    EXPECT_TRUE(isUsbPrinterDisconnected(printers[0]));
    EXPECT_FALSE(isUsbPrinterDisconnected(printers[1]));
}

// The search is for "ds620" in one piece, so "DS-620" does not count, and either the name or the
// driver is enough.
TEST(IsDnpDs620, LooksForTheModelInTheNameOrTheDriver) {
    const struct {
        const char* name;
        const char* driver;
        bool ds620;
    } cases[] = {
        {"DP-DS620", "", true},
        {"DP-DS620", "Generic PostScript", true},
        {"DS620A", "", true},
        {"Booth printer", "DNP DS620 driver", true},
        {"Booth printer", "dnp ds620", true},
        {"DS-620", "DNP", false},
        {"DS-620", "", false},
        {"DS62", "0", false}, // the blank between name and driver breaks the model
        {"DP-DS820", "DNP DS820", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " / " + c.driver);
        EXPECT_EQ(isDnpDs620({c.name, c.driver, "", false, true}), c.ds620);
    }
}

// The cut support reported is the print path's own choice for a cut job: a DS620 whose PPD
// offers the stored setting's option and cut choice.
TEST(PrinterSupportsCut, IsWhatAPrintOnThePrinterWouldChoose) {
    const std::string cutter = "*OpenUI *CutterControl/Cutter: PickOne\n"
                               "*CutterControl CUT_STANDARD/Standard: \"\"\n"
                               "*CutterControl CUT_2INCH/2 inch: \"\"\n"
                               "*CloseUI: *CutterControl\n";
    const std::string standardOnly = "*OpenUI *CutterControl/Cutter: PickOne\n"
                                     "*CutterControl CUT_STANDARD/Standard: \"\"\n"
                                     "*CloseUI: *CutterControl\n";
    const std::string ownOption = "*OpenUI *Slit/Slit: PickOne\n"
                                  "*Slit On/On: \"\"\n*Slit Off/Off: \"\"\n*CloseUI: *Slit\n";
    const struct {
        const char* name;
        const char* driver;
        // Empty means that the spooler has no PPD for the queue, which is a different case from a
        // PPD that lacks the cut option.
        std::optional<std::string> ppd;
        const char* setting; // the stored cut setting; none: the default
        bool cuts;
    } cases[] = {
        {"DP-DS620", "DNP DS620", cutter, nullptr, true},
        {"DP-DS620", "DNP DS620", std::string("*ColorModel RGB/Colour: \"\"\n"), nullptr, false},
        {"DP-DS620", "DNP DS620", std::nullopt, nullptr, false},
        {"DP-DS620", "DNP DS620", standardOnly, nullptr, false},
        {"Office", "HP LaserJet 4", cutter, nullptr, false},
        {"DP-DS620", "DNP DS620", ownOption, "Slit=On,Off", true},
        {"DP-DS620", "DNP DS620", cutter, "Slit=On,Off", false},
        {"DP-DS620", "DNP DS620", cutter, "not a setting", false},
    };
    // With the default setting the PPD must offer more than CUT_STANDARD: the standardOnly case
    // does not cut. A stored "Slit=On,Off" needs a PPD with that option and those choices, so the
    // CutterControl PPD no longer helps. "not a setting" does not fall back to the default. The
    // Office printer has a suitable PPD and still does not cut, because it is no DS620.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " / " + (c.setting ? c.setting : "default") + " / " +
                     c.ppd.value_or("no PPD"));
        TestFolders env;
        if (c.setting) {
            const fs::path path = printerCutOptionPath(env.folders());
            fs::create_directories(path.parent_path());
            std::ofstream(path) << c.setting;
        }
        // The printer is also the default, so it is the selected one without a stored selection.
        FixtureSpooler spooler({{c.name, c.driver, "usb://DNP/DS620"}}, c.name);
        if (c.ppd) {
            spooler.setPpd(c.name, *c.ppd);
        }
        // Without a sysfs tree this USB printer counts as unplugged, yet the cutting cases still
        // expect true: cut support does not depend on usb_present.
        const PrinterCatalog catalog(spooler, env.folders(), env.root() / "no-sysfs");
        const std::vector<InstalledPrinter> printers = catalog.listPrintersWithSelection();
        ASSERT_EQ(printers.size(), 1U);
        EXPECT_EQ(printerSupportsCut(printers[0], catalog), c.cuts);
        // Asks again through printerSelection, with the same check passed in as a callable, so the
        // selection has to report the same answer as the direct call.
        const PrinterSelection selection = printerSelection(
            printers, [&](const InstalledPrinter& p) { return printerSupportsCut(p, catalog); });
        EXPECT_EQ(selection.selected_printer, c.name);
        EXPECT_EQ(selection.printer_supports_cut, c.cuts);
    }
}

} // namespace
} // namespace nativecore::hardware
