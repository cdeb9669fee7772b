/*
 * Writes a shell script that plays the interpreter and reads back what it recorded. The two halves
 * share a folder layout: the script puts each fact into its own file there, and readFakeRecord
 * looks for the same file names, so both must change together.
 */
#include "fake_interpreter.h"

#include <fstream>
#include <sstream>

namespace quietshell::test {
namespace {

// Each argument goes into a file of its own, so that empty arguments, line ends and bytes that
// are not UTF-8 come back as they were.
constexpr const char* script = R"(#!/bin/sh
PATH=/usr/bin:/bin
if [ -n "$FAKE_RECORD" ]; then
    printf '%s' "$0" > "$FAKE_RECORD/program"
    i=0
    for argument in "$@"; do
        printf '%s' "$argument" > "$FAKE_RECORD/argument.$i"
        i=$((i + 1))
    done
    readlink /proc/$$/fd/0 | tr -d '\n' > "$FAKE_RECORD/stdin"
    read -r pid comm state ppid pgrp session rest < /proc/$$/stat
    printf '%s' "$session" > "$FAKE_RECORD/session"
    printf '%s' "$$" > "$FAKE_RECORD/pid"
fi
echo "first line to standard output"
echo "then a line to standard error" >&2
echo "last line to standard output"
if [ -n "$FAKE_SIGNAL" ]; then
    kill -s "$FAKE_SIGNAL" $$
fi
exit "${FAKE_EXIT:-0}"
)";

} // namespace

void writeFakeInterpreter(const std::filesystem::path& path, bool executable) {
    std::filesystem::create_directories(path.parent_path());
    {
        // The inner block closes the file before anyone can start it; Linux refuses to execute a
        // file that is still open for writing (ETXTBSY).
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << script;
    }
    std::filesystem::permissions(path, executable ? std::filesystem::perms::owner_all
                                                  : std::filesystem::perms::owner_read |
                                                        std::filesystem::perms::owner_write);
}

std::string readWholeFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

// The script writes "program" before its other files, so that file alone tells whether it ran.
std::optional<FakeRecord> readFakeRecord(const std::filesystem::path& folder) {
    if (!std::filesystem::exists(folder / "program")) {
        return std::nullopt;
    }
    FakeRecord record;
    record.program = readWholeFile(folder / "program");
    // An empty argument still leaves an empty file, so the first missing number ends the list.
    // Files of an earlier run with more arguments would be read as well, so the folder must be
    // emptied between such runs.
    for (int i = 0; std::filesystem::exists(folder / ("argument." + std::to_string(i))); ++i) {
        record.arguments.push_back(readWholeFile(folder / ("argument." + std::to_string(i))));
    }
    record.standardInput = readWholeFile(folder / "stdin");
    record.sessionId = readWholeFile(folder / "session");
    record.processId = readWholeFile(folder / "pid");
    return record;
}

} // namespace quietshell::test
