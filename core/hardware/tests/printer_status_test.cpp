// The printer status from the fixture spooler and fake_print_helper as printprobe.
#include "core/hardware/print_log.h"
#include "core/hardware/printer_status.h"
#include "core/hardware/tests/print_test_support.h"

#include <gtest/gtest.h>

namespace nativecore::hardware {
namespace {

using testing_support::FakePrintHelper;
using testing_support::FixtureSpooler;
using testing_support::spooledPrinter;

// Builds one printprobe answer with deliberately uneven text: a CRLF among plain line feeds, a
// plus sign before the life count and spaces around the serial number. The tests expect 4321 and
// "DS6X1234" from it, so the parsing has to cope with all of these.
std::string probeAnswer(const std::string& status, const std::string& available = "1") {
    return "DNPAVAILABLE=" + available + "\r\nDNPSTATUS=" + status +
           "\nDNPREMAINING=120\nDNPMEDIATYPE=PC\nDNPLIFE=+4321\nDNPSERIAL= DS6X1234 \n";
}

// GoogleTest builds this fixture anew for each test, but within one test the same monitor_ answers
// all the calls. What it remembers between calls, such as the last logged status, is therefore
// part of what the tests check, and the order of calls matters.
class PrinterStatusTest : public ::testing::Test {
  protected:
    PrinterStatusTest()
        : spooler_({spooledPrinter("DP-DS620", "DNP DS620"),
                    spooledPrinter("Office", "Generic PCL", "ipp://office/ipp")},
                   "DP-DS620"),
          probe_(printprobePath(folders_.root() / "bin")) {}

    // Called afresh for each query, so changes to spooler_ and submitted_ made between calls are
    // seen. The helper is looked for in the folder of the program file, which is why "booth" sits
    // in the same "bin" that probe_ was linked into.
    PrinterStatusSetup setup() {
        return {PrinterCatalog(spooler_, folders_.folders(), folders_.root() / "sys"),
                folders_.root() / "bin" / "booth",
                {"PATH=/usr/bin:/bin"},
                std::chrono::milliseconds(10000),
                &submitted_};
    }

    void answer(const std::string& stdoutText, int exit = 0, const std::string& stderrText = "") {
        // The nested braces become JSON objects: one scenario under "default" with its output,
        // exit code and error text.
        probe_.answer(
            {{"default", {{"stdout", stdoutText}, {"exit", exit}, {"stderr", stderrText}}}});
    }

    std::vector<std::string> availabilityLines() const {
        std::vector<std::string> lines;
        for (const auto& message : folders_.printLogMessages()) {
            if (message.starts_with("DNP status helper")) {
                lines.push_back(message);
            }
        }
        return lines;
    }

    // Members are built in the order of declaration, and probe_ takes its path from folders_, so
    // folders_ has to stay ahead of it.
    testing_support::PrintTestFolders folders_;
    FixtureSpooler spooler_;
    FakePrintHelper probe_;
    std::atomic<std::uint64_t> submitted_{0};
    PrinterStatusMonitor monitor_;
};

TEST_F(PrinterStatusTest, TheStatusNumberDecidesTheCodeAndFlags) {
    struct Case {
        std::string status;
        std::string code;
        std::string detail;
        bool online;
        bool ready;
        bool paperOut;
    };
    // Cooling still counts as ready, and the ribbon_out rows raise the paper_out flag too. The
    // printer counts as offline only in the two no_response rows. The last three rows hold no
    // usable number, the final one being too large for 64 bits, and there the status falls back to
    // what the spooler says.
    const Case cases[] = {
        {"65537", "printer.ready", "", true, true, false},
        {"+65537", "printer.ready", "", true, true, false},
        {"65544", "printer.paper_out", "", true, false, true},
        {"65552", "printer.ribbon_out", "", true, false, true},
        {"65560", "printer.ribbon_out", "", true, false, true},
        {"65568", "printer.cooling", "", true, true, false},
        {"131073", "printer.cover_open", "", true, false, false},
        {"131074", "printer.paper_jam", "", true, false, false},
        {"131076", "printer.ribbon_problem", "", true, false, false},
        {"131080", "printer.paper_problem", "", true, false, false},
        {"131104", "printer.waste_bin", "", true, false, false},
        {"131088", "printer.setting_error", "", true, false, false},
        {"262145", "printer.hardware_error", "262145", true, false, false},
        {"0", "printer.hardware_error", "0", true, false, false},
        {"-1", "printer.no_response", "", false, false, false},
        {"2147483648", "printer.no_response", "", false, false, false},
        {"", "printer.ready", "", true, true, false},
        {"abc", "printer.ready", "", true, true, false},
        {"99999999999999999999", "printer.ready", "", true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("DNPSTATUS=" + c.status);
        answer(probeAnswer(c.status));
        const PrinterStatus status = monitor_.printer_status(setup());
        EXPECT_EQ(status.code, c.code);
        EXPECT_EQ(status.detail, c.detail);
        EXPECT_EQ(status.online, c.online);
        EXPECT_EQ(status.ready, c.ready);
        EXPECT_EQ(status.has_error, !c.ready);
        EXPECT_EQ(status.paper_out, c.paperOut);
        EXPECT_EQ(status.printer_name, "DP-DS620");
    }
}

TEST_F(PrinterStatusTest, MediaFieldsComeOnlyFromAPrinterThatAnswered) {
    answer(probeAnswer("65537"));
    PrinterStatus status = monitor_.printer_status(setup());
    EXPECT_EQ(status.media_remaining, 120u);
    EXPECT_EQ(status.media_type, "PC");
    EXPECT_EQ(status.lifetime_prints, 4321u);
    EXPECT_EQ(status.serial_number, "DS6X1234");

    // The text still carries 120 and PC, but an answer of "0" for DNPAVAILABLE makes the media
    // fields be dropped.
    answer(probeAnswer("65537", "0"));
    status = monitor_.printer_status(setup());
    EXPECT_EQ(status.media_remaining, std::nullopt);
    EXPECT_EQ(status.media_type, "");
    EXPECT_EQ(status.lifetime_prints, std::nullopt);
    EXPECT_EQ(status.code, "printer.ready") << "the status number counts without DNPAVAILABLE";

    // Each field is judged by itself: "abc" and "-5" are not unsigned numbers and stay unset,
    // while the media type beside them is kept.
    answer("DNPAVAILABLE=1\nDNPSTATUS=65537\nDNPREMAINING=abc\nDNPMEDIATYPE=PC\nDNPLIFE=-5\n");
    status = monitor_.printer_status(setup());
    EXPECT_EQ(status.media_remaining, std::nullopt);
    EXPECT_EQ(status.lifetime_prints, std::nullopt);
    EXPECT_EQ(status.media_type, "PC");
}

TEST_F(PrinterStatusTest, TheSpoolerAloneDecidesForOtherPrinters) {
    struct Case {
        platform::SpooledQueue queue;
        std::string code;
        std::string detail;
        bool online;
        bool paperOut;
    };
    platform::SpooledQueue paused;
    // The queue numbers follow IPP, where printer state 5 is stopped and job state 4 is held. The
    // expected detail shows them translated into status bits, here printer_status 0x00000001.
    paused.state = 5;
    platform::SpooledQueue offlineOutOfPaper;
    // Two conditions at once: the empty tray decides the code, while the offline reason only
    // clears the online flag.
    offlineOutOfPaper.reasons = {"offline-report", "media-empty-error"};
    platform::SpooledQueue heldJob;
    // The held job sets the job status bit; the pending one, state 3, adds nothing but its place
    // in the count of 2.
    heldJob.jobs = {{4, {}}, {3, {}}};
    platform::SpooledQueue warningsOnly;
    // The suffix matters for paper: "media-empty-error" above means paper out, but
    // "media-empty-report" leaves the printer ready. The offline reason took effect even as a
    // report.
    warningsOnly.reasons = {"media-low-warning", "media-empty-report"};
    const Case cases[] = {
        {platform::SpooledQueue{}, "printer.ready", "", true, false},
        {paused, "printer.windows_error",
         "printer_status=0x00000001, job_status=0x00000000, jobs=0", true, false},
        {offlineOutOfPaper, "printer.paper_out", "", false, true},
        {heldJob, "printer.windows_error",
         "printer_status=0x00000000, job_status=0x00000001, jobs=2", true, false},
        {warningsOnly, "printer.ready", "", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.detail);
        spooler_.setQueue("Office", c.queue);
        // The printer is asked for by name, because printer_status would choose the default,
        // DP-DS620.
        const PrinterStatus status = monitor_.query_printer_status("Office", false, setup());
        EXPECT_EQ(status.code, c.code);
        EXPECT_EQ(status.detail, c.detail);
        EXPECT_EQ(status.online, c.online);
        EXPECT_EQ(status.paper_out, c.paperOut);
    }
    EXPECT_TRUE(probe_.runs().empty()) << "printprobe is for the DS620 only";
}

TEST_F(PrinterStatusTest, ASpoolerThatCannotDescribeThePrinterGivesTheUnavailableForm) {
    // A string in place of a queue makes the fixture fail the query with that text, which has to
    // reappear at the end of the detail.
    spooler_.setQueue("DP-DS620", std::string("no such queue"));
    const PrinterStatus status = monitor_.printer_status(setup());
    EXPECT_EQ(status.code, "printer.status_unavailable");
    EXPECT_EQ(status.detail, "Windows could not open printer 'DP-DS620': no such queue");
    EXPECT_TRUE(status.has_error);
    EXPECT_FALSE(status.online || status.ready || status.paper_out);
    EXPECT_TRUE(probe_.runs().empty());
    // One call writes two entries, first the cause and then the resulting status, so their order
    // is fixed.
    const auto log = folders_.printLogMessages();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0], "Printer status unavailable for 'DP-DS620': Windows could not open printer "
                      "'DP-DS620': no such queue");
    EXPECT_EQ(log[1], "Printer status for 'DP-DS620': printer.status_unavailable remaining=None "
                      "media=\"\"");
}

TEST_F(PrinterStatusTest, PrintprobeWaitsForAnEmptyQueueAndAQuietTimeAfterAPrint) {
    // The helper is set to report paper out, so each "printer.ready" below proves that its answer
    // was not used.
    answer(probeAnswer("65544"));
    platform::SpooledQueue busy;
    busy.jobs = {{5, {}}};
    spooler_.setQueue("DP-DS620", busy);
    EXPECT_EQ(monitor_.printer_status(setup()).code, "printer.ready");
    EXPECT_TRUE(probe_.runs().empty());
    // Holding printprobe back is not a failure, so nothing about its availability may be logged.
    EXPECT_TRUE(availabilityLines().empty());

    spooler_.setQueue("DP-DS620", platform::SpooledQueue{});
    // The queue is empty now, but the last print was 5 seconds ago and still falls in the quiet
    // time. The 25 seconds used below are past it, so the limit lies between the two.
    submitted_ = epochMillis() - 5000;
    EXPECT_EQ(monitor_.printer_status(setup()).code, "printer.ready");
    EXPECT_TRUE(probe_.runs().empty());

    submitted_ = epochMillis() - 25000;
    EXPECT_EQ(monitor_.printer_status(setup()).code, "printer.paper_out");
    EXPECT_EQ(probe_.runs().size(), 1u);
    EXPECT_TRUE(probe_.runs()[0].empty()) << "printprobe takes no arguments";
}

TEST_F(PrinterStatusTest, PrintprobeFailuresAreLoggedOncePerChange) {
    // No helper is linked in this folder, so the lookup fails before anything can be started.
    const std::filesystem::path missingFolder = folders_.root() / "elsewhere";
    PrinterStatusSetup missing = setup();
    missing.programFile = missingFolder / "booth";
    const std::string notFound = "DNP status helper unavailable: helper not found at " +
                                 printprobePath(missingFolder).string();
    EXPECT_EQ(monitor_.printer_status(missing).code, "printer.ready");
    // The same failure a second time adds no line.
    monitor_.printer_status(missing);
    EXPECT_EQ(availabilityLines(), std::vector<std::string>{notFound});

    // The error text is trimmed before it is logged, so " boom \n" ends the line as "boom".
    answer("", 3, " boom \n");
    monitor_.printer_status(setup());
    // The exit code is still 3, but without the error text the reason reads differently, and that
    // counts as a change. The identical failure after it is silent.
    answer("", 3, "");
    monitor_.printer_status(setup());
    answer("", 3, "");
    monitor_.printer_status(setup());
    // The first success after a failure logs the recovery, and the second logs nothing. Seven
    // calls in all therefore leave four lines.
    answer(probeAnswer("65537"));
    monitor_.printer_status(setup());
    monitor_.printer_status(setup());
    EXPECT_EQ(availabilityLines(),
              (std::vector<std::string>{notFound,
                                        "DNP status helper unavailable: helper exited "
                                        "with 3: boom",
                                        "DNP status helper unavailable: helper exited with 3",
                                        "DNP status helper is available again."}));
}

TEST_F(PrinterStatusTest, AHungPrintprobeIsKilledAndReported) {
    // The scenario also carries a paper_out status, so the expected "printer.ready" shows that
    // output from a run that had to be ended is not used.
    probe_.answer({{"default", {{"hang", true}, {"stdout", "DNPSTATUS=65544\n"}}}});
    PrinterStatusSetup hanging = setup();
    // Replaces the 10 seconds from setup() to keep the test short; the same figure appears in the
    // expected message.
    hanging.probeTimeLimit = std::chrono::milliseconds(500);
    const PrinterStatus status = monitor_.printer_status(hanging);
    EXPECT_EQ(status.code, "printer.ready") << "the spooler alone decides";
    EXPECT_EQ(availabilityLines(),
              std::vector<std::string>{
                  "DNP status helper unavailable: helper did not end within 500 ms and was ended"});
}

TEST_F(PrinterStatusTest, AStatusIsLoggedWhenPrinterOrCodeChanges) {
    answer(probeAnswer("65537"));
    monitor_.printer_status(setup());
    // The remaining count drops from 120 to 119 while printer and code stay the same, so this call
    // must not add a line.
    answer("DNPAVAILABLE=1\nDNPSTATUS=65537\nDNPREMAINING=119\nDNPMEDIATYPE=PC\n");
    monitor_.printer_status(setup());
    // The media type ends in a backslash and a tab. The tab is trimmed away, while the quotes and
    // the backslash are escaped in the log; the missing DNPREMAINING is written as None.
    answer("DNPAVAILABLE=1\nDNPSTATUS=65544\nDNPMEDIATYPE=say \"hi\"\\\t\n");
    monitor_.printer_status(setup());
    std::vector<std::string> lines;
    for (const auto& message : folders_.printLogMessages()) {
        if (message.starts_with("Printer status for")) {
            lines.push_back(message);
        }
    }
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "Printer status for 'DP-DS620': printer.ready remaining=Some(120) "
                         "media=\"PC\"",
                         "Printer status for 'DP-DS620': printer.paper_out remaining=None "
                         "media=\"say \\\"hi\\\"\\\\\"",
                     }));
}

TEST_F(PrinterStatusTest, NoUsablePrinterGivesTheUnavailableForm) {
    // A USB port with a serial number makes the catalog look for the device, and the test puts no
    // such device under the "sys" folder given in setup(). The printer's name is still reported.
    spooler_.setPrinters({spooledPrinter("DP-DS620", "DNP DS620", "usb://DNP/DS620?serial=1")},
                         "DP-DS620");
    PrinterStatus status = monitor_.printer_status(setup());
    EXPECT_EQ(status.code, "printer.usb_disconnected");
    EXPECT_EQ(status.printer_name, "DP-DS620");
    EXPECT_TRUE(status.has_error);

    // With no printers and no default there is no name to report, so it comes back empty.
    spooler_.setPrinters({}, std::nullopt);
    status = monitor_.printer_status(setup());
    EXPECT_EQ(status.code, "printer.none_selected");
    EXPECT_EQ(status.printer_name, "");
    EXPECT_TRUE(probe_.runs().empty());
}

TEST(PrintprobeTextTest, LineValuesAndNumbers) {
    // Spaces before the key and around the value are dropped, and the first matching line wins, so
    // the later 7 is ignored.
    EXPECT_EQ(line_value("A=1\r\n  DNPSTATUS= 42 \r\nDNPSTATUS=7\n", "DNPSTATUS="), "42");
    EXPECT_EQ(line_value("X=1", "DNPSTATUS="), "");
    // The lowest value needs care: its magnitude is one more than INT64_MAX, so it cannot be read
    // as a positive number and then negated.
    EXPECT_EQ(parseSignedStatus("-9223372036854775808"), INT64_MIN);
    // One leading sign is accepted, not two.
    EXPECT_EQ(parseSignedStatus("+-1"), std::nullopt);
    EXPECT_EQ(parseSignedStatus("9223372036854775808"), std::nullopt);
    EXPECT_EQ(parseUnsigned32("4294967295"), 4294967295u);
    EXPECT_EQ(parseUnsigned32("4294967296"), std::nullopt);
    // An unsigned number may carry a plus sign, as the 64-bit case below shows, but a minus is
    // refused even before zero.
    EXPECT_EQ(parseUnsigned32("-0"), std::nullopt);
    EXPECT_EQ(parseUnsigned64("+18446744073709551615"), UINT64_MAX);
    // The whole text has to be one number; a valid start such as "1" is not enough.
    EXPECT_EQ(parseUnsigned64("1 2"), std::nullopt);
}

} // namespace
} // namespace nativecore::hardware
