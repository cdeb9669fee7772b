// Printer discovery and selection against a real CUPS scheduler of the test's own.
#include "core/hardware/installed_printers.h"
#include "core/hardware/setting_operations.h"
#include "core/hardware/settings_files.h"
#include "core/hardware/test_folders.h"
#include "platform/cups_spooler.h"
#include "testing/private_cupsd.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <sstream>
#include <thread>

namespace nativecore::hardware {
namespace {

using testing_support::TestFolders;
namespace fs = std::filesystem;

// A file that cannot be opened gives an empty string, so a missing selection file shows up as a
// failed comparison.
std::string readBytes(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream content;
    content << file.rdbuf();
    return content.str();
}

// A DNP DS620 driver's cutter option, as its PPD declares it.
const std::string cutterPpd = mivo_testing::ds620CutterPpdLines();

// "(no error)" makes an action that fails to throw visible in the comparison. Exceptions other
// than SettingError pass through and fail the test.
std::string errorText(const std::function<void()>& action) {
    try {
        action();
    } catch (const SettingError& error) {
        return error.what();
    }
    return "(no error)";
}

// Gives each test its own scheduler with two queues and a catalog whose settings lie in a test
// folder. Only DP-DS620 is given the cutter option in its PPD.
class CupsPrinters : public ::testing::Test {
  protected:
    void SetUp() override {
        auto started = mivo_testing::PrivateCupsd::start(
            {{"Office-Laser", "HP LaserJet 4", false}, mivo_testing::ds620Queue()},
            std::map<std::string, std::string>{{"DP-DS620", cutterPpd}});
        if (!started.cupsd) {
            // The skip leaves SetUp and the test body does not run, so the bodies may use cupsd
            // without a null check.
            GTEST_SKIP() << "no private cupsd: " << started.whyNot;
        }
        cupsd = std::move(started.cupsd);
    }

    // The order of the members matters: catalog is built from env and spooler, so both must be
    // declared before it. All are constructed before SetUp starts the scheduler, so the catalog
    // has to look for the server when it is asked, not when it is built.
    TestFolders env;
    std::unique_ptr<mivo_testing::PrivateCupsd> cupsd;
    platform::CupsSpooler spooler;
    PrinterCatalog catalog{spooler, env.folders(), env.root() / "no-sysfs"};
};

TEST_F(CupsPrinters, ListsTheQueuesWithDriverPortAndTheDefault) {
    const std::vector<InstalledPrinter> expected = {
        {"DP-DS620", "DNP DS620", cupsd->deviceUri("DP-DS620"), true, true},
        {"Office-Laser", "HP LaserJet 4", cupsd->deviceUri("Office-Laser"), false, true},
    };
    auto printers = catalog.listPrinters();
    // Sorted so that the test does not depend on the order in which the server lists its queues.
    // "DP-DS620" comes before "Office-Laser", and devices[0] below relies on that.
    std::sort(printers.begin(), printers.end(),
              [](const auto& a, const auto& b) { return a.name < b.name; });
    EXPECT_EQ(printers, expected) << cupsd->errorLog();
    EXPECT_EQ(spooler.defaultPrinter(), "DP-DS620");

    const std::vector<PrinterDevice> devices = printerDevices(printers);
    // An assertion that ends the test, because devices[0] must not be read from an empty list.
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[0],
              (PrinterDevice{"DP-DS620", "DNP DS620", cupsd->deviceUri("DP-DS620"), true}));
}

TEST_F(CupsPrinters, TheDs620QueueIsSelectedStoredAndCanCut) {
    // Nothing stored: the server's default is the selected printer.
    EXPECT_EQ(printerSelection(catalog.listPrintersWithSelection(), {}).selected_printer,
              "DP-DS620");

    // The blanks around the name are dropped before matching and storing, as the answer and the
    // file both show.
    EXPECT_EQ(select_printer(" Office-Laser ", catalog), "Office-Laser");
    EXPECT_EQ(readBytes(printerSelectionPath(env.folders())), "Office-Laser");
    const PrinterCutCheck cuts = [&](const InstalledPrinter& printer) {
        return printerSupportsCut(printer, catalog);
    };
    // Office-Laser is not the server's default, so finding it selected proves that the stored name
    // goes before the default.
    const PrinterSelection office = printerSelection(catalog.listPrintersWithSelection(), cuts);
    EXPECT_EQ(office.selected_printer, "Office-Laser");
    EXPECT_FALSE(office.printer_supports_cut);

    EXPECT_EQ(select_printer("DP-DS620", catalog), "DP-DS620");
    EXPECT_EQ(readBytes(printerSelectionPath(env.folders())), "DP-DS620");
    const PrinterSelection ds620 = printerSelection(catalog.listPrintersWithSelection(), cuts);
    EXPECT_EQ(ds620.selected_printer, "DP-DS620");
    EXPECT_TRUE(ds620.printer_supports_cut);

    // Names are matched with their case. The refusal must also leave the earlier choice in the
    // file, which the next check confirms.
    EXPECT_EQ(errorText([&] { select_printer("dp-ds620", catalog); }),
              "Printer 'dp-ds620' is not installed.");
    EXPECT_EQ(readBytes(printerSelectionPath(env.folders())), "DP-DS620");
}

// The cut is read from each queue's own driver: two DS620 queues, one whose PPD offers the cutter
// and one whose PPD does not, and an office printer whose PPD has the option but no DS620.
TEST(CupsPrinterCut, OnlyADs620WhoseDriverOffersTheCutCuts) {
    // Starts its own scheduler because the fixture has only two queues. DS620-Plain has no entry
    // in the PPD map, which makes it the DS620 without a cutter option.
    auto started = mivo_testing::PrivateCupsd::start(
        {mivo_testing::ds620Queue(),
         {"DS620-Plain", "DNP DS620", false},
         {"Office-Laser", "HP LaserJet 4", false}},
        std::map<std::string, std::string>{{"DP-DS620", cutterPpd}, {"Office-Laser", cutterPpd}});
    if (!started.cupsd) {
        GTEST_SKIP() << "no private cupsd: " << started.whyNot;
    }
    TestFolders env;
    platform::CupsSpooler spooler;
    const PrinterCatalog catalog{spooler, env.folders(), env.root() / "no-sysfs"};
    // Keyed by name, so the listing order does not matter and a missing or additional queue fails
    // the comparison.
    std::map<std::string, bool> cuts;
    for (const InstalledPrinter& printer : catalog.listPrinters()) {
        cuts[printer.name] = printerSupportsCut(printer, catalog);
    }
    EXPECT_EQ(cuts, (std::map<std::string, bool>{
                        {"DP-DS620", true}, {"DS620-Plain", false}, {"Office-Laser", false}}))
        << started.cupsd->errorLog();
    // DS620-Plain does have a PPD, so its false above comes from the absent cutter option and not
    // from an absent driver file. An unknown queue, in contrast, gives no text at all.
    EXPECT_NE(spooler.ppd("DS620-Plain").value_or("").find("*PPD-Adobe"), std::string::npos);
    EXPECT_EQ(spooler.ppd("No-Such-Queue"), std::nullopt);
}

TEST_F(CupsPrinters, EveryThreadAsksTheServerThatIsCurrentNow) {
    // Worker threads learn the server from CUPS_SERVER at their first call, as this one does.
    std::vector<InstalledPrinter> seen;
    // The join comes before seen is read, so the two threads never use it at the same time.
    std::thread worker([&] { seen = catalog.listPrinters(); });
    worker.join();
    EXPECT_EQ(seen.size(), 2u);

    // A server that is gone: an empty list and no default, no failure.
    const std::string gone = (env.root() / "gone.sock").string();
    // Changes the variable for the whole process, which is why it happens while no worker is
    // running.
    setenv("CUPS_SERVER", gone.c_str(), 1);
    std::thread after([&] { seen = catalog.listPrinters(); });
    after.join();
    EXPECT_TRUE(seen.empty());
    EXPECT_TRUE(catalog.listPrinters().empty());
    EXPECT_EQ(spooler.defaultPrinter(), std::nullopt);
    EXPECT_EQ(errorText([&] { select_printer("DP-DS620", catalog); }),
              "Printer 'DP-DS620' is not installed.");
    // Points back to the fixture's scheduler, which kept running. The listing that follows shows
    // that the empty answers were not remembered.
    setenv("CUPS_SERVER", cupsd->socketPath().c_str(), 1);
    EXPECT_EQ(catalog.listPrinters().size(), 2u);
}

} // namespace
} // namespace nativecore::hardware
