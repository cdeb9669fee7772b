// The lenslink program driven over its standard streams, as the native core drives it, against
// scenarios of the simulated camera.
#include "lenslink/test_helper_process.h"
#include "platform/known_folders.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

namespace lenslink {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// std::getline drops the line feed and yields no extra element after a final one, so "a\nb\n" and
// "a\nb" both give two lines. A CR stays in its line. Tests that care about the last line feed
// must look at the raw text themselves.
std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// Binary mode keeps the bytes as they are, which the frame and JPEG comparisons need. A file that
// does not exist gives an empty string and no failure, so a journal that was never written reads
// as a journal without lines.
std::string readFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class LenslinkProgram : public ::testing::Test {
  protected:
    // The root folder is made anew for each test, so files and journals of different tests cannot
    // mix. cameraFolder_ is only a path here, nothing creates it; it has to agree with the
    // XDG_STATE_HOME value that start() passes, which is root_ / "state" as well.
    void SetUp() override {
        root_ = platform::makePrivateTempFolder("lenslink-test");
        cameraFolder_ = root_ / "state" / "Mivobox" / "sony-camera";
    }
    void TearDown() override {
        // The overload with an error code does not throw for a file system error, so a folder that
        // cannot be removed does not fail a test whose checks have passed.
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }

    // Writes the scenario (with the journal in the test's folder) and starts the program on it.
    std::unique_ptr<testing::HelperProcess> start(json scenario) {
        // A scenario that brings its own timeScale keeps it: several rows that run into a timeout
        // use 0.05, and the QUIT test uses 1. The parameter is a copy, so the additions made here
        // never reach the shared oneCamera.
        if (!scenario.contains("timeScale")) {
            scenario["timeScale"] = 0.2;
        }
        // This overwrites a journal entry the scenario may have, because journal() reads from this
        // one path only.
        scenario["journal"] = journalFile().string();
        const auto file = root_ / "scenario.json";
        // The stream is a temporary that is destroyed at the end of this statement, so the file is
        // flushed and closed before the helper is started and reads it.
        std::ofstream(file) << scenario.dump(2);
        // All the folders lie below root_, so TearDown removes what the helper writes there. The
        // last entry is how the helper learns which scenario to play.
        std::vector<std::string> environment = {
            "PROGRAMDATA=" + (root_ / "programdata").string(),
            "XDG_STATE_HOME=" + (root_ / "state").string(),
            "XDG_DATA_HOME=" + (root_ / "data").string(),
            "XDG_CONFIG_HOME=" + (root_ / "config").string(),
            "HOME=" + (root_ / "home").string(),
            "LENSLINK_SIM_SCENARIO=" + file.string(),
        };
        // Sanitizer settings of the test run are handed on to the helper by name. A variable that
        // is not set is skipped, since building a std::string from a null pointer is undefined.
        for (const char* name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"}) {
            if (const char* value = std::getenv(name)) {
                environment.push_back(std::string(name) + "=" + value);
            }
        }
        return std::make_unique<testing::HelperProcess>(LENSLINK_PROGRAM, environment);
    }

    // The whole input is written before any reply is read, then finish() collects exit code,
    // output and diagnostics, with a limit of 120 seconds. Conversations without QUIT rely on the
    // end of input to stop the helper. A test that must act between two replies uses start() and
    // readLine() instead.
    testing::HelperProcess::Outcome run(const json& scenario, const std::string& input) {
        auto helper = start(scenario);
        helper->write(input);
        return helper->finish(120s);
    }

    std::filesystem::path journalFile() const { return root_ / "journal.txt"; }
    // The file is read again at every call, so the result is a snapshot. Call it after the helper
    // has finished, or the lines written during shutdown, such as "release", may still be absent.
    std::vector<std::string> journal() const { return splitLines(readFile(journalFile())); }

    // Replaces "{dir}" with the camera folder.
    std::string expand(std::string line) const {
        // The search starts from the front after each replacement, so the loop ends only as long
        // as the folder's own path does not contain "{dir}". The 5 is the length of that
        // placeholder.
        for (auto at = line.find("{dir}"); at != std::string::npos; at = line.find("{dir}")) {
            line.replace(at, 5, cameraFolder_.string());
        }
        return line;
    }

    std::filesystem::path root_;
    std::filesystem::path cameraFolder_;
};

// The base of most single-camera scenarios. It is shared by the tests and const; withOneCamera()
// changes a copy.
const json oneCamera = json::parse(R"({"cameras": [{"model": "ILCE-7M4", "connection": "USB"}]})");

// update() works on top-level keys: a key in the added text replaces the whole value of the same
// key and does not merge with it. Adding "results" leaves "cameras" as it was, while adding
// "cameras" would drop the ILCE-7M4 entry.
json withOneCamera(const char* more) {
    auto scenario = oneCamera;
    scenario.update(json::parse(more));
    return scenario;
}

// One whole conversation: a scenario, the lines sent, and every line the helper must write.
struct Transcript {
    // Also used as the last part of the test's name, so it must be unique in the table and made of
    // letters, digits and underscores only.
    const char* name;
    json scenario;
    std::string input;
    // Paths are written with "{dir}", because the rows are built before SetUp() has made the
    // temporary folder and the real path is known.
    std::vector<std::string> output;
    // "EVENT\tDOWNLOADING" is written by the camera's thread and may come just after the reply.
    bool downloadingMayFollowReply = false;
};

// GoogleTest finds this overload by its name and parameter types. Without it, a failing row would
// be shown as a dump of the struct's bytes instead of its name.
void PrintTo(const Transcript& row, std::ostream* out) {
    *out << row.name;
}

// WithParamInterface adds GetParam() without being a test class itself. TestWithParam would bring
// in a second ::testing::Test base next to the one from LenslinkProgram.
class TranscriptTest : public LenslinkProgram, public ::testing::WithParamInterface<Transcript> {};

TEST_P(TranscriptTest, WritesExactlyTheseLines) {
    const auto& row = GetParam();
    // The conversation is complete when run() returns, so the comparison below sees missing and
    // surplus lines alike, not just the replies that came first.
    const auto outcome = run(row.scenario, row.input);
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    std::vector<std::string> expected;
    for (const auto& line : row.output) {
        expected.push_back(expand(line));
    }
    auto lines = splitLines(outcome.out);
    // Rows without the flag keep the strict order. The row that sets it sends no warning
    // 0x00020011 ahead of the file, so the event and the reply both stem from the same download
    // and their order is open. Only a directly adjacent pair is swapped; a DOWNLOADING event
    // anywhere else still fails the comparison.
    if (row.downloadingMayFollowReply) {
        // Put a DOWNLOADING that lost the race back before the reply it belongs to.
        for (std::size_t i = 1; i < lines.size(); ++i) {
            // rfind() with position 0 can match only at the start of the line, so this is a prefix
            // test. The path and the forced field are left to the full comparison below.
            if (lines[i] == "EVENT\tDOWNLOADING" && lines[i - 1].rfind("OK\tCAPTURE", 0) == 0) {
                std::swap(lines[i], lines[i - 1]);
            }
        }
    }
    // Whole vectors are compared, so a failure prints both conversations, and the helper's
    // diagnostics are added because they often name the refused SDK call.
    EXPECT_EQ(lines, expected) << "stderr: " << outcome.err;
    // splitLines() hides whether the last line was ended, so that is checked on the raw text. The
    // next check rules out a CR anywhere in the output, even when the input used CR LF as in
    // connect_and_probe.
    EXPECT_TRUE(outcome.out.empty() || outcome.out.back() == '\n');
    EXPECT_EQ(outcome.out.find('\r'), std::string::npos);
}

// In the capture rows, "releases" holds one event list per shutter release. With property 0x0707
// at 0x102 the focus locks and the reply carries forced=0; without it the helper reports FORCED
// and the reply carries forced=1. In capture_forced_third_release the first two lists are empty,
// so two RETRYING events precede DOWNLOADING, while capture_forced_nothing_arrives sees three and
// then the timeout. Empty input lines get no reply, and a last line without a line feed is still
// answered, as unknown_and_empty_lines shows. The lambda at the end turns the row's name into the
// test name.
INSTANTIATE_TEST_SUITE_P(
    Conversations, TranscriptTest,
    ::testing::Values(
        Transcript{"connect_and_probe",
                   oneCamera,
                   "PROBE\nCONNECT\r\nPROBE\nCONNECT\n\nQUIT\n",
                   {"OK\tPROBE\tILCE-7M4", "OK\tCONNECT\tILCE-7M4", "OK\tPROBE\tILCE-7M4",
                    "OK\tCONNECT\tILCE-7M4", "OK\tQUIT"}},
        Transcript{"usb_camera_preferred",
                   json::parse(R"({"cameras": [{"model": "ILCE-1", "connection": "Network"},
                                               {"model": "ILCE-7C", "connection": "USB"}]})"),
                   "PROBE\nCONNECT\n",
                   {"OK\tPROBE\tILCE-1", "OK\tCONNECT\tILCE-7C"}},
        Transcript{"first_camera_without_usb",
                   json::parse(R"({"cameras": [null, {"model": "ILCE-1", "connection": "Network"},
                                               {"model": "ILCE-9", "connection": "usb"}]})"),
                   "CONNECT\n",
                   {"OK\tCONNECT\tILCE-1"}},
        Transcript{
            "all_descriptors_empty",
            json::parse(R"({"cameras": [null, null]})"),
            "PROBE\nCONNECT\n",
            {"OK\tPROBE\tSony camera", "ERR\tSony SDK returned an empty camera descriptor."}},
        Transcript{"no_camera",
                   json::parse(R"({"cameras": []})"),
                   "PROBE\nCONNECT\nPROBE\n",
                   {"ERR\tNo Sony Camera Remote SDK camera found.",
                    "ERR\tNo Sony Camera Remote SDK camera found.",
                    "ERR\tNo Sony Camera Remote SDK camera found."}},
        Transcript{"no_camera_list",
                   json::object(),
                   "CONNECT\n",
                   {"ERR\tNo Sony Camera Remote SDK camera found."}},
        Transcript{"sdk_does_not_start",
                   withOneCamera(R"({"init": false})"),
                   "PROBE\nCONNECT\n",
                   {"ERR\tSony Camera Remote SDK initialization failed.",
                    "ERR\tSony Camera Remote SDK initialization failed."}},
        Transcript{"enumeration_fails",
                   withOneCamera(R"({"results": {"enumCameraObjects": "0x8402"}})"),
                   "PROBE\nCONNECT\n",
                   {"ERR\tSony SDK error 0x8402", "ERR\tSony SDK error 0x8402"}},
        Transcript{"connect_call_fails",
                   withOneCamera(R"({"results": {"connect": "0xFFFFFFFF"}})"),
                   "CONNECT\nPREVIEW\n",
                   {"ERR\tSony SDK error 0xffffffff", "ERR\tNo Sony camera session is connected."}},
        Transcript{"connection_times_out",
                   withOneCamera(R"({"timeScale": 0.05, "onConnect": []})"),
                   "CONNECT\nPREVIEW\n",
                   {"ERR\tSony camera connection timed out.",
                    "ERR\tNo Sony camera session is connected."}},
        Transcript{"connection_error",
                   withOneCamera(R"({"onConnect": [{"event": "error", "code": "0x8402"}]})"),
                   "CONNECT\n",
                   {"ERR\tSony SDK error 0x8402"}},
        Transcript{"disconnected_without_code",
                   withOneCamera(R"({"onConnect": [{"event": "disconnected"}]})"),
                   "CONNECT\n",
                   {"ERR\tSony camera did not connect."}},
        Transcript{"save_folder_refused",
                   withOneCamera(R"({"results": {"setSaveInfo": "0x8201"}})"),
                   "CONNECT\nPROBE\n",
                   {"ERR\tSony SDK error 0x8201", "OK\tPROBE\tILCE-7M4"}},
        Transcript{"model_text_sanitised",
                   json::parse(R"({"cameras": [{"model": "ILCE\t7 \u03b1"}]})"),
                   "CONNECT\nPROBE\n",
                   {"OK\tCONNECT\tILCE 7 ?", "OK\tPROBE\tILCE 7 ?"}},
        Transcript{"model_absent",
                   json::parse(R"({"cameras": [{"model": null}]})"),
                   "CONNECT\n",
                   {"OK\tCONNECT\t"}},
        Transcript{"commands_need_a_connection",
                   oneCamera,
                   "PREVIEW\nAUTOFOCUS\nSTUDIO_FLASH_ON\nSTUDIO_FLASH_OFF\nCAPTURE\n",
                   {"ERR\tNo Sony camera session is connected.",
                    "ERR\tNo Sony camera session is connected.",
                    "ERR\tNo Sony camera session is connected.",
                    "ERR\tNo Sony camera session is connected.",
                    "ERR\tNo Sony camera session is connected."}},
        Transcript{"unknown_and_empty_lines",
                   json::parse(R"({"cameras": []})"),
                   "capture\nCAPTURE \nCAPTURE\t\n\n\r\nPROBE",
                   {"ERR\tUnknown Sony helper command: capture",
                    "ERR\tUnknown Sony helper command: CAPTURE ",
                    "ERR\tUnknown Sony helper command: CAPTURE ",
                    "ERR\tNo Sony Camera Remote SDK camera found."}},
        Transcript{"preview",
                   withOneCamera(R"({"liveView": {"emptyInfos": 3, "frames": ["one", "two"]}})"),
                   "CONNECT\nPREVIEW\nPREVIEW\n",
                   {"OK\tCONNECT\tILCE-7M4", "OK\tPREVIEW\t{dir}/liveview.jpg",
                    "OK\tPREVIEW\t{dir}/liveview.jpg"}},
        Transcript{
            "preview_size_stays_empty",
            withOneCamera(R"({"timeScale": 0.05, "liveView": {"alwaysEmpty": true}})"),
            "CONNECT\nPREVIEW\n",
            {"OK\tCONNECT\tILCE-7M4", "ERR\tSony camera returned an empty live-view buffer size."}},
        Transcript{"preview_info_fails",
                   withOneCamera(R"({"results": {"getLiveViewImageInfo": "0x8402"}})"),
                   "CONNECT\nPREVIEW\n",
                   {"OK\tCONNECT\tILCE-7M4", "ERR\tSony SDK error 0x8402"}},
        Transcript{"preview_image_fails",
                   withOneCamera(R"({"results": {"getLiveViewImage": "0x8401"}})"),
                   "CONNECT\nPREVIEW\n",
                   {"OK\tCONNECT\tILCE-7M4", "ERR\tSony SDK error 0x8401"}},
        Transcript{
            "preview_image_empty",
            withOneCamera(R"({"liveView": {"emptyImage": true}})"),
            "CONNECT\nPREVIEW\n",
            {"OK\tCONNECT\tILCE-7M4", "ERR\tSony camera returned an empty live-view image."}},
        Transcript{"autofocus_locks_at_first_read",
                   withOneCamera(R"({"properties": {"0x0707": "0x102"}})"),
                   "CONNECT\nAUTOFOCUS\n",
                   {"OK\tCONNECT\tILCE-7M4", "OK\tAUTOFOCUS"}},
        Transcript{"autofocus_locks_on_notification",
                   withOneCamera(R"({"onHalfPress": [{"event": "property", "code": "0x0707",
                                                      "value": "0x103", "afterMs": 500}]})"),
                   "CONNECT\nAUTOFOCUS\n",
                   {"OK\tCONNECT\tILCE-7M4", "OK\tAUTOFOCUS"}},
        Transcript{"autofocus_does_not_lock",
                   withOneCamera(R"({"timeScale": 0.05, "properties": {"0x0707": "0x101"}})"),
                   "CONNECT\nAUTOFOCUS\n",
                   {"OK\tCONNECT\tILCE-7M4", "ERR\tSony autofocus did not lock."}},
        Transcript{"autofocus_half_press_unreadable",
                   withOneCamera(R"({"rejectRead": {"0x0001": 0}})"),
                   "CONNECT\nAUTOFOCUS\n",
                   {"OK\tCONNECT\tILCE-7M4", "ERR\tSony autofocus did not lock."}},
        Transcript{"autofocus_error_during_wait",
                   withOneCamera(R"({"onHalfPress": [{"event": "error", "code": "0x8402"}]})"),
                   "CONNECT\nAUTOFOCUS\n",
                   {"OK\tCONNECT\tILCE-7M4", "ERR\tSony autofocus did not lock."}},
        Transcript{"studio_flash",
                   oneCamera,
                   "CONNECT\nSTUDIO_FLASH_ON\nSTUDIO_FLASH_OFF\n",
                   {"OK\tCONNECT\tILCE-7M4", "OK\tSTUDIO_FLASH_ON", "OK\tSTUDIO_FLASH_OFF"}},
        Transcript{"capture_focused",
                   withOneCamera(R"({"properties": {"0x0707": "0x102"},
                                     "releases": [[{"event": "warning", "code": "0x00020011"},
                                                   {"event": "download", "afterMs": 100}]]})"),
                   "CONNECT\nCAPTURE\nQUIT\n",
                   {"OK\tCONNECT\tILCE-7M4", "EVENT\tCAPTURING", "EVENT\tDOWNLOADING",
                    "OK\tCAPTURE\t{dir}/MIVO00001.JPG\tforced=0", "OK\tQUIT"}},
        Transcript{"capture_jpeg_without_transfer_warning",
                   withOneCamera(R"({"properties": {"0x0707": "0x102"},
                                     "releases": [[{"event": "download", "afterMs": 100}]]})"),
                   "CONNECT\nCAPTURE\n",
                   {"OK\tCONNECT\tILCE-7M4", "EVENT\tCAPTURING", "EVENT\tDOWNLOADING",
                    "OK\tCAPTURE\t{dir}/MIVO00001.JPG\tforced=0"},
                   true},
        Transcript{"capture_focused_late_jpeg",
                   withOneCamera(R"({"timeScale": 0.1, "properties": {"0x0707": "0x102"},
                                     "releases": [[{"event": "warning", "code": "0x00020011", "afterMs": 8000},
                                                   {"event": "download", "afterMs": 8000}]]})"),
                   "CONNECT\nCAPTURE\n",
                   {"OK\tCONNECT\tILCE-7M4", "EVENT\tCAPTURING", "EVENT\tRETRYING",
                    "EVENT\tDOWNLOADING", "OK\tCAPTURE\t{dir}/MIVO00001.JPG\tforced=0"}},
        Transcript{"capture_forced_first_release",
                   withOneCamera(R"({"releases": [[{"event": "warning", "code": "0x00020011"},
                                                   {"event": "download", "file": "MIVO_A.jpeg", "afterMs": 100}]]})"),
                   "CONNECT\nCAPTURE\n",
                   {"OK\tCONNECT\tILCE-7M4", "EVENT\tCAPTURING", "EVENT\tFORCED",
                    "EVENT\tDOWNLOADING", "OK\tCAPTURE\t{dir}/MIVO_A.jpeg\tforced=1"}},
        Transcript{
            "capture_forced_third_release",
            withOneCamera(R"({"releases": [[], [], [{"event": "warning", "code": "0x00020011"},
                                                           {"event": "download", "afterMs": 100}]]})"),
            "CONNECT\nCAPTURE\n",
            {"OK\tCONNECT\tILCE-7M4", "EVENT\tCAPTURING", "EVENT\tFORCED", "EVENT\tRETRYING",
             "EVENT\tRETRYING", "EVENT\tDOWNLOADING",
             "OK\tCAPTURE\t{dir}/MIVO00001.JPG\tforced=1"}},
        Transcript{"capture_forced_nothing_arrives",
                   withOneCamera(R"({"timeScale": 0.05})"),
                   "CONNECT\nCAPTURE\n",
                   {"OK\tCONNECT\tILCE-7M4", "EVENT\tCAPTURING", "EVENT\tFORCED", "EVENT\tRETRYING",
                    "EVENT\tRETRYING", "EVENT\tRETRYING",
                    "ERR\tSony capture completed but the JPEG download timed out."}},
        Transcript{"capture_only_raw_file",
                   withOneCamera(R"({"timeScale": 0.05, "properties": {"0x0707": "0x102"},
                                     "releases": [[{"event": "download", "file": "MIVO00001.ARW"}]]})"),
                   "CONNECT\nCAPTURE\n",
                   {"OK\tCONNECT\tILCE-7M4", "EVENT\tCAPTURING", "EVENT\tRETRYING",
                    "ERR\tSony capture completed but the JPEG download timed out."}},
        Transcript{"capture_warning_then_late_file",
                   withOneCamera(R"({"timeScale": 0.1, "properties": {"0x0707": "0x102"},
                                     "releases": [[{"event": "warning", "code": "0x00020011"},
                                                   {"event": "download", "afterMs": 5000}]]})"),
                   "CONNECT\nCAPTURE\n",
                   {"OK\tCONNECT\tILCE-7M4", "EVENT\tCAPTURING", "EVENT\tDOWNLOADING",
                    "OK\tCAPTURE\t{dir}/MIVO00001.JPG\tforced=0"}},
        Transcript{"capture_camera_disconnects",
                   withOneCamera(R"({"properties": {"0x0707": "0x102"},
                                     "releases": [[{"event": "disconnected", "code": "0x8000"}]]})"),
                   "CONNECT\nCAPTURE\nPREVIEW\n",
                   {"OK\tCONNECT\tILCE-7M4", "EVENT\tCAPTURING",
                    "ERR\tSony camera disconnected before downloading the captured JPEG.",
                    "ERR\tNo Sony camera session is connected."}},
        Transcript{"capture_error_notification",
                   withOneCamera(R"({"properties": {"0x0707": "0x102"},
                                     "releases": [[{"event": "warning", "code": "0x00020011"},
                                                   {"event": "error", "code": "0x8402", "afterMs": 100},
                                                   {"event": "download", "afterMs": 200}]]})"),
                   "CONNECT\nCAPTURE\n",
                   {"OK\tCONNECT\tILCE-7M4", "EVENT\tCAPTURING", "EVENT\tDOWNLOADING",
                    "ERR\tSony SDK error 0x8402"}},
        Transcript{
            "capture_save_folder_refused",
            withOneCamera(R"({"properties": {"0x0707": "0x102"},
                                     "results": {"setSaveInfo": {"code": "0x8201", "fromCall": 2}}})"),
            "CONNECT\nCAPTURE\nCAPTURE\n",
            {"OK\tCONNECT\tILCE-7M4", "ERR\tSony SDK error 0x8201", "ERR\tSony SDK error 0x8201"}},
        Transcript{"capture_release_refused",
                   withOneCamera(R"({"properties": {"0x0707": "0x102"},
                                     "results": {"sendCommand": "0x8402"}})"),
                   "CONNECT\nCAPTURE\n",
                   {"OK\tCONNECT\tILCE-7M4", "EVENT\tCAPTURING", "ERR\tSony SDK error 0x8402"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The journal holds these lines in this order (other lines may come between them).
void expectInOrder(const std::vector<std::string>& journal,
                   const std::vector<std::string>& wanted) {
    // The position only moves forward. Every wanted line is searched for after the previous match,
    // so a line listed twice must occur twice in the journal.
    auto at = journal.begin();
    for (const auto& line : wanted) {
        at = std::find(at, journal.end(), line);
        // ASSERT_NE leaves this function only, not the test that called it, so the caller's later
        // checks still run. It also keeps the increment below from moving past the end.
        ASSERT_NE(at, journal.end()) << "missing in order: " << line << "\njournal:\n"
                                     << ::testing::PrintToString(journal);
        // Steps over the matched line. Without this, one "setSaveInfo" entry would satisfy both of
        // the entries wanted by CaptureIsSavedInTheCameraFolder.
        ++at;
    }
}

// The two frames have different endings, so the file shows whether the second PREVIEW replaced the
// first one's content or appended to it.
TEST_F(LenslinkProgram, PreviewFileHoldsTheLatestFrame) {
    const auto outcome = run(
        withOneCamera(R"({"liveView": {"frames": ["\u00ff\u00d8first", "\u00ff\u00d8second"]}})"),
        "CONNECT\nPREVIEW\nPREVIEW\n");
    // One reply to CONNECT and one to each PREVIEW. If the count differs the file would say
    // nothing useful, so the test stops here.
    ASSERT_EQ(splitLines(outcome.out).size(), 3u) << outcome.out << outcome.err;
    // The frames are written byte for byte as the camera delivered them.
    EXPECT_EQ(readFile(cameraFolder_ / "liveview.jpg"), "\xC3\xBF\xC3\x98second");
}

TEST_F(LenslinkProgram, CaptureIsSavedInTheCameraFolder) {
    const auto outcome = run(withOneCamera(R"({"jpeg": "JPEG BYTES",
        "properties": {"0x0707": "0x102"}, "releases": [[{"event": "download"}]]})"),
                             "CONNECT\nCAPTURE\n");
    // The download event names no file, so the simulated camera's default name is expected, with
    // the scenario's "jpeg" text as content.
    EXPECT_EQ(readFile(cameraFolder_ / "MIVO00001.JPG"), "JPEG BYTES") << outcome.out;
    // The save folder is set once by CONNECT and again by CAPTURE, hence two equal lines. The row
    // capture_save_folder_refused builds on the same count: its refusal starts with call 2, so
    // CONNECT succeeds and CAPTURE fails.
    expectInOrder(journal(), {"setSaveInfo 1 " + cameraFolder_.string() + " MIVO -1",
                              "setSaveInfo 1 " + cameraFolder_.string() + " MIVO -1"});
}

// No focus property is set, so the half press (2) is let go (1) before the forced releases begin.
// The empty lists make releases one and two bring no file, which pushes the helper on to the
// third, and only that one goes through sendCommand. Each press is followed by its own let-go: 2
// then 1, or 1 then 0.
TEST_F(LenslinkProgram, ForcedCaptureUsesTheControlCodeTwiceThenTheReleaseCommand) {
    run(withOneCamera(R"({"releases": [[], [], [{"event": "download"}]]})"), "CONNECT\nCAPTURE\n");
    expectInOrder(journal(),
                  {"setDeviceProperty 0x0001=2", "setDeviceProperty 0x0001=1",
                   "executeControlCodeValue 0xd2c2 2", "executeControlCodeValue 0xd2c2 1",
                   "executeControlCodeValue 0xd2c2 2", "executeControlCodeValue 0xd2c2 1",
                   "sendCommand 0 1", "sendCommand 0 0"});
}

// The property value 0x102 gives a lock at the first read. The half press must then stay down
// until the release command has gone down and up, so the let-go is the last of the four lines.
TEST_F(LenslinkProgram, FocusedCaptureHoldsTheHalfPressThroughTheRelease) {
    run(withOneCamera(
            R"({"properties": {"0x0707": "0x102"}, "releases": [[{"event": "download"}]]})"),
        "CONNECT\nCAPTURE\n");
    const auto lines = journal();
    expectInOrder(lines, {"setDeviceProperty 0x0001=2", "sendCommand 0 1", "sendCommand 0 0",
                          "setDeviceProperty 0x0001=1"});
    // expectInOrder() tolerates other lines in between, so an early let-go followed by a second
    // one would pass it. The count of one excludes that, and the count of zero shows that no
    // forced release was used.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "setDeviceProperty 0x0001=1"), 1);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "executeControlCodeValue 0xd2c2 2"), 0);
}

// The call is written to the journal although it is refused. The shutter never went down, so no
// "sendCommand 0 0" follows, but the half press did go down and has to be undone on this error
// path too.
TEST_F(LenslinkProgram, RefusedReleaseLetsTheHalfPressGo) {
    run(withOneCamera(
            R"({"properties": {"0x0707": "0x102"}, "results": {"sendCommand": "0x8402"}})"),
        "CONNECT\nCAPTURE\n");
    const auto lines = journal();
    expectInOrder(lines,
                  {"setDeviceProperty 0x0001=2", "sendCommand 0 1", "setDeviceProperty 0x0001=1"});
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "sendCommand 0 0"), 0);
}

// The scenario gives no value for the focus property, so the wait runs out. The button must be let
// go all the same, or the half press would outlast the failed command.
TEST_F(LenslinkProgram, AutofocusThatDoesNotLockLetsTheButtonGo) {
    run(withOneCamera(R"({"timeScale": 0.05})"), "CONNECT\nAUTOFOCUS\n");
    expectInOrder(journal(), {"setDeviceProperty 0x0001=2", "setDeviceProperty 0x0001=1"});
}

// A refused property is not fatal for the command: the reply stays OK, and the refusal shows up on
// the error stream only.
TEST_F(LenslinkProgram, RefusedStudioFlashPropertyCostsOneDiagnosticLine) {
    const auto outcome =
        run(withOneCamera(R"({"rejectSet": {"0x010B": "0x8402"}})"), "CONNECT\nSTUDIO_FLASH_ON\n");
    EXPECT_EQ(splitLines(outcome.out),
              (std::vector<std::string>{"OK\tCONNECT\tILCE-7M4", "OK\tSTUDIO_FLASH_ON"}));
    // The message gives the property in decimal while the journal uses hex: 0x010B is 1 * 256 + 11
    // = 267. Comparing the whole stream also proves that nothing else was written there.
    EXPECT_EQ(outcome.err, "Sony property 267 could not be set to 3: Sony SDK error 0x8402\n");
    // The refused property is in the middle of the three, so the last line shows that the sequence
    // went on after the refusal.
    expectInOrder(journal(), {"setDeviceProperty 0x01a5=1", "setDeviceProperty 0x010b=3",
                              "setDeviceProperty 0x0118=2"});
}

// No STUDIO_FLASH_ON came before, so the properties still have the values the camera started with.
TEST_F(LenslinkProgram, StudioFlashOffLeavesAnUnchangedPropertyAlone) {
    const auto outcome = run(oneCamera, "CONNECT\nSTUDIO_FLASH_OFF\n");
    EXPECT_EQ(splitLines(outcome.out).back(), "OK\tSTUDIO_FLASH_OFF");
    // The prefix test covers a write to any property with any value, including a refused one,
    // because the journal records the attempt.
    for (const auto& line : journal()) {
        EXPECT_EQ(line.rfind("setDeviceProperty", 0), std::string::npos) << line;
    }
}

// The second CONNECT is still answered with OK, as connect_and_probe shows, so only the journal
// can tell whether the SDK was called again.
TEST_F(LenslinkProgram, SecondConnectDoesNotCallTheSdk) {
    run(oneCamera, "CONNECT\nCONNECT\n");
    const auto lines = journal();
    // The trailing space belongs to the prefix and the match is tied to the start of the line, so
    // "disconnect 1" is not counted. The enumeration is counted as well, since a second search for
    // cameras would also be a call.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.rfind("connect ", 0) == 0; }),
              1);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "enumCameraObjects 3"), 1);
}

// The connect call itself succeeded and handed out handle 1; the error came later as an event. The
// handle must therefore be released, and before the SDK as a whole is.
TEST_F(LenslinkProgram, FailedConnectionReleasesTheDevice) {
    run(withOneCamera(R"({"onConnect": [{"event": "error", "code": "0x8402"}]})"), "CONNECT\n");
    expectInOrder(journal(), {"connect ILCE-7M4 -> 1", "releaseDevice 1", "release"});
}

// Here the connection was already up when the folder was refused, so the camera has to be
// disconnected before its handle is released.
TEST_F(LenslinkProgram, RefusedSaveFolderDisconnectsTheCamera) {
    run(withOneCamera(R"({"results": {"setSaveInfo": "0x8201"}})"), "CONNECT\n");
    expectInOrder(journal(),
                  {"connect ILCE-7M4 -> 1", "setSaveInfo 1 " + cameraFolder_.string() + " MIVO -1",
                   "disconnect 1", "releaseDevice 1"});
}

// The camera goes away during CAPTURE, which leaves handle 1 to be released. That has to happen
// before the next connect call, which returns handle 2; shutdown then disconnects and releases
// handle 2.
TEST_F(LenslinkProgram, ReconnectReleasesTheLostDeviceFirst) {
    const auto outcome = run(withOneCamera(R"({"properties": {"0x0707": "0x102"},
        "releases": [[{"event": "disconnected", "code": "0x8000"}]]})"),
                             "CONNECT\nCAPTURE\nCONNECT\n");
    const auto lines = splitLines(outcome.out);
    // The four lines are the first CONNECT reply, the CAPTURING event, the error reply to CAPTURE
    // and the second CONNECT reply.
    ASSERT_EQ(lines.size(), 4u) << outcome.out;
    EXPECT_EQ(lines.back(), "OK\tCONNECT\tILCE-7M4");
    expectInOrder(journal(), {"connect ILCE-7M4 -> 1", "releaseDevice 1", "connect ILCE-7M4 -> 2",
                              "disconnect 2", "releaseDevice 2", "release"});
}

// The input has no line feed, so the command becomes a line only when the stream ends. It is still
// carried out, and the shutdown that follows adds nothing to the output.
TEST_F(LenslinkProgram, EndOfInputShutsDownWithoutAReply) {
    const auto outcome = run(oneCamera, "CONNECT");
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_EQ(outcome.out, "OK\tCONNECT\tILCE-7M4\n");
    expectInOrder(journal(),
                  {"connect ILCE-7M4 -> 1", "disconnect 1", "releaseDevice 1", "release"});
}

TEST_F(LenslinkProgram, EmptyInputExitsAtOnce) {
    // With no command at all, even the journal file is not expected to hold a line.
    const auto outcome = run(oneCamera, "");
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_EQ(outcome.out, "");
    EXPECT_TRUE(journal().empty()); // the SDK was never started, so it is not released either
}

TEST_F(LenslinkProgram, QuitIsAnsweredBeforeTheCameraIsDisconnected) {
    // The camera never confirms the disconnection, so the helper waits out its 3 seconds after
    // the reply: the reply is there while the helper is still running.
    auto helper = start(withOneCamera(R"({"timeScale": 1, "onDisconnect": []})"));
    // The reply is awaited before QUIT is sent, so the camera is known to be connected and the
    // shutdown has something to disconnect.
    helper->write("CONNECT\n");
    EXPECT_EQ(helper->readLine(60s), "OK\tCONNECT\tILCE-7M4");
    // PROBE goes out in the same write as QUIT, so it is already waiting when QUIT is handled. It
    // must not get a reply.
    helper->write("QUIT\nPROBE\n");
    EXPECT_EQ(helper->readLine(60s), "OK\tQUIT");
    // This check depends on the disconnection wait being long enough to be observed, which is why
    // the scenario sets timeScale to 1 in place of the 0.2 that start() would fill in.
    EXPECT_TRUE(helper->running());
    const auto outcome = helper->finish(60s);
    EXPECT_EQ(outcome.exitCode, 0);
    // The two replies taken by readLine() are no longer part of this text, so an empty string
    // means that PROBE went unanswered.
    EXPECT_EQ(outcome.out, ""); // nothing after the reply to QUIT
    expectInOrder(journal(), {"disconnect 1", "releaseDevice 1", "release"});
}

// start() always writes valid JSON, so this test builds its file and environment itself. There is
// no journal to look at, because its path would have come from the scenario.
TEST_F(LenslinkProgram, UnreadableScenarioLeavesTheHelperRunningWithoutSdk) {
    const auto file = root_ / "broken.json";
    std::ofstream(file) << "{ not json";
    std::vector<std::string> environment = {"PROGRAMDATA=" + (root_ / "programdata").string(),
                                            "XDG_STATE_HOME=" + (root_ / "state").string(),
                                            "HOME=" + (root_ / "home").string(),
                                            "LENSLINK_SIM_SCENARIO=" + file.string()};
    testing::HelperProcess helper(LENSLINK_PROGRAM, environment);
    helper.write("PROBE\nQUIT\n");
    const auto outcome = helper.finish(60s);
    EXPECT_EQ(outcome.exitCode, 0);
    // The failure is reported per command, with the same message as in sdk_does_not_start, and the
    // helper goes on to answer QUIT and exits with 0.
    EXPECT_EQ(outcome.out, "ERR\tSony Camera Remote SDK initialization failed.\nOK\tQUIT\n");
    // Only a fragment is looked for, so the rest of the diagnostic may change without breaking the
    // test.
    EXPECT_NE(outcome.err.find("cannot be used"), std::string::npos) << outcome.err;
}

} // namespace
} // namespace lenslink
