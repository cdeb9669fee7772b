/*
 * Feeds a table of byte strings to both functions and compares the verdict and the repaired text
 * with the expected ones. Valid rows must come back unchanged, and in the broken rows each
 * ill-formed run collapses into a single replacement.
 */
#include "platform/utf8_text.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(Utf8Text, ChecksAndRepairsWhatTheSystemHandsOver) {
    const struct {
        std::string bytes;
        bool valid;
        std::string repaired;
    } cases[] = {
        {"", true, ""},
        {"DP-DS620", true, "DP-DS620"},
        {"Drucker B\xC3\xBC"
         "ro \xE2\x82\xAC \xF0\x9F\x96\xA8",
         true,
         "Drucker B\xC3\xBC"
         "ro \xE2\x82\xAC \xF0\x9F\x96\xA8"},
        {"B\xFCro", false, "B\xEF\xBF\xBDro"},       // Latin-1, not UTF-8
        {"\xC0\xAF", false, "\xEF\xBF\xBD"},         // overlong "/"
        {"\xED\xA0\x80x", false, "\xEF\xBF\xBDx"},   // a surrogate
        {"\xF4\x90\x80\x80", false, "\xEF\xBF\xBD"}, // above U+10FFFF
        {"ab\xE2\x82", false, "ab\xEF\xBF\xBD"},     // cut short
        {"\x80\x80z", false, "\xEF\xBF\xBDz"},       // stray continuation bytes
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.bytes));
        EXPECT_EQ(isValidUtf8(c.bytes), c.valid);
        EXPECT_EQ(replaceInvalidUtf8(c.bytes), c.repaired);
        // Repair must leave nothing that validation rejects, whatever the row's expected text
        // says.
        EXPECT_TRUE(isValidUtf8(replaceInvalidUtf8(c.bytes)));
    }
}

} // namespace
} // namespace platform
