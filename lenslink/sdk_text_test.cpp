/*
 * Pins down the exact texts and judgements of the SDK text functions, and the UTF-8 and UTF-16
 * conversions they are used with. Most tests are tables of input and expected result, with the
 * input added to the failure message.
 */
#include "lenslink/sdk/utf16.h"
#include "lenslink/sdk_text.h"

#include <gtest/gtest.h>

namespace lenslink {
namespace {

TEST(FormatSdkError, LowerCaseHexadecimalWithoutLeadingZeros) {
    const std::pair<std::uint32_t, const char*> rows[] = {
        {0x8402, "Sony SDK error 0x8402"},
        {0xFFFFFFFF, "Sony SDK error 0xffffffff"},
        {0x00020011, "Sony SDK error 0x20011"},
        {0xABC, "Sony SDK error 0xabc"},
        {0, "Sony SDK error 0x0"},
    };
    for (const auto& [code, text] : rows) {
        EXPECT_EQ(formatSdkError(code), text) << code;
    }
}

TEST(IsJpegFileName, JudgesTheLastNameOnly) {
    // The rows cover both separators, a folder that itself ends in .jpg, stream names after a
    // colon, and non-ASCII letters before and inside the extension.
    const std::pair<std::u16string, bool> rows[] = {
        {u"C:\\ProgramData\\Mivobox\\sony-camera\\MIVO00001.JPG", true},
        {u"/data/sony-camera/MIVO00001.jpg", true},
        {u"/data/MIVO00001.Jpeg", true},
        {u"/data/MIVO00001.jpeg", true},
        {u"/data/MIVO00001.ARW", false},
        {u"/data/photo.png", false},
        {u"/data/.jpg", false},
        {u"/data/MIVO00001", false},
        {u"/data/archive.jpg.zip", false},
        {u"/data/photo.jpg:stream", true},
        {u"/data/photo:x.jpg", false},
        {u"C:\\folder.jpg\\file", false},
        {u"/data/..", false},
        {u"/data/.", false},
        {u"/data/caf\u00e9.JPG", true},
        {u"/data/photo.jp\u0121", false},
        {u"", false},
    };
    for (const auto& [path, jpeg] : rows) {
        EXPECT_EQ(isJpegFileName(path), jpeg) << sdk::utf16ToUtf8(path);
    }
}

TEST(WideToAsciiModel, KeepsAsciiAndMarksEverythingElse) {
    EXPECT_EQ(wideToAsciiModel(std::nullopt), "");
    EXPECT_EQ(wideToAsciiModel(u"ILCE-7M4"), "ILCE-7M4");
    EXPECT_EQ(wideToAsciiModel(u"\u03b17 IV"), "?7 IV");
    // U+1F4F7 takes two UTF-16 units, and each one is marked.
    EXPECT_EQ(wideToAsciiModel(u"Cam \U0001F4F7"), "Cam ??");
    // The length 9 is given because a plain literal would end at the 0 unit, and the text after it
    // would never reach the function.
    EXPECT_EQ(wideToAsciiModel(std::u16string(u"ILCE\0junk", 9)), "ILCE");
    EXPECT_EQ(wideToAsciiModel(u"A\tB"), "A\tB");
}

TEST(Utf16, RoundTripsAndReplacesBrokenSequences) {
    // Holds a two-byte and a four-byte sequence; the latter becomes a surrogate pair in UTF-16 and
    // must be joined again.
    const std::string text = "/tmp/caf\xC3\xA9/\xF0\x9F\x93\xB7.JPG";
    EXPECT_EQ(sdk::utf16ToUtf8(sdk::utf8ToUtf16(text)), text);
    EXPECT_EQ(sdk::utf8ToUtf16("a\xC3"), u"a\uFFFD");
    // Each of the two bytes is replaced by itself, hence two marks.
    EXPECT_EQ(sdk::utf8ToUtf16("\xC0\xAF"), u"\uFFFD\uFFFD"); // overlong
    // The expected bytes are U+FFFD in UTF-8.
    EXPECT_EQ(sdk::utf16ToUtf8(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
}

} // namespace
} // namespace lenslink
