#pragma once

#include "platform/known_folders.h"

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

// Protection of small per-user secrets at rest (the operator's saved sign-in), standing in for
// the Windows data protection API: AES-256-GCM under a random key kept in a file that only the
// user can read. A protected text starts with kProtectedMagic, then the 12-byte nonce, the
// cipher text and the 16-byte tag; the magic is also the authenticated extra data, so a changed
// header is caught like a changed body. Plain JSON can never start with the magic, which is how
// a file of an earlier version, written in the clear, is told apart.
namespace platform {

inline constexpr std::string_view kProtectedMagic = "MIVOBOX-PROTECTED-1\n";

// Protection that failed: a missing or damaged key file, a text that was protected under
// another key or was changed, or an error of the cipher library.
class ProtectionError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class DataProtector {
  public:
    explicit DataProtector(std::filesystem::path keyFile);

    // "data-protection.key" in the product folder of the user's config folder (APPDATA, else
    // its XDG default).
    static std::filesystem::path defaultKeyFile(const KnownFolders& folders);

    const std::filesystem::path& keyFile() const { return keyFile_; }

    // Whether the bytes are in the protected form (they start with the magic).
    static bool isProtected(std::string_view data);

    // The protected form of plain. Creates the key file (0600) when it does
    // not exist yet.
    std::string protect(std::string_view plain) const;
    // The plain text of a protected form. Never creates a key.
    std::string unprotect(std::string_view data) const;

  private:
    std::string loadKey(bool create) const;

    std::filesystem::path keyFile_;
};

// Replaces the whole file with data, readable and writable by the user only (0600), through a
// temporary file in the same folder, so that a reader never sees half a write. Creates missing
// folders. Throws std::system_error on failure.
void writePrivateFile(const std::filesystem::path& file, std::string_view data);

// The whole content of a file. Throws std::system_error when it cannot be read.
std::string readWholeFile(const std::filesystem::path& file);

} // namespace platform
