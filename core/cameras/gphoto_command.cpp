/*
 * Gathers what a gphoto2 child needs before anything is started: program, driver folders and a
 * complete environment list. gphoto_command_env resolves them from one runtime root and stops at
 * the first missing part, and options() later copies program and environment into the process
 * options.
 */
#include "core/cameras/gphoto_command.h"

#include "core/cameras/gphoto_runtime.h"

namespace nativecore::cameras {
namespace {

// Entries of a search path are separated by ":" here, where Windows uses ";".
constexpr char pathSeparator = ':';

std::string variableOr(const GphotoContext& context, const char* name, const char* fallback) {
    // The fallback replaces an unset variable only; a value that is present but empty is kept.
    return context.environment(name).value_or(fallback);
}

} // namespace

platform::ChildProcessOptions GphotoCommand::options() const {
    platform::ChildProcessOptions options;
    options.program = program.string();
    options.environment = environment;
    return options;
}

std::string gphotoPathValue(const std::filesystem::path& binFolder, const std::string& corePath) {
    // The separator is part of the comparison, so a folder that merely starts alike does not
    // match: with "/opt/g/bin" and a PATH of "/opt/g/bin2:/usr/bin" the result is
    // "/opt/g/bin:/opt/g/bin2:/usr/bin".
    const std::string head = binFolder.string() + pathSeparator;
    if (corePath.starts_with(head)) {
        return corePath;
    }
    return head + corePath;
}

std::filesystem::path systemTempFolder(const GphotoContext& context) {
    return context.environment("TMPDIR").value_or("/tmp");
}

std::string pathHead(const std::string& pathValue) {
    std::string head;
    std::size_t start = 0;
    // "a:b:c:d" gives "a:b:c". Allowing start to equal the size keeps an empty last entry, so "a:"
    // stays "a:".
    for (int entry = 0; entry < 3 && start <= pathValue.size(); ++entry) {
        const auto end = pathValue.find(pathSeparator, start);
        if (entry > 0) {
            head += pathSeparator;
        }
        head += pathValue.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    return head;
}

Outcome<GphotoCommand> gphoto_command_env(const GphotoContext& context) {
    GphotoCommand command;
    command.root = gphoto_runtime_dir(context);
    command.binFolder = gphoto_bin_dir(command.root);
    if (auto present = gphoto_exe_path(command.root); !present) {
        return fail(present.error());
    }
    command.program = gphotoProgramPath(command.root);
    command.pathValue = gphotoPathValue(command.binFolder, variableOr(context, "PATH", ""));
    auto camlibs = gphoto_camlibs_dir(command.root);
    if (!camlibs) {
        return fail(camlibs.error());
    }
    auto iolibs = gphoto_iolibs_dir(command.root);
    if (!iolibs) {
        return fail(iolibs.error());
    }
    command.camlibs = *camlibs;
    command.iolibs = *iolibs;
    const std::string temp = systemTempFolder(context).string();
    // Names are case-sensitive on Linux, so Path and PATH are separate entries with one value.
    // LANG=C keeps messages untranslated, which the English patterns in gphoto_error_code depend
    // on.
    command.environment = {
        "SystemRoot=" + variableOr(context, "SystemRoot", "C:\\Windows"),
        "WINDIR=" + variableOr(context, "WINDIR", "C:\\Windows"),
        "TEMP=" + temp,
        "TMP=" + temp,
        "USERPROFILE=" + variableOr(context, "USERPROFILE", ""),
        "Path=" + command.pathValue,
        "PATH=" + command.pathValue,
        "CAMLIBS=" + command.camlibs.string(),
        "IOLIBS=" + command.iolibs.string(),
        "LANG=C",
    };
    return command;
}

} // namespace nativecore::cameras
