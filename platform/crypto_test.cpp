/*
 * Checks the digest and key derivation against fixed results, hexadecimal conversion in both
 * directions, and the range and variety of the random numbers.
 */
#include "platform/crypto.h"

#include <gtest/gtest.h>
#include <set>

namespace platform {
namespace {

std::string hexOf(std::string_view bytes) {
    return toLowerHex(bytes);
}

TEST(CryptoTest, DigestsMatchPublishedVectors) {
    EXPECT_EQ(hexOf(sha256("abc")),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // RFC 7914, section 11.
    EXPECT_EQ(hexOf(pbkdf2HmacSha256("passwd", "salt", 1, 64)),
              "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc"
              "49ca9cccf179b645991664b39d77ef317c71b845b1e30bd509112041d3a19783");
    EXPECT_THROW(pbkdf2HmacSha256("x", "salt", 0), std::invalid_argument);
}

TEST(CryptoTest, HexRoundTripAndRejectsNonHex) {
    // The explicit length is needed because the first byte is zero, where a plain C string would
    // end.
    const std::string bytes("\x00\x7f\x80\xff", 4);
    std::string back;
    ASSERT_TRUE(fromHex("007F80ff", back));
    EXPECT_EQ(back, bytes);
    EXPECT_EQ(toLowerHex(bytes), "007f80ff");
    // An odd length, a bad second digit, two bad digits, and an even length with a space inside.
    // back still holds bytes before the first of them, so the test also sees that it is cleared.
    for (const char* bad : {"0", "0g", "zz", "00 1"}) {
        EXPECT_FALSE(fromHex(bad, back)) << bad;
        EXPECT_TRUE(back.empty()) << bad;
    }
}

TEST(CryptoTest, RandomBelowStaysInRangeAndVaries) {
    std::set<std::uint64_t> seen;
    for (int i = 0; i < 200; ++i) {
        const auto value = secureRandomBelow(7);
        ASSERT_LT(value, 7u);
        seen.insert(value);
    }
    // 200 draws from seven values practically cannot hit three or fewer of them, so this fails
    // only for a generator that is stuck.
    EXPECT_GT(seen.size(), 3u);
    EXPECT_EQ(secureRandomBelow(1), 0u);
    EXPECT_THROW(secureRandomBelow(0), std::invalid_argument);
    EXPECT_NE(secureRandomBytes(16), secureRandomBytes(16));
    EXPECT_TRUE(constantTimeEquals("abc", "abc"));
    EXPECT_FALSE(constantTimeEquals("abc", "abd"));
    EXPECT_FALSE(constantTimeEquals("abc", "abcd"));
}

} // namespace
} // namespace platform
