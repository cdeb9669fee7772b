// Printing with fake_print_helper as the print-job program, over real pipes.
#include "core/hardware/hardware_state.h"
#include "core/hardware/print_job.h"
#include "core/hardware/tests/photo_fixtures.h"
#include "core/hardware/tests/print_test_support.h"

#include <gtest/gtest.h>
#include <regex>

namespace nativecore::hardware {
namespace {

using testing_support::FakePrintHelper;
using testing_support::FixtureSpooler;
using testing_support::spooledPrinter;
using Json = nlohmann::json;

// Joins a spooler fixture with two printers, a fake job program and private folders into a
// PrintSetup, so that print_photo can run from the photo to the log without a real printer. Tests
// script the program through job_.answer and then compare the arguments it recorded, the print log
// and the temporary files. The first printer is the default and is used unless select names
// another.
class PrintJobTest : public ::testing::Test {
  protected:
    PrintJobTest()
        : spooler_({spooledPrinter("DP-DS620", "DNP DS620"),
                    spooledPrinter("Office", "Generic PCL", "ipp://office/ipp")},
                   "DP-DS620"),
          job_(folders_.root() / "bin" / printJobProgramName) {}

    // Builds a new setup at each call, so a test can change the program path or time limit of one
    // without touching the next. The setup points at submitted_ and must not outlive the fixture.
    PrintSetup setup() {
        PrintSetup setup{PrinterCatalog(spooler_, folders_.folders(), folders_.root() / "sys"),
                         job_.path(),
                         {"PATH=/usr/bin:/bin"}};
        setup.lastSubmitted = &submitted_;
        return setup;
    }

    // Writes a small PNG under the same name each time, so a later call replaces the earlier
    // picture. Being a real image, it is sharpened into a temporary copy before printing.
    std::filesystem::path photo(std::uint32_t width = 12, std::uint32_t height = 8) {
        return folders_.write("photo.png",
                              testing::encodePng(testing::quadrantImage(width, height)));
    }

    // Stores the name in the settings file that the tests expect to win over the default printer
    // of the spooler. The folder may already exist, which create_directories accepts.
    void select(const std::string& name) {
        std::filesystem::create_directories(folders_.root() / "local" / "Mivobox");
        testing::writeText(folders_.root() / "local" / "Mivobox" / "selected-printer.txt", name);
    }

    // Must stay the first member: job_ takes its path from folders_.root() when it is constructed,
    // and members are built in the order of declaration and destroyed in reverse.
    testing_support::PrintTestFolders folders_;
    FixtureSpooler spooler_;
    FakePrintHelper job_;
    // Receives a value other than 0 once a job has been submitted. Tests set it back or start from
    // 0 to tell a submitted job from a failed one.
    std::atomic<std::uint64_t> submitted_{0};
};

TEST_F(PrintJobTest, EveryCopyIsAJobOfItsOwnOnASharpenedCopyThatIsRemovedAfterwards) {
    struct Case {
        std::uint32_t copies;
        std::size_t jobs;
    };
    // Zero copies still print one, so the expected number of jobs is the larger of 1 and the
    // number asked for.
    for (const Case c : {Case{0, 1}, Case{1, 1}, Case{3, 3}}) {
        SCOPED_TRACE(c.copies);
        // The fake program records its runs in a file beside itself. Without removing it, the
        // second pass would count the job of the first as well.
        std::filesystem::remove(job_.path().string() + ".runs");
        const PrintJobStatus status = print_photo(photo(), c.copies, true, setup());
        EXPECT_TRUE(status.ok);
        EXPECT_EQ(status.printer_name, "DP-DS620");
        EXPECT_EQ(status.code, "printer.submitted");
        EXPECT_EQ(status.detail, "DP-DS620");
        const auto runs = job_.runs();
        ASSERT_EQ(runs.size(), c.jobs);
        // The first run gives the path, and the others must name the same file: sharpening happens
        // once for all copies. The name has to match the pattern of three numbers, and the file
        // must lie in the temporary folder.
        const std::string printed = FakePrintHelper::argument(runs[0], "--image");
        EXPECT_EQ(std::filesystem::path(printed).parent_path(), folders_.temp());
        EXPECT_TRUE(std::regex_match(std::filesystem::path(printed).filename().string(),
                                     std::regex(R"(mivobox-print-[0-9]+-[0-9]+-[0-9]+\.png)")))
            << printed;
        for (const auto& run : runs) {
            EXPECT_EQ(FakePrintHelper::argument(run, "--image"), printed) << "one copy for all";
        }
        // The copy may go only after the last job has ended, because each job is given its path.
        // An empty folder here shows that it does go.
        EXPECT_TRUE(folders_.tempFiles().empty());
    }
}

TEST_F(PrintJobTest, TheFirstFailingJobEndsThePrintAndTheTemporaryCopyIsStillRemoved) {
    // The answers are used in order: the first run succeeds, the second exits with 3, and a third
    // would fall back to the default and succeed. So a third run, if it were started, would be
    // seen in the count and not hidden by another failure.
    job_.answer({{"runs", Json::array({Json::object(),
                                       {{"exit", 3}, {"stderr", "  Printer is not valid: x \n"}}})},
                 {"default", Json::object()}});
    const PrintJobStatus status = print_photo(photo(), 3, false, setup());
    EXPECT_FALSE(status.ok);
    EXPECT_EQ(status.code, "printer.command_failed");
    // The error text of the program goes to the log and not into the status, whose detail stays
    // empty. In the log it is stripped of the surrounding spaces and the line break.
    EXPECT_EQ(status.detail, "");
    EXPECT_EQ(status.printer_name, "DP-DS620");
    EXPECT_EQ(job_.runs().size(), 2u) << "the third copy is not started";
    EXPECT_TRUE(folders_.tempFiles().empty());
    const auto log = folders_.printLogMessages();
    ASSERT_EQ(log.size(), 4u);
    EXPECT_TRUE(log[1].starts_with("Print submitted for printer 'DP-DS620'"));
    EXPECT_EQ(log[3], "Print command failed for printer 'DP-DS620': Printer is not valid: x");
    // A later failure does not take back the mark left by the first copy.
    EXPECT_EQ(submitted_.load() != 0, true) << "the first copy was submitted";
}

TEST_F(PrintJobTest, ThePrintLogReadsAsTheJobProgramAnswered) {
    struct Case {
        bool cut;
        std::string printer;
        std::string output;
        std::string cutArgument;
        std::string dnpArgument;
    };
    // The cut argument repeats what the caller asked for, even for a printer that cannot do it,
    // and the job program answers with a skip. The enhancements argument depends on the selected
    // printer instead: true for the default one and false for Office.
    const Case cases[] = {
        {true, "DP-DS620", "cutter=CUT_2INCH\n", "true", "true"},
        {false, "DP-DS620", "cutter=CUT_STANDARD\n", "false", "true"},
        {true, "DP-DS620", "cutter-skip: the printer driver exposes no 2inch-cut feature\n", "true",
         "true"},
        {true, "Office", "cutter-skip: selected printer has no validated DNP DS620 enhancements\n",
         "true", "false"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        // Log, recorded runs and the submitted mark outlive a pass, so each is cleared. The exact
        // line counts and the last check would otherwise be met by an earlier case.
        std::filesystem::remove(folders_.printLog());
        std::filesystem::remove(job_.path().string() + ".runs");
        select(c.printer);
        job_.answer({{"default", {{"stdout", c.output}}}});
        submitted_ = 0;
        const auto image = photo();
        ASSERT_TRUE(print_photo(image, 1, c.cut, setup()).ok);
        const auto runs = job_.runs();
        ASSERT_EQ(runs.size(), 1u);
        EXPECT_EQ(FakePrintHelper::argument(runs[0], "--printer"), c.printer);
        EXPECT_EQ(FakePrintHelper::argument(runs[0], "--cut-paper"), c.cutArgument);
        EXPECT_EQ(FakePrintHelper::argument(runs[0], "--dnp-enhancements"), c.dnpArgument);
        // No cut option is stored in this test, so this is the built-in default. A later test
        // replaces it through a settings file.
        EXPECT_EQ(FakePrintHelper::argument(runs[0], "--cut-option"),
                  "CutterControl=CUT_2INCH,CUT_STANDARD");
        // The document name holds a number that differs from job to job, so it is matched by a
        // pattern here and then used to build the expected log line.
        const std::string document = FakePrintHelper::argument(runs[0], "--document");
        EXPECT_TRUE(std::regex_match(document, std::regex("Mivobox Print [0-9]+"))) << document;
        const std::string temp = FakePrintHelper::argument(runs[0], "--image");
        const auto log = folders_.printLogMessages();
        ASSERT_EQ(log.size(), 2u);
        // The logged path is the one handed to the program, that is the sharpened copy and not the
        // original photo.
        EXPECT_EQ(log[0], "Print requested: path='" + temp + "' printer='" + c.printer +
                              "' cut_paper=" + c.cutArgument +
                              " dnp_enhancements=" + c.dnpArgument);
        std::string answered = c.output;
        // The answer is logged without its closing line break, which would split the log entry.
        answered.pop_back();
        EXPECT_EQ(log[1], "Print submitted for printer '" + c.printer + "', document '" + document +
                              "'. " + answered);
        EXPECT_NE(submitted_.load(), 0u);
    }
}

TEST_F(PrintJobTest, AFileThatIsNoImageIsPrintedUnchangedAfterTheReasonIsLogged) {
    const auto text = folders_.write("notes.txt", {'h', 'i'});
    // Failing to sharpen is no reason to refuse the print: the job is still sent and counts as
    // successful.
    ASSERT_TRUE(print_photo(text, 1, false, setup()).ok);
    ASSERT_EQ(job_.runs().size(), 1u);
    // Without a sharpened copy the program is given the path of the original file.
    EXPECT_EQ(FakePrintHelper::argument(job_.runs()[0], "--image"), text.string());
    const auto log = folders_.printLogMessages();
    ASSERT_FALSE(log.empty());
    EXPECT_TRUE(log[0].starts_with("Print sharpening skipped for '" + text.string() + "': "))
        << log[0];
    // The line must be longer than its fixed beginning, so that a reason really follows the colon.
    // Its wording is left open.
    EXPECT_GT(log[0].size(), ("Print sharpening skipped for '" + text.string() + "': ").size());
}

TEST_F(PrintJobTest, ApostrophesReachTheJobProgramUnchanged) {
    spooler_.setPrinters({spooledPrinter("Ann's DS620", "DNP")}, "Ann's DS620");
    // The file is deliberately no image. A picture would be replaced by a temporary copy with a
    // generated name, and the apostrophe in the path would never reach the program. Quoting the
    // path or the printer name into a shell command would break on it.
    const auto image = folders_.write("it's.txt", {'x'});
    ASSERT_TRUE(print_photo(image, 1, false, setup()).ok);
    EXPECT_EQ(FakePrintHelper::argument(job_.runs()[0], "--image"), image.string());
    EXPECT_EQ(FakePrintHelper::argument(job_.runs()[0], "--printer"), "Ann's DS620");
}

TEST_F(PrintJobTest, APrinterThatCannotBeUsedStartsNoJobAndLogsNothing) {
    struct Case {
        std::vector<platform::SpooledPrinter> printers;
        std::optional<std::string> defaultPrinter;
        std::optional<std::string> stored;
        std::string code;
        std::string detail;
        std::string printer;
    };
    // In the second case the stored printer is gone while the default is installed, and the print
    // must fail and not move to the default. The third printer has a USB address with a serial
    // number, and the fixture adds no such device under the sys folder given to the catalog. Only
    // there is the printer itself known, so only there is its name reported.
    const Case cases[] = {
        {{}, std::nullopt, std::nullopt, "printer.none_selected", "", ""},
        {{spooledPrinter("Office", "PCL")},
         "Office",
         "DP-DS620",
         "printer.not_installed",
         "DP-DS620",
         ""},
        {{spooledPrinter("DP-DS620", "DNP DS620", "usb://DNP/DS620?serial=123")},
         "DP-DS620",
         std::nullopt,
         "printer.usb_disconnected",
         "",
         "DP-DS620"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        spooler_.setPrinters(c.printers, c.defaultPrinter);
        // The second case stores a selection, which would otherwise still apply in the third.
        std::filesystem::remove(folders_.root() / "local" / "Mivobox" / "selected-printer.txt");
        if (c.stored) {
            select(*c.stored);
        }
        const PrintJobStatus status = print_photo(photo(), 1, false, setup());
        EXPECT_FALSE(status.ok);
        EXPECT_EQ(status.code, c.code);
        EXPECT_EQ(status.detail, c.detail);
        EXPECT_EQ(status.printer_name, c.printer);
        EXPECT_TRUE(job_.runs().empty());
        // The refusal comes before the first log entry, so not even an empty log file may appear.
        EXPECT_FALSE(std::filesystem::exists(folders_.printLog()));
    }
}

TEST_F(PrintJobTest, AJobProgramThatCannotStartOrHangsFails) {
    PrintSetup missing = setup();
    // The folder does not exist either, so starting the program fails with the system's own text.
    // That text is the detail, and the message puts a fixed beginning before it.
    missing.jobProgram = folders_.root() / "nowhere" / printJobProgramName;
    const PrintJobStatus notStarted = print_photo(photo(), 1, false, missing);
    EXPECT_EQ(notStarted.code, "printer.command_start_failed");
    EXPECT_EQ(notStarted.detail, "No such file or directory");
    EXPECT_EQ(notStarted.message, "Could not start print command: No such file or directory");

    // The program prints a good answer and then hangs, which shows that output alone does not
    // count as success.
    job_.answer({{"default", {{"hang", true}, {"stdout", "cutter=CUT_2INCH\n"}}}});
    PrintSetup hanging = setup();
    // Half a second keeps the test short but leaves the fake program time to record its run before
    // it is ended.
    hanging.jobTimeLimit = std::chrono::milliseconds(500);
    const PrintJobStatus hung = print_photo(photo(), 2, false, hanging);
    EXPECT_EQ(hung.code, "printer.command_failed");
    // Two copies were asked for, and the one that hung ends the print. The program that could not
    // be started left no record, so it does not add to the count.
    EXPECT_EQ(job_.runs().size(), 1u);
    const auto log = folders_.printLogMessages();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(),
              "Print command for printer 'DP-DS620' did not end within 500 ms and was ended.");
    EXPECT_EQ(submitted_.load(), 0u);
    EXPECT_TRUE(folders_.tempFiles().empty());
}

TEST_F(PrintJobTest, ThePrinterCutOptionSettingReachesTheJobProgram) {
    std::filesystem::create_directories(folders_.root() / "local" / "Mivobox");
    testing::writeText(folders_.root() / "local" / "Mivobox" / "printer-cut-option.txt",
                       "  DNPCut=Cut2,Normal\n");
    ASSERT_TRUE(print_photo(photo(), 1, true, setup()).ok);
    // The stored text replaces the whole default option, and the spaces and the line break around
    // it are removed.
    EXPECT_EQ(FakePrintHelper::argument(job_.runs()[0], "--cut-option"), "DNPCut=Cut2,Normal");
}

TEST_F(PrintJobTest, TheLastPhotoIsPrintedOnceUncutWithTheStateLocked) {
    // withHardwareState works on state shared by the whole process, so another test may have left
    // a photo there. The reset at the end does the same service for the tests that follow.
    withHardwareState([](HardwareState& state) { state.last_photo.reset(); });
    const PrintJobStatus none = print_last_photo(setup());
    EXPECT_EQ(none.code, "printer.take_photo_first");
    EXPECT_FALSE(none.ok);
    EXPECT_TRUE(job_.runs().empty());

    const auto image = photo();
    withHardwareState([&](HardwareState& state) {
        state.last_photo = CapturedPhoto{image.string(), {}, "image/jpeg"};
    });
    EXPECT_TRUE(print_last_photo(setup()).ok);
    ASSERT_EQ(job_.runs().size(), 1u);
    // print_last_photo takes neither a number of copies nor a cut setting: it sends one job with
    // the cut turned off.
    EXPECT_EQ(FakePrintHelper::argument(job_.runs()[0], "--cut-paper"), "false");
    withHardwareState([](HardwareState& state) { state.last_photo.reset(); });
}

TEST(HardwareStateTest, AnOperationThatThrowsUnderTheLockPoisonsItForGood) {
    // A cell of its own keeps the lasting damage away from the shared state that other tests use.
    HardwareStateCell cell;
    EXPECT_EQ(cell.with([](HardwareState& state) { return state.camera.code; }),
              "camera.not_detected");
    // The first exception reaches the caller as it is. Only later calls get HardwareStatePoisoned.
    EXPECT_THROW(cell.with([](HardwareState&) -> int { throw std::runtime_error("fault"); }),
                 std::runtime_error);
    // Two attempts show that reporting the poisoned state does not clear it. The operation must
    // not run at all, because the failed one may have left the state half changed.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            cell.with([](HardwareState&) { ADD_FAILURE() << "ran under a poisoned lock"; });
            ADD_FAILURE() << "no abort";
        } catch (const HardwareStatePoisoned& error) {
            EXPECT_STREQ(error.what(), "hardware state poisoned");
        }
    }
}

} // namespace
} // namespace nativecore::hardware
