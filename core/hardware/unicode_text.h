#pragma once

#include <string>
#include <string_view>

// Unicode-aware text helpers for texts that come from devices and the system, all UTF-8.
namespace nativecore::hardware {

// Removes Unicode white space (the White_Space property) at both ends.
std::string trimUnicodeWhitespace(std::string_view text);

// True when any code point is U+0000..U+001F or U+007F..U+009F.
bool hasControlCharacter(std::string_view text);

// Full Unicode case mappings, not tied to a language ("ß" upper-cases to "SS").
std::string toUnicodeUpper(std::string_view text);
std::string toUnicodeLower(std::string_view text);

// Folds A to Z onto a to z and compares byte by byte.
bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b);

// Decodes bytes as UTF-8, replacing every invalid sequence with U+FFFD.
std::string fromUtf8Lossy(std::string_view bytes);

} // namespace nativecore::hardware
