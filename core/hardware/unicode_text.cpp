/*
 * Trims, inspects, compares and case-maps UTF-8 text, with ICU supplying the Unicode rules.
 * Trimming and the control-character test walk the bytes through forEachCodePoint, whose visitor
 * returns false to stop early. Case mapping and lossy decoding convert to a UTF-16
 * icu::UnicodeString and back, and no state is kept between calls.
 */
#include "core/hardware/unicode_text.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

namespace nativecore::hardware {
namespace {

// Code points of `text` with their byte offsets; invalid bytes decode as negative values, which
// are neither white space nor control characters.
template <typename Visit>
void forEachCodePoint(std::string_view text, Visit visit) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    std::int32_t offset = 0;
    while (offset < length) {
        const std::int32_t start = offset;
        UChar32 c = 0;
        // U8_NEXT moves offset past at least one byte even on an ill-formed sequence, so the loop
        // ends for every input.
        U8_NEXT(bytes, offset, length, c);
        if (!visit(c, static_cast<std::size_t>(start), static_cast<std::size_t>(offset))) {
            return;
        }
    }
}

std::string toUtf8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

icu::UnicodeString fromUtf8(std::string_view text) {
    return icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
}

} // namespace

std::string trimUnicodeWhitespace(std::string_view text) {
    // Starting values are crossed over, so a text with nothing but white space leaves begin >=
    // end. For " a " the visit sets begin to 1 and end to 2.
    std::size_t begin = text.size();
    std::size_t end = 0;
    forEachCodePoint(text, [&](UChar32 c, std::size_t start, std::size_t next) {
        if (c < 0 || !u_isUWhiteSpace(c)) {
            begin = std::min(begin, start);
            end = next;
        }
        return true;
    });
    if (begin >= end) {
        return {};
    }
    return std::string(text.substr(begin, end - begin));
}

bool hasControlCharacter(std::string_view text) {
    bool found = false;
    forEachCodePoint(text, [&](UChar32 c, std::size_t, std::size_t) {
        // Each visit overwrites found, so the walk has to stop at the first hit or a later
        // ordinary character would clear it.
        found = (c >= 0 && c <= 0x1F) || (c >= 0x7F && c <= 0x9F);
        return !found;
    });
    return found;
}

std::string toUnicodeUpper(std::string_view text) {
    return toUtf8(fromUtf8(text).toUpper(icu::Locale::getRoot()));
}

std::string toUnicodeLower(std::string_view text) {
    return toUtf8(fromUtf8(text).toLower(icu::Locale::getRoot()));
}

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    // Equal lengths are a precondition of the loop, which indexes both texts with one counter.
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
        if (fold(a[i]) != fold(b[i])) {
            return false;
        }
    }
    return true;
}

std::string fromUtf8Lossy(std::string_view bytes) {
    return toUtf8(fromUtf8(bytes));
}

} // namespace nativecore::hardware
