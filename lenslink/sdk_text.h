#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Texts that come from or go to the SDK.
namespace lenslink {

// "Sony SDK error 0x" and the code in lower-case hexadecimal without leading zeros.
std::string formatSdkError(std::uint32_t code);

// Whether the file name (the last element of the path, up to a first ":") ends in .jpg or .jpeg
// in any case of the ASCII letters.
bool isJpegFileName(std::u16string_view path);

// The model name as ASCII: up to the first 0 unit, every unit from 128 on becomes "?".
std::string wideToAsciiModel(const std::optional<std::u16string>& model);

} // namespace lenslink
