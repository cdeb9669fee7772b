#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The few cryptographic primitives the programs share, on OpenSSL. Byte strings are held in
// std::string; nothing here is tied to Qt, so the native core and devcloud may use it too.
// Every function throws std::runtime_error when OpenSSL reports a failure.
namespace platform {

// count bytes from the system's cryptographically secure generator.
std::string secureRandomBytes(std::size_t count);
// A secure random integer from 0 up to, not including, bound (which must not be 0); uniform.
std::uint64_t secureRandomBelow(std::uint64_t bound);

// The 32-byte SHA-256 digest.
std::string sha256(std::string_view data);
// PBKDF2 with HMAC-SHA-256, a derived key of keyLength bytes.
std::string pbkdf2HmacSha256(std::string_view password, std::string_view salt, int iterations,
                             std::size_t keyLength = 32);

// Comparison whose time does not depend on where the texts differ.
bool constantTimeEquals(std::string_view a, std::string_view b);

// Lower-case hexadecimal text, two digits a byte.
std::string toLowerHex(std::string_view bytes);
// The bytes of hexadecimal text (either case); false, and out left empty, for anything else.
bool fromHex(std::string_view text, std::string& out);

} // namespace platform
