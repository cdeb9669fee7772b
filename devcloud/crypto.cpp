/*
 * Supplies the encodings, digests and random values used by the rest of devcloud. Base64 is done
 * here by hand in two alphabets, HMAC and MD5 call OpenSSL directly, and the remaining operations
 * forward to the platform layer. Binary results travel as std::string holding raw bytes, and the
 * functions with Hex or Base64 in their names turn them into text. A failing OpenSSL call raises
 * an exception, whereas undecodable text gives an empty optional.
 */
#include "devcloud/crypto.h"

#include "platform/crypto.h"

#include <array>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <stdexcept>

namespace devcloud {
namespace {

constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// Differs from the alphabet above in its last two characters, which need no escaping in a URL.
constexpr char kBase64Url[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// Turns each 3 bytes into 4 characters of 6 bits. A remainder of 1 byte gives 2 characters and one
// of 2 bytes gives 3, filled up to 4 with "=" if pad is set: "M" (77) splits into 19 and 16, so
// "TQ==" or "TQ".
std::string encode(std::string_view bytes, const char* alphabet, bool pad) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        // The cast to uint8_t comes first because char may be signed; a byte of 0x80 or more would
        // otherwise sign-extend and overwrite its neighbours' bits.
        const auto n = (std::uint32_t(std::uint8_t(bytes[i])) << 16) |
                       (std::uint32_t(std::uint8_t(bytes[i + 1])) << 8) |
                       std::uint32_t(std::uint8_t(bytes[i + 2]));
        out += alphabet[(n >> 18) & 63];
        out += alphabet[(n >> 12) & 63];
        out += alphabet[(n >> 6) & 63];
        out += alphabet[n & 63];
    }
    const std::size_t rest = bytes.size() - i;
    if (rest > 0) {
        std::uint32_t n = std::uint32_t(std::uint8_t(bytes[i])) << 16;
        if (rest == 2) {
            n |= std::uint32_t(std::uint8_t(bytes[i + 1])) << 8;
        }
        out += alphabet[(n >> 18) & 63];
        out += alphabet[(n >> 12) & 63];
        if (rest == 2) {
            out += alphabet[(n >> 6) & 63];
        }
        if (pad) {
            out.append(3 - rest, '=');
        }
    }
    return out;
}

// Fits OpenSSL functions that return 1 for success; zero and negative results both throw.
void check(int ok, const char* what) {
    if (ok != 1) {
        throw std::runtime_error(what);
    }
}

} // namespace

std::string base64UrlEncode(std::string_view bytes) {
    return encode(bytes, kBase64Url, false);
}

std::string base64Encode(std::string_view bytes) {
    return encode(bytes, kBase64, true);
}

// Accepts text with or without padding, but just the URL alphabet: "+", "/" and whitespace make
// the whole text invalid. Empty text decodes to an empty string, which differs from the empty
// optional.
std::optional<std::string> base64UrlDecode(std::string_view text) {
    while (!text.empty() && text.back() == '=') {
        text.remove_suffix(1);
    }
    // One character left over after groups of four carries 6 bits, too few for a byte, so no
    // encoder produces such a length.
    if (text.size() % 4 == 1) {
        return std::nullopt;
    }
    std::string out;
    std::uint32_t buffer = 0;
    int bits = 0;
    for (char c : text) {
        int v;
        if (c >= 'A' && c <= 'Z') {
            v = c - 'A';
        } else if (c >= 'a' && c <= 'z') {
            v = c - 'a' + 26;
        } else if (c >= '0' && c <= '9') {
            v = c - '0' + 52;
        } else if (c == '-') {
            v = 62;
        } else if (c == '_') {
            v = 63;
        } else {
            return std::nullopt;
        }
        // Old bits shift out at the top harmlessly, since at most 12 are pending. For "TQ", 19 *
        // 64 + 16 = 1232 with 12 bits; shifting right by 4 gives 77, "M", and the last 4 bits are
        // dropped.
        buffer = (buffer << 6) | std::uint32_t(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += char((buffer >> bits) & 0xff);
        }
    }
    return out;
}

// Returns the 32 raw digest bytes, not hex, so the result can contain zero bytes and must be
// handled by its length.
std::string hmacSha256(std::string_view key, std::string_view data) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    if (HMAC(EVP_sha256(), key.data(), int(key.size()),
             reinterpret_cast<const unsigned char*>(data.data()), data.size(), digest.data(),
             &length) == nullptr) {
        throw std::runtime_error("HMAC-SHA256 failed");
    }
    return std::string(reinterpret_cast<const char*>(digest.data()), length);
}

std::string sha256Hex(std::string_view data) {
    return platform::toLowerHex(platform::sha256(data));
}

// Encodes the 16 raw digest bytes, not their hex form, which gives 24 characters ending in "==".
std::string md5Base64(std::string_view data) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> out{};
    unsigned int length = 0;
    check(EVP_Digest(data.data(), data.size(), out.data(), &length, EVP_md5(), nullptr),
          "digest failed");
    return base64Encode(std::string_view(reinterpret_cast<const char*>(out.data()), length));
}

std::string pbkdf2Sha256(std::string_view password, std::string_view salt, int iterations) {
    return platform::pbkdf2HmacSha256(password, salt, iterations);
}

std::string randomBytes(std::size_t count) {
    return platform::secureRandomBytes(count);
}

// The count is in bytes, so the text is twice as long: 16 gives 32 hex digits.
std::string randomHex(std::size_t bytes) {
    return toHex(randomBytes(bytes));
}

std::uint64_t randomBelow(std::uint64_t bound) {
    return platform::secureRandomBelow(bound);
}

bool constantTimeEquals(std::string_view a, std::string_view b) {
    return platform::constantTimeEquals(a, b);
}

std::string toHex(std::string_view bytes) {
    return platform::toLowerHex(bytes);
}

} // namespace devcloud
