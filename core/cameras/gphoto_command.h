#pragma once

#include "core/cameras/gphoto_context.h"
#include "core/cameras/outcome.h"
#include "platform/child_process.h"

#include <filesystem>
#include <string>
#include <vector>

// A gphoto2 process prepared but not started: the program and the exact environment every
// gphoto2 child receives. The environment is built for each child from the native core's own,
// which is never rewritten (several threads prepare children at once).
namespace nativecore::cameras {

struct GphotoCommand {
    std::filesystem::path root;
    std::filesystem::path binFolder;
    std::filesystem::path program;
    std::filesystem::path camlibs;
    std::filesystem::path iolibs;
    std::string pathValue; // the child's PATH: the program folder first
    std::vector<std::string> environment;

    // The options to start it with; arguments, working folder and streams are the caller's.
    platform::ChildProcessOptions options() const;
};

// Fails when the program is missing or a driver folder is missing (camera drivers first).
Outcome<GphotoCommand> gphoto_command_env(const GphotoContext& context);

// The child's PATH: the program folder, then the native core's PATH, unless that already begins
// with the program folder, as it does once the desktop host has pointed it there.
std::string gphotoPathValue(const std::filesystem::path& binFolder, const std::string& corePath);

// The system temporary folder of the native core: TMPDIR when set, else "/tmp".
std::filesystem::path systemTempFolder(const GphotoContext& context);

// The first three entries of a PATH value, for the log.
std::string pathHead(const std::string& pathValue);

} // namespace nativecore::cameras
