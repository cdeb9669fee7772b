/*
 * Pins down the helper's line protocol from both ends: the exact bytes of reply and event lines,
 * the command words that are accepted, and how a byte stream is cut into lines. Each of the three
 * tables has a row struct, a parameterized test that runs one row, and an instantiation that lists
 * the rows. The row's name serves both as the test's suffix and as the text printed on failure.
 * Input cleaning has a plain test of its own, because the command table already depends on it.
 */
#include "lenslink/line_framer.h"
#include "lenslink/line_protocol.h"

#include <functional>
#include <gtest/gtest.h>
#include <vector>

namespace lenslink {
namespace {

// One row for each form of line the helper writes.
struct LineForm {
    const char* name;
    // A function rather than a finished string, so the formatting runs inside the test body and a
    // failure there belongs to this row, not to the building of the table.
    std::function<std::string()> produce;
    // The full line including its line end, so a missing or doubled newline fails the row too.
    std::string expected;
};

// GoogleTest finds this overload through the row's namespace. Without it a failure would show the
// struct as raw bytes.
void PrintTo(const LineForm& row, std::ostream* out) {
    *out << row.name;
}

class ReplyLineTest : public ::testing::TestWithParam<LineForm> {};

TEST_P(ReplyLineTest, WritesTheLineForm) {
    EXPECT_EQ(GetParam().produce(), GetParam().expected);
}

// Tabs separate the fields of an OK line, so a tab inside a value has to become a space: the model
// "ILCE\t7" comes out as "ILCE 7" and the reply still has three fields. An empty model keeps its
// separator ("CONNECT\t"), while a command without a value, such as AUTOFOCUS, ends right after
// its word. An error message is a single field, so each tab, CR and LF in it turns into one space.
// The names must be unique and use only letters, digits and underscores, since they become test
// names.
INSTANTIATE_TEST_SUITE_P(
    Forms, ReplyLineTest,
    ::testing::Values(
        LineForm{"ok_probe", [] { return formatOkLine(okBody(Command::probe, "ILCE-7M4")); },
                 "OK\tPROBE\tILCE-7M4\n"},
        LineForm{"ok_connect", [] { return formatOkLine(okBody(Command::connect, "ILCE-7M4")); },
                 "OK\tCONNECT\tILCE-7M4\n"},
        LineForm{"ok_connect_empty_model",
                 [] { return formatOkLine(okBody(Command::connect, "")); }, "OK\tCONNECT\t\n"},
        LineForm{"ok_connect_model_with_tab",
                 [] { return formatOkLine(okBody(Command::connect, "ILCE\t7")); },
                 "OK\tCONNECT\tILCE 7\n"},
        LineForm{
            "ok_preview",
            [] { return formatOkLine(okBody(Command::preview, "/data/sony-camera/liveview.jpg")); },
            "OK\tPREVIEW\t/data/sony-camera/liveview.jpg\n"},
        LineForm{"ok_autofocus", [] { return formatOkLine(okBody(Command::autofocus)); },
                 "OK\tAUTOFOCUS\n"},
        LineForm{"ok_studio_flash_on", [] { return formatOkLine(okBody(Command::studioFlashOn)); },
                 "OK\tSTUDIO_FLASH_ON\n"},
        LineForm{"ok_studio_flash_off",
                 [] { return formatOkLine(okBody(Command::studioFlashOff)); },
                 "OK\tSTUDIO_FLASH_OFF\n"},
        LineForm{"ok_capture_focused",
                 [] { return formatOkLine(captureOkBody("/d/MIVO00001.JPG", false)); },
                 "OK\tCAPTURE\t/d/MIVO00001.JPG\tforced=0\n"},
        LineForm{"ok_capture_forced",
                 [] { return formatOkLine(captureOkBody("/d/MIVO00001.JPG", true)); },
                 "OK\tCAPTURE\t/d/MIVO00001.JPG\tforced=1\n"},
        LineForm{"ok_capture_path_with_newline",
                 [] { return formatOkLine(captureOkBody("/d/a\nb.JPG", false)); },
                 "OK\tCAPTURE\t/d/a b.JPG\tforced=0\n"},
        LineForm{"ok_quit", [] { return formatOkLine(okBody(Command::quit)); }, "OK\tQUIT\n"},
        LineForm{"ok_without_body", [] { return formatOkLine(""); }, "OK\n"},
        LineForm{"err_message", [] { return formatErrorLine("Sony autofocus did not lock."); },
                 "ERR\tSony autofocus did not lock.\n"},
        LineForm{"err_message_with_tab_cr_lf", [] { return formatErrorLine("a\tb\rc\nd"); },
                 "ERR\ta b c d\n"},
        LineForm{"err_unknown_lower_case",
                 [] { return formatErrorLine(unknownCommandMessage(sanitizeLine("capture"))); },
                 "ERR\tUnknown Sony helper command: capture\n"},
        LineForm{"err_unknown_trailing_tab",
                 [] { return formatErrorLine(unknownCommandMessage(sanitizeLine("CAPTURE\t"))); },
                 "ERR\tUnknown Sony helper command: CAPTURE \n"},
        LineForm{"event_capturing", [] { return formatEventLine("CAPTURING"); },
                 "EVENT\tCAPTURING\n"},
        LineForm{"event_forced", [] { return formatEventLine("FORCED"); }, "EVENT\tFORCED\n"},
        LineForm{"event_retrying", [] { return formatEventLine("RETRYING"); }, "EVENT\tRETRYING\n"},
        LineForm{"event_downloading", [] { return formatEventLine("DOWNLOADING"); },
                 "EVENT\tDOWNLOADING\n"}),
    [](const auto& info) { return std::string(info.param.name); });

struct CommandRow {
    const char* name;
    std::string line;
    // Empty when the line is no command at all.
    std::optional<Command> expected;
};

void PrintTo(const CommandRow& row, std::ostream* out) {
    *out << row.name;
}

class CommandParseTest : public ::testing::TestWithParam<CommandRow> {};

TEST_P(CommandParseTest, MatchesWholeLinesExactly) {
    // The line is cleaned before it is matched, so "CAPTURE\t" and "CAPTURE\r" both reach the
    // parser as "CAPTURE " and fail on the trailing space.
    EXPECT_EQ(parseCommand(sanitizeLine(GetParam().line)), GetParam().expected);
}

// The upper rows hold one accepted word per command; the lower ones show that case counts, that
// nothing is trimmed, and that neither an argument nor a mere prefix is tolerated. The CR row does
// not affect clients that end lines with CRLF, because the framer removes that CR earlier.
INSTANTIATE_TEST_SUITE_P(
    Lines, CommandParseTest,
    ::testing::Values(CommandRow{"probe", "PROBE", Command::probe},
                      CommandRow{"connect", "CONNECT", Command::connect},
                      CommandRow{"preview", "PREVIEW", Command::preview},
                      CommandRow{"autofocus", "AUTOFOCUS", Command::autofocus},
                      CommandRow{"flash_on", "STUDIO_FLASH_ON", Command::studioFlashOn},
                      CommandRow{"flash_off", "STUDIO_FLASH_OFF", Command::studioFlashOff},
                      CommandRow{"capture", "CAPTURE", Command::capture},
                      CommandRow{"quit", "QUIT", Command::quit},
                      CommandRow{"lower_case", "capture", std::nullopt},
                      CommandRow{"trailing_space", "CAPTURE ", std::nullopt},
                      CommandRow{"trailing_tab", "CAPTURE\t", std::nullopt},
                      CommandRow{"trailing_cr", "CAPTURE\r", std::nullopt},
                      CommandRow{"leading_space", " QUIT", std::nullopt},
                      CommandRow{"argument", "CONNECT now", std::nullopt},
                      CommandRow{"prefix_only", "STUDIO_FLASH", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SanitizeLine, ReplacesOnlyTabCrAndLfAndKeepsTheLength) {
    // Holds 13 bytes: a tab, a CR LF pair, doubled and outer spaces, a control byte and a two-byte
    // UTF-8 character. The pair must become two spaces, not one, and everything except tab, CR and
    // LF must pass through unchanged.
    const std::string text = " a\tb\r\nc  \x01\xC3\xA9 ";
    const auto copy = sanitizeLine(text);
    EXPECT_EQ(copy, " a b  c  \x01\xC3\xA9 ");
    EXPECT_EQ(copy.size(), text.size());
}

struct FramingRow {
    const char* name;
    // Each element is fed on its own, as one read from the stream would be.
    std::vector<std::string> chunks;
    // Whether the stream ends after the last chunk, which decides what happens to an unfinished
    // line.
    bool ended;
    std::vector<std::string> lines;
};

void PrintTo(const FramingRow& row, std::ostream* out) {
    *out << row.name;
}

class LineFramerTest : public ::testing::TestWithParam<FramingRow> {};

TEST_P(LineFramerTest, CutsLines) {
    LineFramer framer;
    // All chunks go in before the first line is taken out, so the framer has to hold several
    // finished lines and return them in order.
    for (const auto& chunk : GetParam().chunks) {
        framer.feed(chunk);
    }
    if (GetParam().ended) {
        // The end of input turns a leftover without a newline into a last line. Without this call
        // "CAPTURE" stays pending, as the partial_line_waits row expects.
        framer.finish();
    }
    std::vector<std::string> lines;
    // An empty line must still count as a result here, or the empty_lines row would stop before it
    // reached PROBE.
    while (auto line = framer.next()) {
        lines.push_back(*line);
    }
    EXPECT_EQ(lines, GetParam().lines);
}

// A CR is dropped only directly before an LF, and only one of them: "A\r\r\n" yields "A\r", and
// "CONNECT\r" at the end of input keeps its CR. The rule must hold across chunks as well: "ECT\r"
// followed by "\nQU" still completes CONNECT. The last row makes sure that a line of 200000 bytes
// is neither cut nor refused.
INSTANTIATE_TEST_SUITE_P(
    Streams, LineFramerTest,
    ::testing::Values(
        FramingRow{"lf", {"CONNECT\nQUIT\n"}, false, {"CONNECT", "QUIT"}},
        FramingRow{"crlf", {"CONNECT\r\nQUIT\r\n"}, false, {"CONNECT", "QUIT"}},
        FramingRow{"cr_inside_line_kept", {"A\rB\n"}, false, {"A\rB"}},
        FramingRow{"only_the_last_cr_dropped", {"A\r\r\n"}, false, {"A\r"}},
        FramingRow{"empty_lines", {"\n\r\nPROBE\n"}, false, {"", "", "PROBE"}},
        FramingRow{
            "split_across_reads", {"CONN", "ECT\r", "\nQU", "IT\n"}, false, {"CONNECT", "QUIT"}},
        FramingRow{"partial_line_waits", {"CAPTURE"}, false, {}},
        FramingRow{"final_line_without_lf", {"PROBE\nCAPTURE"}, true, {"PROBE", "CAPTURE"}},
        FramingRow{"final_cr_without_lf_kept", {"CONNECT\r"}, true, {"CONNECT\r"}},
        FramingRow{"nothing_after_last_lf", {"QUIT\n"}, true, {"QUIT"}},
        FramingRow{
            "long_line", {std::string(200000, 'x') + "\n"}, false, {std::string(200000, 'x')}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace lenslink
