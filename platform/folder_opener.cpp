/*
 * Runs the opener program as a child process with the folder as its one argument and blocks until
 * that child ends. The environment is taken at construction, so later changes to this process's
 * variables do not reach the opener.
 */
#include "platform/folder_opener.h"

#include "platform/child_process.h"

#include <utility>

extern char** environ;

namespace platform {
namespace {

std::vector<std::string> processEnvironmentEntries() {
    std::vector<std::string> entries;
    // environ itself may be null, for instance after clearenv, and then the list is empty.
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        entries.emplace_back(*entry);
    }
    return entries;
}

} // namespace

DesktopFolderOpener::DesktopFolderOpener(std::string program)
    : DesktopFolderOpener(std::move(program), processEnvironmentEntries()) {}

DesktopFolderOpener::DesktopFolderOpener(std::string program, std::vector<std::string> environment)
    : program_(std::move(program)), environment_(std::move(environment)) {}

void DesktopFolderOpener::openFolder(const std::filesystem::path& folder) const {
    ChildProcessOptions options;
    options.program = program_;
    options.arguments = {folder.string()};
    options.environment = environment_;
    options.stdinMode = StreamMode::null;
    options.stdoutMode = StreamMode::null;
    options.stderrMode = StreamMode::null;
    ChildProcess opener(options);
    opener.wait();
}

} // namespace platform
