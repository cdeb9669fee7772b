#pragma once

#include <string>
#include <string_view>

// UTF-8 checks for texts that come from the system (spooler names, settings files).
namespace platform {

// True when the bytes are well-formed UTF-8: no overlong forms, no surrogates, nothing above
// U+10FFFF, no sequence cut short.
bool isValidUtf8(std::string_view bytes);

// The bytes as UTF-8 text, every ill-formed sequence replaced by U+FFFD.
std::string replaceInvalidUtf8(std::string_view bytes);

} // namespace platform
