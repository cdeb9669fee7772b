/*
 * Wraps OpenSSL's random numbers, SHA-256 and PBKDF2, and converts bytes to and from hexadecimal
 * text. The cryptographic calls go through the CryptoLibrary table, so the first of them loads
 * libcrypto and may throw if that fails; the hexadecimal functions need no library. Lengths are
 * checked before they are narrowed to the int that some OpenSSL functions take.
 */
#include "platform/crypto.h"

#include "platform/crypto_library.h"

#include <array>
#include <climits>
#include <stdexcept>

namespace platform {
namespace {

// OpenSSL returns 1 for success, but failure may be 0 or negative, so anything other than 1
// throws.
void check(int result, const char* what) {
    if (result != 1) {
        throw std::runtime_error(what);
    }
}

// Gives 0 to 15, or -1 for any other character: `c` is 12, and so is `C`.
int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

} // namespace

std::string secureRandomBytes(std::size_t count) {
    std::string out(count, '\0');
    if (count > static_cast<std::size_t>(INT_MAX)) {
        throw std::runtime_error("too many random bytes asked for");
    }
    const CryptoLibrary& ssl = CryptoLibrary::get();
    check(ssl.RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(count)),
          "RAND_bytes failed");
    return out;
}

std::uint64_t secureRandomBelow(std::uint64_t bound) {
    if (bound == 0) {
        throw std::invalid_argument("secureRandomBelow: bound 0");
    }
    // Rejection sampling keeps the result uniform.
    const std::uint64_t limit = UINT64_MAX - UINT64_MAX % bound;
    // limit is a multiple of bound, so below it each remainder occurs equally often. For bound 7,
    // UINT64_MAX leaves remainder 1, so limit is UINT64_MAX - 1 and only the two highest values
    // are drawn again.
    for (;;) {
        std::uint64_t value = 0;
        for (char c : secureRandomBytes(sizeof value)) {
            // Without the cast a byte of 0x80 or more could be sign-extended where char is signed,
            // and would set all the higher bits of value.
            value = (value << 8) | static_cast<std::uint8_t>(c);
        }
        if (value < limit) {
            return value % bound;
        }
    }
}

std::string sha256(std::string_view data) {
    // The buffer fits OpenSSL's largest digest; the call stores the real length, and only that
    // many bytes are returned.
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    const CryptoLibrary& ssl = CryptoLibrary::get();
    check(
        ssl.EVP_Digest(data.data(), data.size(), digest.data(), &length, ssl.EVP_sha256(), nullptr),
        "SHA-256 failed");
    return std::string(reinterpret_cast<const char*>(digest.data()), length);
}

std::string pbkdf2HmacSha256(std::string_view password, std::string_view salt, int iterations,
                             std::size_t keyLength) {
    if (iterations < 1 || password.size() > static_cast<std::size_t>(INT_MAX) ||
        salt.size() > static_cast<std::size_t>(INT_MAX) ||
        keyLength > static_cast<std::size_t>(INT_MAX)) {
        throw std::invalid_argument("PBKDF2: parameters out of range");
    }
    std::string out(keyLength, '\0');
    const CryptoLibrary& ssl = CryptoLibrary::get();
    check(ssl.PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                                reinterpret_cast<const unsigned char*>(salt.data()),
                                static_cast<int>(salt.size()), iterations, ssl.EVP_sha256(),
                                static_cast<int>(out.size()),
                                reinterpret_cast<unsigned char*>(out.data())),
          "PBKDF2 failed");
    return out;
}

// Different lengths are rejected at once, so timing may reveal the length but not the position of
// a differing byte.
bool constantTimeEquals(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           CryptoLibrary::get().CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::string toLowerHex(std::string_view bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (char c : bytes) {
        // Made unsigned so that the shift yields an index from 0 to 15: 0xaf gives digits 10 and
        // 15, `af`.
        const auto byte = static_cast<std::uint8_t>(c);
        out += digits[byte >> 4];
        out += digits[byte & 15];
    }
    return out;
}

bool fromHex(std::string_view text, std::string& out) {
    out.clear();
    if (text.size() % 2 != 0) {
        return false;
    }
    // Collected apart from out, so that a bad digit halfway leaves out empty and not half filled.
    // Because out is cleared first, text must not be a view into it.
    std::string bytes;
    bytes.reserve(text.size() / 2);
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int high = hexValue(text[i]);
        const int low = hexValue(text[i + 1]);
        if (high < 0 || low < 0) {
            return false;
        }
        bytes += static_cast<char>((high << 4) | low);
    }
    out = std::move(bytes);
    return true;
}

} // namespace platform
