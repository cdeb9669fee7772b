#pragma once

#include <string>
#include <string_view>

// The SDK speaks UTF-16; the Linux file functions and the helper's replies speak UTF-8.
namespace lenslink::sdk {

// Invalid sequences become U+FFFD.
std::u16string utf8ToUtf16(std::string_view text);
// Unpaired surrogates become U+FFFD.
std::string utf16ToUtf8(std::u16string_view text);

} // namespace lenslink::sdk
