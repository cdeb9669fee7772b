/*
 * Exercises one helper process through start_sony_helper and sony_command, without a back end in
 * between. A test scripts the fake's replies, starts a session, sends commands and then looks at
 * the result, the capture stage and the log. Destroying the session is what ends the helper, so
 * tests that look at its end reset the pointer first. The last test starts no process and checks
 * only where the program is looked for.
 */
#include "core/cameras/sony_helper.h"
#include "core/cameras/tests/sony_fixture.h"

#include <csignal>
#include <fstream>
#include <gtest/gtest.h>
#include <thread>

namespace nativecore::cameras::testing {
namespace {

using Fields = std::vector<std::string>;

class SonyHelperTest : public SonyTest {
  protected:
    // Uses EXPECT because ASSERT needs a function that returns void. A failed start therefore
    // gives null, and callers must assert the session before they use it.
    std::unique_ptr<SonyHelperSession> start(const json& sessions) {
        useFakeHelper(sessions);
        auto started = start_sony_helper(context);
        EXPECT_TRUE(started.ok()) << started.error();
        return started.ok() ? std::move(started).value() : nullptr;
    }

    // Handed to each command by reference and carried over from one to the next, so a test with
    // two commands resets it itself where that matters.
    std::atomic<SonyCaptureStage> stage{SonyCaptureStage::idle};
};

// One command's reply as the helper writes it, and what the client makes of it.
struct ReplyCase {
    const char* name;
    const char* command;
    std::vector<std::string> lines; // what the helper writes in reply
    Fields fields;                  // the OK fields, when it succeeds
    std::string error;              // the error text otherwise
    // The stage the command must leave behind. The test starts at idle, so idle here means that no
    // line moved it.
    SonyCaptureStage stage = SonyCaptureStage::idle;
};

class SonyReplyTest : public SonyHelperTest, public ::testing::WithParamInterface<ReplyCase> {};

// Each row starts its own helper, scripted with one command and the lines that answer it. An empty
// error in the row selects the success branch, so a row expecting failure must carry its text.
TEST_P(SonyReplyTest, TakesTheFirstReplyLine) {
    const ReplyCase& row = GetParam();
    auto session = start(json::array({{{"replies", {{row.command, {{{"lines", row.lines}}}}}}}}));
    ASSERT_TRUE(session);
    auto reply = sony_command(*session, row.command, milliseconds(3000), stage);
    if (row.error.empty()) {
        ASSERT_TRUE(reply.ok()) << reply.error();
        EXPECT_EQ(*reply, row.fields);
    } else {
        ASSERT_FALSE(reply.ok());
        EXPECT_EQ(reply.error(), row.error);
    }
    EXPECT_EQ(stage.load(), row.stage);
}

// The rows cover what may precede or form a reply. A plain word, an EVENT without a field and an
// empty line are passed over until the OK. A bare ERR gets a general text. CAPTURING, RETRYING,
// DOWNLOADING ends at downloading, because the OK does not put the stage back to idle.
INSTANTIATE_TEST_SUITE_P(
    Replies, SonyReplyTest,
    ::testing::Values(ReplyCase{"ok_with_fields",
                                "CONNECT",
                                {"OK\tCONNECT\tILCE-7M4"},
                                {"OK", "CONNECT", "ILCE-7M4"},
                                "",
                                SonyCaptureStage::idle},
                      ReplyCase{"unrelated_lines_first",
                                "CONNECT",
                                {"hello", "EVENT", "", "OK\tCONNECT\tILCE"},
                                {"OK", "CONNECT", "ILCE"},
                                "",
                                SonyCaptureStage::idle},
                      ReplyCase{"err_with_text",
                                "PREVIEW",
                                {"ERR\tNo Sony camera session is connected."},
                                {},
                                "No Sony camera session is connected.",
                                SonyCaptureStage::idle},
                      ReplyCase{"err_alone",
                                "AUTOFOCUS",
                                {"ERR"},
                                {},
                                "Sony camera operation failed.",
                                SonyCaptureStage::idle},
                      ReplyCase{"events_move_stage",
                                "CAPTURE",
                                {"EVENT\tCAPTURING", "EVENT\tRETRYING", "EVENT\tDOWNLOADING",
                                 "OK\tCAPTURE\t/x.jpg\tforced=0"},
                                {"OK", "CAPTURE", "/x.jpg", "forced=0"},
                                "",
                                SonyCaptureStage::downloading},
                      ReplyCase{"retrying_changes_nothing",
                                "CAPTURE",
                                {"EVENT\tRETRYING", "OK\tCAPTURE\t/x.jpg\tforced=0"},
                                {"OK", "CAPTURE", "/x.jpg", "forced=0"},
                                "",
                                SonyCaptureStage::idle}),
    [](const auto& info) { return std::string(info.param.name); });

// The list under PREVIEW answers in order: the first command gets the OK, the second the ERR. Live
// view repeats this command for every frame, so neither the command nor its success may fill the
// log, while a failure must still show.
TEST_F(SonyHelperTest, PreviewSuccessIsNotLoggedButItsErrorIs) {
    auto session = start(json::array({{{"replies",
                                        {{"PREVIEW",
                                          {{{"lines", {"OK\tPREVIEW\t/lv.jpg"}}},
                                           {{"lines",
                                             {"ERR\tSony camera returned an empty "
                                              "live-view image."}}}}}}}}}));
    ASSERT_TRUE(session);
    EXPECT_TRUE(sony_command(*session, "PREVIEW", milliseconds(3000), stage).ok());
    EXPECT_FALSE(sony_command(*session, "PREVIEW", milliseconds(3000), stage).ok());
    EXPECT_FALSE(logHas("sony helper command: PREVIEW"));
    EXPECT_FALSE(logHas("OK\tPREVIEW"));
    EXPECT_TRUE(logHas("sony helper output: ERR\tSony camera returned an empty live-view image."));
}

TEST_F(SonyHelperTest, ForcedEventIsLogged) {
    auto session = start(json::array(
        {{{"replies",
           {{"CAPTURE", {{{"lines", {"EVENT\tFORCED", "OK\tCAPTURE\t/x.jpg\tforced=1"}}}}}}}}}));
    ASSERT_TRUE(session);
    EXPECT_TRUE(sony_command(*session, "CAPTURE", milliseconds(3000), stage).ok());
    EXPECT_TRUE(logHas("sony autofocus did not lock; forced non-AF capture fallback started"));
}

TEST_F(SonyHelperTest, SilenceTimesOutAndTheLateReplyIsNotTakenForTheNext) {
    // The first PREVIEW answers long after the client gave up on it.
    auto session = start(
        json::array({{{"replies",
                       {{"PREVIEW", {{{"delayMs", 600}, {"lines", {"OK\tPREVIEW\t/late.jpg"}}}}},
                        {"CONNECT", {{{"lines", {"OK\tCONNECT\tILCE-7M4"}}}}}}}}}));
    ASSERT_TRUE(session);
    // The client waits 100 ms and the fake answers after 600 ms, so the reply arrives about 500 ms
    // into the wait of the next command.
    auto first = sony_command(*session, "PREVIEW", milliseconds(100), stage);
    ASSERT_FALSE(first.ok());
    EXPECT_EQ(first.error(), "Sony camera command 'PREVIEW' timed out.");

    // The wait has to outlast the rest of the delay, since the PREVIEW line comes before the
    // CONNECT answer. Taking that line as the answer would give /late.jpg for the camera name.
    auto next = sony_command(*session, "CONNECT", milliseconds(5000), stage);
    ASSERT_TRUE(next.ok()) << next.error();
    EXPECT_EQ(*next, (Fields{"OK", "CONNECT", "ILCE-7M4"}));
    EXPECT_TRUE(logHas("sony helper stale reply dropped: OK\tPREVIEW\t/late.jpg"));
}

// The event follows the OK that already ended the CAPTURE command, so it is left for the next
// command to read. The 200 ms before the AUTOFOCUS reply give it time to arrive.
TEST_F(SonyHelperTest, LateEventStillMovesTheStageAtTheNextCommand) {
    auto session = start(json::array(
        {{{"replies",
           {{"CAPTURE", {{{"lines", {"OK\tCAPTURE\t/x.jpg\tforced=0", "EVENT\tDOWNLOADING"}}}}},
            {"AUTOFOCUS", {{{"delayMs", 200}, {"lines", {"OK\tAUTOFOCUS"}}}}}}}}}));
    ASSERT_TRUE(session);
    ASSERT_TRUE(sony_command(*session, "CAPTURE", milliseconds(3000), stage).ok());
    // Clears what the first command left, so downloading at the end can come only from the second.
    stage.store(SonyCaptureStage::idle);
    ASSERT_TRUE(sony_command(*session, "AUTOFOCUS", milliseconds(3000), stage).ok());
    EXPECT_EQ(stage.load(), SonyCaptureStage::downloading);
}

// The script ends the process instead of answering. The error must say so, not report a timeout
// after the 5000 ms.
TEST_F(SonyHelperTest, HelperThatEndsFailsTheCommand) {
    auto session = start(json::array({{{"replies", {{"CONNECT", {{{"exit", true}}}}}}}}));
    ASSERT_TRUE(session);
    auto reply = sony_command(*session, "CONNECT", milliseconds(5000), stage);
    ASSERT_FALSE(reply.ok());
    EXPECT_EQ(reply.error(), "Sony camera helper stopped unexpectedly.");
}

TEST_F(SonyHelperTest, StderrLinesAreLogged) {
    auto session = start(json::array({{{"replies",
                                        {{"CONNECT",
                                          {{{"stderr", {"Sony property 1 could not be set"}},
                                            {"lines", {"OK\tCONNECT\tILCE"}}}}}}}}}));
    ASSERT_TRUE(session);
    ASSERT_TRUE(sony_command(*session, "CONNECT", milliseconds(3000), stage).ok());
    session.reset(); // the helper ends, so its standard error has been read to the end
    // The line may reach the log a little after the session is gone. The loop allows up to 200
    // times 20 ms, four seconds, and leaves as soon as the line is there.
    for (int i = 0; i < 200 && !logHas("sony helper stderr: "); ++i) {
        std::this_thread::sleep_for(milliseconds(20));
    }
    EXPECT_TRUE(logHas("sony helper stderr: Sony property 1 could not be set"));
}

TEST_F(SonyHelperTest, HelperThatIgnoresQuitIsTerminated) {
    // Shortens the fixture's 2000 ms, since this test sits through the whole wait before the
    // helper is stopped by force.
    context.timings.quitWait = milliseconds(300);
    auto session = start(json::array({{{"ignoreQuit", true}}}));
    ASSERT_TRUE(session);
    // Taken now because the session is gone by the time the process is checked.
    const pid_t pid = session->pid();
    session.reset();
    EXPECT_TRUE(logHas("sony helper stopped"));
    // Signal 0 sends nothing and just asks whether the process exists. A child that has ended but
    // was not waited for still exists, so a failure here shows that it was reaped as well.
    EXPECT_NE(::kill(pid, 0), 0) << "the helper was reaped";
}

TEST_F(SonyHelperTest, QuitEndsAnObedientHelper) {
    auto session = start(json::array({json::object()}));
    ASSERT_TRUE(session);
    session.reset();
    EXPECT_TRUE(logHas("sony helper stopped"));
    // The 1 is the number of the helper start. Reading after the reset matters, as QUIT is sent
    // while the session is being destroyed.
    EXPECT_EQ(journal().back(), "1 QUIT");
}

TEST_F(SonyHelperTest, ProgramIsLookedForInTheCandidateFolders) {
    // MIVOBOX_SONY_DIR names a folder without the helper: the next candidate is tried.
    const auto empty = file("empty");
    std::filesystem::create_directories(empty);
    // Replaces the fixture's environment, which would point at a different folder. The captured
    // path is a copy.
    context.environment = [empty](const std::string& name) -> std::optional<std::string> {
        return name == "MIVOBOX_SONY_DIR" ? std::optional<std::string>(empty.string())
                                          : std::nullopt;
    };
    // This folder does not exist yet, so the first search also covers a candidate whose parents
    // are absent.
    context.workingFolder = file("work");
    EXPECT_FALSE(find_sony_helper(context).ok());
    EXPECT_EQ(find_sony_helper(context).error(),
              "Sony camera support is not installed. Reinstall Mivobox with the Sony Camera "
              "Remote SDK component.");
    std::filesystem::create_directories(file("work") / "vendor" / "sony-crsdk");
    // An empty file without execute permission is enough: the search looks for the name and does
    // not start the program. The earlier failure must not be remembered, as the same context now
    // finds it.
    std::ofstream(file("work") / "vendor" / "sony-crsdk" / sonyHelperProgramName) << "";
    ASSERT_TRUE(find_sony_helper(context).ok());
    EXPECT_EQ(*find_sony_helper(context),
              file("work") / "vendor" / "sony-crsdk" / sonyHelperProgramName);
}

} // namespace
} // namespace nativecore::cameras::testing
