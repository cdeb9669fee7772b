/*
 * Tests the parsers on plain strings, with no spooler and no files. One valid argument vector
 * serves as the base, and each faulty one differs from it in a single point, so the expected
 * message can have only one cause. The PPD test uses a small text with lines that resemble choices
 * but are none.
 */
#include "core/hardware/printjob/print_job_request.h"

#include <gtest/gtest.h>

namespace nativecore::hardware::printjob {
namespace {

// The apostrophes and blanks show that values pass through without any shell-style quoting. The
// optional --dry-run is left out.
std::vector<std::string> fullRequest() {
    return {"--image",         "/p/it's.png",      "--printer", "Ann's DS620",        "--document",
            "Mivobox Print 7", "--cut-paper",      "true",      "--dnp-enhancements", "false",
            "--cut-option",    "CutterControl=A,B"};
}

TEST(PrintJobRequestTest, TheArgumentVectorIsReadAsGiven) {
    std::vector<std::string> arguments = fullRequest();
    arguments.insert(arguments.end(), {"--dry-run", "/d"});
    const PrintJobRequest request = parsePrintJobRequest(arguments);
    EXPECT_EQ(request.image, "/p/it's.png");
    EXPECT_EQ(request.printer, "Ann's DS620");
    EXPECT_EQ(request.document, "Mivobox Print 7");
    EXPECT_TRUE(request.cutPaper);
    EXPECT_FALSE(request.dnpEnhancements);
    EXPECT_EQ(request.cutOption, "CutterControl=A,B");
    EXPECT_EQ(request.dryRun, std::filesystem::path("/d"));
    EXPECT_EQ(parsePrintJobRequest(fullRequest()).dryRun, std::nullopt);
}

TEST(PrintJobRequestTest, AWrongArgumentVectorSaysWhatIsWrong) {
    struct Case {
        std::vector<std::string> arguments;
        std::string error;
    };
    auto without = [](const std::string& flag) {
        std::vector<std::string> arguments = fullRequest();
        const auto at = std::find(arguments.begin(), arguments.end(), flag);
        // Flag and value go together; a value left behind would be read as an unknown flag.
        arguments.erase(at, at + 2);
        return arguments;
    };
    auto with = [](std::vector<std::string> more) {
        std::vector<std::string> arguments = fullRequest();
        arguments.insert(arguments.end(), more.begin(), more.end());
        return arguments;
    };
    std::vector<std::string> badTruth = fullRequest();
    // Index 7 holds the value of --cut-paper.
    badTruth[7] = "yes";
    const Case cases[] = {
        {without("--printer"), "--printer is missing"},
        {with({"--copies", "2"}), "unknown argument '--copies'"},
        {with({"--dry-run"}), "--dry-run needs a value"},
        {with({"--image", "/other.png"}), "--image is given twice"},
        {badTruth, "--cut-paper takes true or false, not 'yes'"},
    };
    for (const Case& c : cases) {
        try {
            parsePrintJobRequest(c.arguments);
            // Does not end the test, so the remaining cases still run.
            ADD_FAILURE() << "accepted; expected " << c.error;
        } catch (const UsageError& error) {
            EXPECT_EQ(error.what(), c.error);
        }
    }
}

TEST(PrintJobRequestTest, TheCutSettingAndTheDriversChoices) {
    const CutSetting cut = parseCutSetting("DNPCut=Cut2,Normal");
    EXPECT_EQ(cut.option, "DNPCut");
    EXPECT_EQ(cut.cutChoice, "Cut2");
    EXPECT_EQ(cut.standardChoice, "Normal");
    // The later entries have both separators but a bad name: an empty option, an empty cut choice,
    // a blank in the option, and "b,c" as the standard choice, since only the first comma splits.
    for (const char* bad :
         {"", "DNPCut", "DNPCut=Cut2", "=a,b", "DNPCut=,b", "Cut ter=a,b", "DNPCut=a,b,c"}) {
        EXPECT_THROW(parseCutSetting(bad), std::invalid_argument) << bad;
    }

    const std::string ppd = "*% *Cutter Hidden: \"\"\n"
                            "*OpenUI *Cutter/Cutter: PickOne\n"
                            "*DefaultCutter: Cut2\n"
                            "*Cutter Normal/Normal: \"\"\n"
                            "*CloseUI: *Cutter\n";
    EXPECT_TRUE(ppdHasOption(ppd, "Cutter"));
    // "Cut" is the beginning of a declared option, which must not be enough to match.
    EXPECT_FALSE(ppdHasOption(ppd, "Cut"));
    EXPECT_TRUE(ppdOffersChoice(ppd, "Cutter", "Normal"));
    // Cut2 appears only in the "*DefaultCutter" line, whose keyword differs from "Cutter".
    EXPECT_FALSE(ppdOffersChoice(ppd, "Cutter", "Cut2")) << "a default is no choice";
    EXPECT_FALSE(ppdOffersChoice(ppd, "Cutter", "Hidden")) << "a comment is no choice";
}

} // namespace
} // namespace nativecore::hardware::printjob
