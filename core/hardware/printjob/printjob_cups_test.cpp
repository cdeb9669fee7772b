// The print-job program and the spooler's queue state against a private CUPS scheduler with a
// DS620-named queue whose driver offers a cutter option, and one whose driver offers none.
#include "core/hardware/helper_run.h"
#include "core/hardware/image_codec.h"
#include "core/hardware/print_job.h"
#include "core/hardware/printer_status.h"
#include "core/hardware/settings_files.h"
#include "core/hardware/test_folders.h"
#include "core/hardware/tests/photo_fixtures.h"
#include "platform/cups_spooler.h"
#include "testing/private_cupsd.h"

#include <cups/cups.h>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <thread>

namespace nativecore::hardware {
namespace {

namespace fs = std::filesystem;

// The option and its two choices carry the names that the tests expect from
// defaultPrinterCutOption, so a change to that setting needs the same change here.
const char* const cutterPpd = "*OpenUI *CutterControl/Cutter: PickOne\n"
                              "*DefaultCutterControl: CUT_STANDARD\n"
                              "*CutterControl CUT_STANDARD/Standard: \"\"\n"
                              "*CutterControl CUT_2INCH/2 inch: \"\"\n"
                              "*CloseUI: *CutterControl\n";

// A file that cannot be opened reads as empty text. The wait for the queue's output relies on
// this, since the file may not be there yet.
std::string readFile(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream content;
    content << file.rdbuf();
    return content.str();
}

// Gives each test its own scheduler and its own folder, both kept as members until the test is
// over. runJob starts the real program in a dry run and leaves page.png and options.txt in the
// "dry" folder, where the tests read them back.
class PrintJobCupsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Only DP-DS620 is given the cutter PPD. The other two queues exist so that a known
        // printer without the option can be tested apart from an unknown one.
        auto started = mivo_testing::PrivateCupsd::start({mivo_testing::ds620Queue(),
                                                          {"Plain-DS620", "DNP DS620", false},
                                                          {"Office", "Generic PCL", false}},
                                                         std::map<std::string, std::string>{{"DP-DS620", cutterPpd}});
        if (!started.cupsd) {
            // A skip in SetUp also keeps the test body from running, so no test goes on with a
            // null cupsd_.
            GTEST_SKIP() << "no private cupsd: " << started.whyNot;
        }
        cupsd_ = std::move(started.cupsd);
    }

    struct Run {
        // Stays -1 when the program gave no exit status, which differs from its own codes 0, 1 and
        // 2.
        int exit = -1;
        std::string out;
        std::string err;
    };

    // Runs the program with all required flags and always with --dry-run, so no job is submitted.
    // The cut setting can be replaced to test faulty ones.
    Run runJob(const fs::path& image, const std::string& printer, bool cut, bool dnp,
               const std::string& cutOption = defaultPrinterCutOption) {
        platform::ChildProcessOptions options;
        options.program = MIVO_PRINTJOB_PROGRAM;
        options.arguments = {"--image",
                             image.string(),
                             "--printer",
                             printer,
                             "--document",
                             "Mivobox Print 1",
                             "--cut-paper",
                             cut ? "true" : "false",
                             "--dnp-enhancements",
                             dnp ? "true" : "false",
                             "--cut-option",
                             cutOption,
                             "--dry-run",
                             (folders_.root() / "dry").string()};
        options.environment = inheritedEnvironment();
        const HelperRun run = runHelper(options, std::chrono::milliseconds(120000));
        // An ASSERT would need a function that returns void, so a missing status is recorded here
        // and shows up again as exit code -1.
        EXPECT_TRUE(run.status.has_value());
        return {run.status ? run.status->value : -1, run.out, run.err};
    }

    // Writes to the same path each time, so a second call replaces the earlier picture.
    fs::path image(std::uint32_t width, std::uint32_t height) {
        const fs::path path = folders_.root() / "photo.png";
        testing::writeBytes(path, testing::encodePng(testing::quadrantImage(width, height)));
        return path;
    }

    std::string dryOptions() { return readFile(folders_.root() / "dry" / "options.txt"); }

    std::unique_ptr<mivo_testing::PrivateCupsd> cupsd_;
    testing_support::TestFolders folders_;
};

TEST_F(PrintJobCupsTest, APortraitPictureIsTurnedAQuarterTurnClockwise) {
    struct Case {
        std::uint32_t width;
        std::uint32_t height;
        std::uint32_t pageWidth;
        std::uint32_t pageHeight;
        testing::Rgb topLeft;
        testing::Rgb topRight;
    };
    // A clockwise quarter turn moves the bottom left corner (blue) to the top left and the top
    // left corner (red) to the top right, and 20x40 becomes 40x20. A turn the other way would put
    // green at the top left.
    const Case cases[] = {
        {20, 40, 40, 20, testing::blue, testing::red},  // portrait: turned
        {40, 20, 40, 20, testing::red, testing::green}, // landscape: as it is
        {30, 30, 30, 30, testing::red, testing::green}, // square: as it is
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        const Run run = runJob(image(c.width, c.height), "DP-DS620", true, true);
        // Must stop the test here: the dry folder is shared by all cases, so after a failed run
        // the page of the case before could be read instead.
        ASSERT_EQ(run.exit, 0) << run.err;
        const RasterImage page =
            decodeImage(testing::fileBytes(folders_.root() / "dry" / "page.png"));
        EXPECT_EQ(page.width, c.pageWidth);
        EXPECT_EQ(page.height, c.pageHeight);
        // Both samples lie two pixels in from a corner: on a page 40 wide they are x = 2 and x =
        // 37. That is well inside a quadrant, and the tolerance of 8 allows small colour
        // differences.
        EXPECT_TRUE(testing::near(testing::colourAt(page, 2, 2), c.topLeft, 8));
        EXPECT_TRUE(testing::near(testing::colourAt(page, page.width - 3, 2), c.topRight, 8));
    }
}

TEST_F(PrintJobCupsTest, TheCutIsChosenThroughTheDriverOptionOrSkipped) {
    struct Case {
        std::string printer;
        bool cut;
        bool dnp;
        std::string cutOption;
        std::string out;
        std::string optionLine; // empty: no cutter option is sent
    };
    // Two cases choose a cut. The other four each stop at a different check in chooseCut: no such
    // option, no such choice, a malformed setting, no enhancements. Each skip must still exit with
    // 0, because the print goes ahead with the driver's defaults.
    const Case cases[] = {
        {"DP-DS620", true, true, defaultPrinterCutOption, "cutter=CUT_2INCH\n",
         "CutterControl=CUT_2INCH\n"},
        {"DP-DS620", false, true, defaultPrinterCutOption, "cutter=CUT_STANDARD\n",
         "CutterControl=CUT_STANDARD\n"},
        {"Plain-DS620", true, true, defaultPrinterCutOption,
         "cutter-skip: the printer driver exposes no 2inch-cut feature\n", ""},
        {"DP-DS620", true, true, "CutterControl=CUT_3INCH,CUT_STANDARD",
         "cutter-skip: the printer driver offers no choice 'CUT_3INCH' for 'CutterControl'\n", ""},
        {"DP-DS620", true, true, "nonsense",
         "cutter-skip: the cut setting 'nonsense' is not of the form "
         "option=cut-choice,standard-choice\n",
         ""},
        {"Office", true, false, defaultPrinterCutOption,
         "cutter-skip: selected printer has no validated DNP DS620 enhancements\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.out);
        const Run run = runJob(image(30, 20), c.printer, c.cut, c.dnp, c.cutOption);
        ASSERT_EQ(run.exit, 0) << run.err;
        // Compares the whole output, so a run that printed both a skip and a chosen cut would
        // fail.
        EXPECT_EQ(run.out, c.out);
        const std::string options = dryOptions();
        // These are the first lines of options.txt, written from the request itself and not from
        // the job options.
        EXPECT_NE(options.find("printer=" + c.printer + "\ntitle=Mivobox Print 1\n"),
                  std::string::npos)
            << options;
        EXPECT_NE(options.find("print-scaling=fit\n"), std::string::npos) << options;
        EXPECT_EQ(options.find("CutterControl="),
                  c.optionLine.empty() ? std::string::npos : options.find(c.optionLine));
    }
}

TEST_F(PrintJobCupsTest, AnInvalidPrinterOrImageFailsTheJob) {
    Run run = runJob(image(30, 20), "Nope", true, true);
    EXPECT_EQ(run.exit, 1);
    EXPECT_EQ(run.err, "Printer is not valid: Nope\n");
    // The cut is chosen before the printer is looked up, so the skip line is written even though
    // the job then fails. An unknown queue yields no PPD, hence this reason.
    EXPECT_EQ(run.out, "cutter-skip: the printer driver exposes no 2inch-cut feature\n");

    const fs::path text = folders_.root() / "notes.txt";
    testing::writeText(text, "not a picture");
    // The queue exists, so the failure comes from decoding the file. Only the presence of a
    // message is checked, not its wording.
    run = runJob(text, "DP-DS620", false, false);
    EXPECT_EQ(run.exit, 1);
    EXPECT_FALSE(run.err.empty());
}

TEST_F(PrintJobCupsTest, APrintReachesTheQueuesDevice) {
    // The folders are set before the setup is built, because the setup takes its folders and
    // environment at that moment. The print log is then read from below programdata.
    folders_.set("PROGRAMDATA", (folders_.root() / "programdata").string());
    folders_.set("TMPDIR", folders_.root().string());
    PrintSetup setup{PrinterCatalog(platform::systemPrintSpooler(), folders_.folders()),
                     fs::path(MIVO_PRINTJOB_PROGRAM), inheritedEnvironment()};
    // Starts at zero so that any other value afterwards shows that the submission was noted. The
    // setup keeps only a pointer to it, so it has to live until print_photo returns.
    std::atomic<std::uint64_t> submitted{0};
    setup.lastSubmitted = &submitted;
    const PrintJobStatus status = print_photo(image(20, 40), 1, true, setup);
    ASSERT_TRUE(status.ok) << readFile(folders_.root() / "programdata" / "Mivobox" / "print.log")
                           << cupsd_->errorLog();
    EXPECT_EQ(status.printer_name, "DP-DS620");
    EXPECT_NE(submitted.load(), 0u);
    const std::string log = readFile(folders_.root() / "programdata" / "Mivobox" / "print.log");
    // The cutter line comes from the program's standard output, so finding it in the log shows
    // that the output was carried over.
    EXPECT_NE(log.find("'. cutter=CUT_2INCH\n"), std::string::npos) << log;

    // The job runs on the scheduler's own time, however loaded the machine is.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Success from print_photo means that the job was handed over, not that it was printed. The
    // loop polls every 50 ms until the 8 bytes of a PNG signature have arrived, and gives up after
    // 60 seconds with the scheduler's error log.
    while (readFile(cupsd_->outputFile("DP-DS620")).size() < 8) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << cupsd_->errorLog();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    const std::string printed = readFile(cupsd_->outputFile("DP-DS620"));
    // The signature at the start shows that the picture reached the device as PNG, not converted
    // to another format.
    EXPECT_EQ(printed.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
}

TEST_F(PrintJobCupsTest, TheSpoolerReportsAQueuesStateAndAPausedQueueIsAWindowsError) {
    platform::CupsSpooler spooler;
    auto idle = spooler.queue("DP-DS620");
    ASSERT_TRUE(std::holds_alternative<platform::SpooledQueue>(idle))
        << std::get<std::string>(idle);
    // 3 is the IPP printer-state for an idle printer.
    EXPECT_EQ(std::get<platform::SpooledQueue>(idle).state, 3);
    EXPECT_TRUE(std::get<platform::SpooledQueue>(idle).jobs.empty());
    // The queue's facts and an error text share one variant, so an unknown name is reported as a
    // value and not thrown.
    EXPECT_TRUE(std::holds_alternative<std::string>(spooler.queue("Missing")));

    char uri[HTTP_MAX_URI];
    // The URI only names the queue within the request. The connection is the default one, the same
    // that the following cupsDoRequest uses.
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", 0,
                     "/printers/%s", "Office");
    ipp_t* request = ippNewRequest(IPP_OP_PAUSE_PRINTER);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
    // cupsDoRequest frees the request itself, so only the response is left to delete. Pausing a
    // printer is an administrative operation, which CUPS takes under /admin/.
    ippDelete(cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/admin/"));
    // Without a paused queue the checks below would mean nothing, so the test ends here if the
    // request was refused.
    ASSERT_LE(cupsLastError(), IPP_STATUS_OK_EVENTS_COMPLETE) << cupsLastErrorString();

    // No program file is given and the calls below pass false for the enhancements, so the answers
    // rest on the spooler's facts.
    PrinterStatusSetup setup{PrinterCatalog(spooler, folders_.folders()), std::nullopt, {}};
    PrinterStatusMonitor monitor;
    const PrinterStatus status = monitor.query_printer_status("Office", false, setup);
    EXPECT_EQ(status.code, "printer.windows_error");
    // The compared part is exactly 26 characters long, up to and including the comma. 0x00000001
    // is the Windows status bit for a paused printer, so the CUPS state has been translated to it.
    EXPECT_EQ(status.detail.substr(0, 26), "printer_status=0x00000001,");
    // The other queue is still ready, so the pause affected Office alone, and the monitor did not
    // carry the first answer over to another printer.
    EXPECT_EQ(monitor.query_printer_status("DP-DS620", false, setup).code, "printer.ready");
}

} // namespace
} // namespace nativecore::hardware
