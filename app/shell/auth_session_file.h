#pragma once

#include "app/shell/mivo_auth_session.h"
#include "platform/data_protector.h"
#include "platform/known_folders.h"

#include <filesystem>
#include <optional>

namespace mivo::shell {

inline constexpr char kAuthSessionFileName[] = "auth_session.json";

// Where the operator's session is kept between runs, and in what form: the JSON of the session,
// protected for the current user. A file in the clear, as earlier versions wrote it, is still
// read.
class AuthSessionFile {
  public:
    AuthSessionFile(std::filesystem::path file, std::filesystem::path legacyFile,
                    platform::DataProtector protector);

    // "auth_session.json" in APPDATA/"Mivobox" when APPDATA is set, else in the per-user
    // application-support folder; the legacy place is always that application-support folder.
    // The protection key lives in the user's config folder.
    static AuthSessionFile forUser(const platform::KnownFolders& folders);

    const std::filesystem::path& file() const { return file_; }
    const std::filesystem::path& legacyFile() const { return legacyFile_; }

    struct Content {
        // None when the file holds JSON that is no session.
        std::optional<MivoAuthSession> session;
        // The file was in the clear.
        bool plain = false;
    };

    // Reads and decodes the file. Throws (std::system_error, platform::ProtectionError,
    // design::FormatError) when it cannot be read, opened or decoded as JSON.
    Content read() const;

    // Writes the session protected, 0600, through a temporary file; creates missing folders.
    void write(const MivoAuthSession& session) const;

  private:
    std::filesystem::path file_;
    std::filesystem::path legacyFile_;
    platform::DataProtector protector_;
};

} // namespace mivo::shell
