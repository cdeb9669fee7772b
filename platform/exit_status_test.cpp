/*
 * Checks exit statuses in two ways: the wording and success flag of values built by hand, and the
 * decoding of what real /bin/sh children leave behind when they exit or kill themselves. The first
 * table holds cases a short script does not readily give, such as a core dump.
 */
#include "platform/child_process.h"
#include "platform/exit_status.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

using Kind = ExitStatus::Kind;

struct TextCase {
    ExitStatus status;
    const char* text;
    bool success;
};

// gtest finds this by the argument's namespace and prints the text instead of the struct's raw
// bytes.
void PrintTo(const TextCase& c, std::ostream* out) {
    *out << c.text;
}

// Signal 40 is a real-time signal on Linux and has no abbreviated name, so its text has no
// parentheses.
const TextCase textCases[] = {
    {{Kind::exited, 0, false}, "exit code 0", true},
    {{Kind::exited, 3, false}, "exit code 3", false},
    {{Kind::exited, 255, false}, "exit code 255", false},
    {{Kind::signalled, 9, false}, "killed by signal 9 (SIGKILL)", false},
    {{Kind::signalled, 15, false}, "killed by signal 15 (SIGTERM)", false},
    {{Kind::signalled, 11, true}, "killed by signal 11 (SIGSEGV), core dumped", false},
    {{Kind::signalled, 40, false}, "killed by signal 40", false},
    {{Kind::unknown, 0, false}, "exit status unknown", false},
};

class ExitStatusTextTest : public testing::TestWithParam<TextCase> {};

TEST_P(ExitStatusTextTest, SaysHowTheChildEnded) {
    EXPECT_EQ(GetParam().status.text(), GetParam().text);
    EXPECT_EQ(GetParam().status.success(), GetParam().success);
}

INSTANTIATE_TEST_SUITE_P(Statuses, ExitStatusTextTest, testing::ValuesIn(textCases));

struct RealCase {
    const char* script;
    ExitStatus status;
    const char* text;
};

void PrintTo(const RealCase& c, std::ostream* out) {
    *out << c.text;
}

// $$ is the shell's own process id, so the shell itself dies and signal 9 is reported, not the
// exit code 137 that a shell gives for a killed child of its own.
const RealCase realCases[] = {
    {"exit 0", {Kind::exited, 0, false}, "exit code 0"},
    {"exit 3", {Kind::exited, 3, false}, "exit code 3"},
    {"kill -KILL $$", {Kind::signalled, 9, false}, "killed by signal 9 (SIGKILL)"},
    {"kill -TERM $$", {Kind::signalled, 15, false}, "killed by signal 15 (SIGTERM)"},
};

class ExitStatusOfChildTest : public testing::TestWithParam<RealCase> {};

TEST_P(ExitStatusOfChildTest, DecodesWhatTheSystemReports) {
    ChildProcessOptions options;
    options.program = "/bin/sh";
    options.arguments = {"-c", GetParam().script};
    options.stdinMode = options.stdoutMode = options.stderrMode = StreamMode::null;
    ChildProcess child(options);
    const ExitStatus status = child.wait();
    // The defaulted comparison includes coreDumped, so the signal cases also require that no core
    // was dumped.
    EXPECT_EQ(status, GetParam().status);
    EXPECT_EQ(status.text(), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Children, ExitStatusOfChildTest, testing::ValuesIn(realCases));

} // namespace
} // namespace platform
