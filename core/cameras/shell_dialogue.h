#pragma once

#include "platform/exit_status.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The text side of the gphoto2 shell dialogue, apart from any process: a command is one line, a
// reply ends with the prompt's last four bytes, and error markers anywhere in a reply make the
// command a failure.
namespace nativecore::cameras {

// gphoto2's prompt ends with these four bytes, and only the prompt does.
inline constexpr std::string_view shellPromptEnd = " /> ";

// Gathers the bytes of one reply as they arrive, in pieces of any size.
class ShellReplyAssembler {
  public:
    // Appends a piece; true once the bytes so far end with the prompt.
    bool append(std::string_view piece);
    bool complete() const;
    const std::string& bytes() const { return bytes_; }
    std::string take();

  private:
    std::string bytes_;
};

// "*** Error" or "ERROR:", case kept, anywhere in the text.
bool hasShellErrorMarker(std::string_view reply);

// The lines of a text cut at line feeds, a carriage return before a line feed dropped.
std::vector<std::string_view> listingLines(std::string_view text);

// The value of the first "Current:" line of a configuration listing that has one.
std::optional<std::string> configCurrentValue(std::string_view listing);

// The position of choice `label` in a configuration listing ("Choice: 3 Press Half AF").
std::optional<std::uint32_t> gphoto_choice_index(std::string_view listing, std::string_view label);

// Removes every entry of folder whose name begins with "capt". Never fails.
void clear_capture_files(const std::filesystem::path& folder);

// An exit status as the one-shot run logs it: "exit code: 1", codes with the highest bit set in
// hexadecimal ("exit code: 0xc0000005"); a child ended by a signal as the platform words it.
std::string gphotoExitStatusText(const platform::ExitStatus& status);

// An exit status as the ended-shell report logs it: "1 (0x00000001)", "-2 (0xFFFFFFFE)".
std::string shellExitStatusText(const platform::ExitStatus& status);

// The text in double quotes with quotes, backslashes and control characters escaped.
std::string quotedText(std::string_view text);

// Both ends trimmed of Unicode white space.
std::string trimmed(std::string_view text);

} // namespace nativecore::cameras
