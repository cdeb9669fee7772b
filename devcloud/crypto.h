#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The few cryptographic helpers devcloud needs, on OpenSSL.
namespace devcloud {

std::string base64UrlEncode(std::string_view bytes);
// Accepts missing "=" padding; absent for any character outside the base64url alphabet.
std::optional<std::string> base64UrlDecode(std::string_view text);
std::string base64Encode(std::string_view bytes);

std::string hmacSha256(std::string_view key, std::string_view data);
std::string sha256Hex(std::string_view data);
std::string md5Base64(std::string_view data);
// PBKDF2 with HMAC-SHA256; the derived key is 32 bytes.
std::string pbkdf2Sha256(std::string_view password, std::string_view salt, int iterations);

std::string randomBytes(std::size_t count);
// Random lower-case hexadecimal text of 2 * bytes characters.
std::string randomHex(std::size_t bytes);
// A secure random integer below the bound (which must not be 0).
std::uint64_t randomBelow(std::uint64_t bound);

// Comparison whose time does not depend on where the texts differ.
bool constantTimeEquals(std::string_view a, std::string_view b);

std::string toHex(std::string_view bytes);

} // namespace devcloud
