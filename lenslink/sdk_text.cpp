/*
 * Turns SDK error codes and model names into plain text and tells JPEG files by name. The
 * functions keep no state, and characters outside ASCII are either replaced or make an extension
 * fail to match.
 */
#include "lenslink/sdk_text.h"

#include <cstdio>

namespace lenslink {

std::string formatSdkError(std::uint32_t code) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%x", static_cast<unsigned>(code));
    return std::string("Sony SDK error 0x") + digits;
}

bool isJpegFileName(std::u16string_view path) {
    // The SDK reports Windows paths, so both separators end a folder.
    auto name = path;
    if (const auto slash = name.find_last_of(u"\\/"); slash != std::u16string_view::npos) {
        name.remove_prefix(slash + 1);
    }
    // A stream name after ":" is not part of the file name.
    if (const auto colon = name.find(u':'); colon != std::u16string_view::npos) {
        name = name.substr(0, colon);
    }
    if (name == u"." || name == u"..") {
        return false;
    }
    const auto dot = name.rfind(u'.');
    // A dot at the start makes a hidden file, not an extension, so ".jpg" alone is refused.
    if (dot == std::u16string_view::npos || dot == 0) {
        return false;
    }
    std::string extension;
    // Only the extension has to be ASCII; a name such as café.JPG still passes.
    for (const char16_t unit : name.substr(dot)) {
        if (unit >= u'A' && unit <= u'Z') {
            extension += static_cast<char>(unit - u'A' + 'a');
        } else if (unit < 128) {
            extension += static_cast<char>(unit);
        } else {
            return false;
        }
    }
    return extension == ".jpg" || extension == ".jpeg";
}

std::string wideToAsciiModel(const std::optional<std::u16string>& model) {
    std::string text;
    if (!model) {
        return text;
    }
    for (const char16_t unit : *model) {
        if (unit == 0) {
            break;
        }
        // Works on UTF-16 units, so a character stored as a surrogate pair becomes two question
        // marks.
        text += unit < 128 ? static_cast<char>(unit) : '?';
    }
    return text;
}

} // namespace lenslink
