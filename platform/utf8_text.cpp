/*
 * Walks a byte string one UTF-8 sequence at a time, deciding at each position how many bytes form
 * a well-formed sequence. Validation stops at the first position where none starts, while repair
 * writes a replacement there and moves on. Both rest on the same check, so repaired text passes
 * validation.
 */
#include "platform/utf8_text.h"

#include <cstddef>
#include <cstdint>

namespace platform {
namespace {

// The length of the well-formed sequence that starts at bytes[at], or 0 when none does there.
std::size_t sequenceLength(std::string_view bytes, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); };
    const std::uint8_t lead = byte(at);
    if (lead < 0x80) {
        return 1;
    }
    std::size_t length = 0;
    std::uint8_t low = 0x80;
    std::uint8_t high = 0xBF;
    // C0 and C1 are left out since they could only begin overlong forms of ASCII; like stray
    // continuation bytes and F5 to FF, they end in the last branch.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) {
            low = 0xA0; // no overlong forms
        } else if (lead == 0xED) {
            high = 0x9F; // no surrogates
        }
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) {
            low = 0x90;
        } else if (lead == 0xF4) {
            high = 0x8F; // nothing above U+10FFFF
        }
    } else {
        return 0;
    }
    // Must come before the reads below, as string_view's [] does no bounds check. For
    // "ab\xE2\x82", 2 + 3 exceeds 4.
    if (at + length > bytes.size()) {
        return 0;
    }
    // Only the second byte has a lead-dependent range: ED A0 fails because A0 is above 9F.
    if (byte(at + 1) < low || byte(at + 1) > high) {
        return 0;
    }
    for (std::size_t i = 2; i < length; ++i) {
        if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) {
            return 0;
        }
    }
    return length;
}

} // namespace

bool isValidUtf8(std::string_view bytes) {
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t length = sequenceLength(bytes, at);
        if (length == 0) {
            return false;
        }
        at += length;
    }
    return true;
}

std::string replaceInvalidUtf8(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size());
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t length = sequenceLength(bytes, at);
        if (length == 0) {
            text += "\xEF\xBF\xBD";
            ++at;
            // The continuation bytes of a broken sequence belong to the one replacement.
            while (at < bytes.size() && (static_cast<std::uint8_t>(bytes[at]) & 0xC0) == 0x80) {
                ++at;
            }
            continue;
        }
        text.append(bytes.substr(at, length));
        at += length;
    }
    return text;
}

} // namespace platform
