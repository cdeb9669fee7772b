/*
 * Stores a session as protected JSON and reads it back, accepting unprotected text as well.
 * Writing goes from session to JSON to protected bytes, and reading undoes the steps in reverse.
 * Only the main file is read or written here; the legacy path is merely kept for callers.
 */
#include "app/shell/auth_session_file.h"

#include "app/design/errors.h"

namespace mivo::shell {

AuthSessionFile::AuthSessionFile(std::filesystem::path file, std::filesystem::path legacyFile,
                                 platform::DataProtector protector)
    : file_(std::move(file)), legacyFile_(std::move(legacyFile)), protector_(std::move(protector)) {
}

AuthSessionFile AuthSessionFile::forUser(const platform::KnownFolders& folders) {
    const std::filesystem::path legacy = folders.applicationSupport() / kAuthSessionFileName;
    const auto appData = folders.variable("APPDATA");
    // Without APPDATA both paths are the same file, so a caller must not take the legacy file for
    // a separate copy.
    std::filesystem::path file =
        appData ? std::filesystem::path(*appData) / "Mivobox" / kAuthSessionFileName : legacy;
    return AuthSessionFile(
        std::move(file), legacy,
        platform::DataProtector(platform::DataProtector::defaultKeyFile(folders)));
}

AuthSessionFile::Content AuthSessionFile::read() const {
    const std::string raw = platform::readWholeFile(file_);
    // Decided from the content, not the file's name or place. The flag is returned too, so a
    // caller can tell that the session was stored in the clear.
    const bool plain = !platform::DataProtector::isProtected(raw);
    const std::string text = plain ? raw : protector_.unprotect(raw);
    // The decoder's own message quotes the text, tokens and all, so it is not passed on.
    const auto json = design::json::tryParse(text);
    if (!json) {
        throw design::FormatError("the file holds no JSON");
    }
    return Content{MivoAuthSession::fromJson(*json), plain};
}

void AuthSessionFile::write(const MivoAuthSession& session) const {
    platform::writePrivateFile(file_, protector_.protect(design::json::dump(session.toJson())));
}

} // namespace mivo::shell
