/*
 * Trims Unicode white space from both ends of UTF-8 text by whole characters and returns a view
 * into the caller's text, so nothing is copied and the text must outlive the result. One loop
 * moves forward with lengthAt, the other steps back over continuation bytes; both ask decode and
 * isWhitespace whether to go on.
 */
#include "core/hardware/setting_text.h"

#include <cstddef>
#include <cstdint>

namespace nativecore::hardware {
namespace {

bool isWhitespace(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

bool isContinuation(char byte) {
    return (static_cast<std::uint8_t>(byte) & 0xC0) == 0x80;
}

// The code point of the sequence text[at, at + length); ill-formed input gives no white space.
char32_t decode(std::string_view text, std::size_t at, std::size_t length) {
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[at + i]); };
    if (length == 1 && byte(0) < 0x80) {
        return byte(0);
    }
    if (length == 2 && (byte(0) & 0xE0) == 0xC0) {
        return (char32_t(byte(0) & 0x1F) << 6) | (byte(1) & 0x3F);
    }
    // For E3 80 80 this gives 3 << 12 = 0x3000, the ideographic space.
    if (length == 3 && (byte(0) & 0xF0) == 0xE0) {
        return (char32_t(byte(0) & 0x0F) << 12) | (char32_t(byte(1) & 0x3F) << 6) |
               (byte(2) & 0x3F);
    }
    // Longer sequences hold no white space; ill-formed ones count as text.
    return 0xFFFD;
}

// The length of the sequence that starts at text[at].
std::size_t lengthAt(std::string_view text, std::size_t at) {
    std::size_t length = 1;
    // Stops at four bytes, the longest UTF-8 sequence, and at the end of the text.
    while (at + length < text.size() && isContinuation(text[at + length]) && length < 4) {
        ++length;
    }
    return length;
}

} // namespace

std::string_view trimWhitespace(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        const std::size_t length = lengthAt(text, begin);
        if (!isWhitespace(decode(text, begin, length))) {
            break;
        }
        begin += length;
    }
    std::size_t end = text.size();
    // With the bytes 41 C2 A0 the walk back stops at C2, the pair decodes to 0xA0 and end drops
    // from 3 to 1. Blank text never enters, as begin has already reached the end.
    while (end > begin) {
        std::size_t start = end - 1;
        while (start > begin && isContinuation(text[start])) {
            --start;
        }
        if (!isWhitespace(decode(text, start, end - start))) {
            break;
        }
        end = start;
    }
    return text.substr(begin, end - begin);
}

} // namespace nativecore::hardware
