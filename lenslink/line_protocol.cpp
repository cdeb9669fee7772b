/*
 * Translates between text lines and Command values in both directions through one table of names.
 * Incoming text is expected to pass through sanitizeLine() before parseCommand(). Outgoing text is
 * sanitised while a body is built, and the format functions then add the prefix and line feed.
 */
#include "lenslink/line_protocol.h"

#include <array>
#include <utility>

namespace lenslink {

namespace {

// A command left out of this table could not be parsed, and commandName() would return an empty
// name for it.
constexpr std::array<std::pair<Command, std::string_view>, 8> commandNames = {{
    {Command::probe, "PROBE"},
    {Command::connect, "CONNECT"},
    {Command::preview, "PREVIEW"},
    {Command::autofocus, "AUTOFOCUS"},
    {Command::studioFlashOn, "STUDIO_FLASH_ON"},
    {Command::studioFlashOff, "STUDIO_FLASH_OFF"},
    {Command::capture, "CAPTURE"},
    {Command::quit, "QUIT"},
}};

} // namespace

std::string sanitizeLine(std::string_view text) {
    std::string copy(text);
    for (char& c : copy) {
        if (c == '\t' || c == '\r' || c == '\n') {
            c = ' ';
        }
    }
    return copy;
}

// The match is exact, including case and trailing spaces: "CAPTURE " names no command.
std::optional<Command> parseCommand(std::string_view sanitisedLine) {
    for (const auto& [command, name] : commandNames) {
        if (sanitisedLine == name) {
            return command;
        }
    }
    return std::nullopt;
}

std::string_view commandName(Command command) {
    for (const auto& [known, name] : commandNames) {
        if (known == command) {
            return name;
        }
    }
    return {};
}

// The body is not sanitised here, since its TABs separate fields; okBody() has already treated the
// variable text.
std::string formatOkLine(std::string_view body) {
    std::string line = "OK";
    if (!body.empty()) {
        line += '\t';
        line += body;
    }
    line += '\n';
    return line;
}

std::string formatErrorLine(std::string_view message) {
    return "ERR\t" + sanitizeLine(message) + '\n';
}

std::string formatEventLine(std::string_view name) {
    std::string line = "EVENT\t";
    line += name;
    line += '\n';
    return line;
}

std::string okBody(Command command) {
    return std::string(commandName(command));
}

std::string okBody(Command command, std::string_view text) {
    return okBody(command) + '\t' + sanitizeLine(text);
}

std::string captureOkBody(std::string_view path, bool forced) {
    return okBody(Command::capture, path) + (forced ? "\tforced=1" : "\tforced=0");
}

std::string unknownCommandMessage(std::string_view sanitisedLine) {
    return "Unknown Sony helper command: " + std::string(sanitisedLine);
}

} // namespace lenslink
