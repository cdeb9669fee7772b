#pragma once

#include <optional>
#include <string>
#include <string_view>

// The helper's line protocol on its standard streams: one command per input line, one reply line
// per non-empty command, event lines at any time. Pure text work, no I/O.
namespace lenslink {

enum class Command {
    probe,
    connect,
    preview,
    autofocus,
    studioFlashOn,
    studioFlashOff,
    capture,
    quit,
};

// A copy with every TAB, CR and LF replaced by one space; nothing else changes.
std::string sanitizeLine(std::string_view text);

// The command a sanitised line names exactly; absent for any other line.
std::optional<Command> parseCommand(std::string_view sanitisedLine);

// The command's name on the wire ("PROBE", "STUDIO_FLASH_ON", ...).
std::string_view commandName(Command command);

// Whole lines, each ended by a line feed.
std::string formatOkLine(std::string_view body);
std::string formatErrorLine(std::string_view message);
std::string formatEventLine(std::string_view name);

// Reply bodies: the command name, then the sanitised text (model or path); CAPTURE also carries
// whether the shutter went without a focus lock.
std::string okBody(Command command);
std::string okBody(Command command, std::string_view text);
std::string captureOkBody(std::string_view path, bool forced);

// The reply message for a line that names no command.
std::string unknownCommandMessage(std::string_view sanitisedLine);

} // namespace lenslink
