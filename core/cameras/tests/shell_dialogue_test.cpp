/*
 * Checks the text handling around the gphoto2 shell on literal strings, with no camera or process
 * involved. It follows a reply from its assembly out of pieces, through the search for error
 * markers, to looking up a choice number in a listing. The exit status and quoting tests fix the
 * exact wording of messages, and the last test works on real files in a temporary folder.
 */
#include "core/cameras/shell_dialogue.h"
#include "platform/scoped_temp_folder.h"

#include <fstream>
#include <gtest/gtest.h>

namespace nativecore::cameras {
namespace {

// A reply is complete once the collected text ends with " /> ". Here the first piece stops after "
// /" and the second supplies the rest. Taking the reply returns the prompt too and leaves the
// assembler ready for the next one.
TEST(ShellReplyAssembler, PromptSplitOverTwoPiecesCompletesWithTheSecond) {
    ShellReplyAssembler reply;
    EXPECT_FALSE(
        reply.append("capture-preview\nSaving file as capture_preview.jpg\ngphoto2: {/x} /"));
    EXPECT_TRUE(reply.append("> "));
    EXPECT_EQ(reply.take(),
              "capture-preview\nSaving file as capture_preview.jpg\ngphoto2: {/x} /> ");
    EXPECT_FALSE(reply.complete());
}

// The prompt bytes count only at the very end of the text: " /> " followed by "b" is output, and
// the later " />" still lacks its final blank.
TEST(ShellReplyAssembler, PromptBytesInsideTheOutputDoNotEndTheReply) {
    ShellReplyAssembler reply;
    EXPECT_FALSE(reply.append("a /> b"));
    EXPECT_FALSE(reply.append(" />"));
    EXPECT_TRUE(reply.append(" "));
}

TEST(ShellErrorMarker, MarkersAreCaseSensitiveAndFoundAnywhere) {
    EXPECT_TRUE(hasShellErrorMarker("x\n*** Error (-6: 'Unsupported operation') ***\n /> "));
    EXPECT_TRUE(hasShellErrorMarker("before ERROR: Invalid command. after"));
    EXPECT_FALSE(hasShellErrorMarker("error: lower case is not a marker /> "));
    EXPECT_FALSE(hasShellErrorMarker("*** error"));
}

// No value is expected when the listing has no usable line with the label.
struct ChoiceCase {
    const char* name;
    const char* listing;
    const char* label;
    std::optional<std::uint32_t> expected;
};

void PrintTo(const ChoiceCase& c, std::ostream* os) {
    *os << c.name;
}

class ChoiceIndex : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(ChoiceIndex, FindsTheNumberOfTheLabel) {
    EXPECT_EQ(gphoto_choice_index(GetParam().listing, GetParam().label), GetParam().expected);
}

// Lines whose number cannot be used are skipped and the search goes on: 4294967296 is one more
// than 32 bits can hold, so the following 4294967295 is found. A plus sign is accepted before
// digits but not alone. Blanks and a carriage return around the label are dropped, then case and
// wording must match. "Choice: 4" has no label, so its number is not taken for one.
INSTANTIATE_TEST_SUITE_P(
    Listings, ChoiceIndex,
    ::testing::Values(
        ChoiceCase{"found", "Label: Drive\nChoice: 0 None\nChoice: 3 Press Half AF\nEND\n",
                   "Press Half AF", 3u},
        ChoiceCase{"absent", "Choice: 0 None\nChoice: 1 Press Full\n", "Press Half AF",
                   std::nullopt},
        ChoiceCase{"crlfAndBlanks", "  Choice:   7   Press Half AF  \r\n", "Press Half AF", 7u},
        ChoiceCase{"plusSign", "Choice: +2 On\n", "On", 2u},
        ChoiceCase{"loneSignSkipped", "Choice: + On\nChoice: 5 On\n", "On", 5u},
        ChoiceCase{"overflowSkipped", "Choice: 4294967296 On\nChoice: 4294967295 On\n", "On",
                   4294967295u},
        ChoiceCase{"notANumberSkipped", "Choice: x1 On\n", "On", std::nullopt},
        ChoiceCase{"labelComparedExactly", "Choice: 1 on\n", "On", std::nullopt},
        ChoiceCase{"noLabel", "Choice: 4\n", "4", std::nullopt},
        ChoiceCase{"firstMatchWins", "Choice: 1 On\nChoice: 2 On\n", "On", 1u}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ExitStatusText, OneShotAndShellForms) {
    using platform::ExitStatus;
    EXPECT_EQ(gphotoExitStatusText({ExitStatus::Kind::exited, 1}), "exit code: 1");
    // The negative code is shown as its 32-bit pattern: 4294967296 - 1073741819 = 3221225477,
    // which is 0xc0000005. The shell form below gives the decimal number and eight upper-case hex
    // digits together.
    EXPECT_EQ(gphotoExitStatusText({ExitStatus::Kind::exited, -1073741819}),
              "exit code: 0xc0000005");
    EXPECT_EQ(shellExitStatusText({ExitStatus::Kind::exited, 1}), "1 (0x00000001)");
    EXPECT_EQ(shellExitStatusText({ExitStatus::Kind::exited, -2}), "-2 (0xFFFFFFFE)");
    EXPECT_EQ(shellExitStatusText({ExitStatus::Kind::signalled, 9}),
              "killed by signal 9 (SIGKILL)");
}

TEST(QuotedText, EscapesQuotesBackslashesAndControls) {
    EXPECT_EQ(quotedText("Canon \"EOS\"\n\\x\x01"), "\"Canon \\\"EOS\\\"\\n\\\\x\\u{1}\"");
}

TEST(ClearCaptureFiles, RemovesOnlyEntriesBeginningWithCapt) {
    platform::ScopedTempFolder folder("capture-files");
    // Two names begin with "capt" and must go. "Capt.jpg" stays because the comparison is
    // case-sensitive.
    for (const char* name : {"capt0001.jpg", "capture_preview.jpg", "photo.jpg", "Capt.jpg"}) {
        std::ofstream(folder.path() / name) << "x";
    }
    clear_capture_files(folder.path());
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "capt0001.jpg"));
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "capture_preview.jpg"));
    EXPECT_TRUE(std::filesystem::exists(folder.path() / "photo.jpg"));
    EXPECT_TRUE(std::filesystem::exists(folder.path() / "Capt.jpg"));
    clear_capture_files(folder.path() / "missing"); // never fails
}

} // namespace
} // namespace nativecore::cameras
