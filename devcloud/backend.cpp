/*
 * Sets up the state the services share and turns request headers and bodies into callers and JSON,
 * and results into replies. Construction prepares the data folder first, then opens the database
 * and object files in it and loads the signing key. A caller is identified in two stages: the
 * token's signature check yields an account id, then the accounts table supplies the current
 * claims. Replies, errors included, all go out through one JSON writer.
 */
#include "devcloud/backend.h"

#include "devcloud/bounded_json.h"
#include "devcloud/crypto.h"

#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <system_error>
#include <unistd.h>

namespace devcloud {
namespace {

// The signing key lives in the data folder, so tokens stay valid across a restart; it is
// created once, readable only by its owner.
std::string loadOrCreateSigningKey(const std::filesystem::path& dataDir) {
    // Without a data folder the key exists just in memory, so tokens signed with it stop verifying
    // once the process ends.
    if (dataDir.empty()) {
        return randomBytes(32);
    }
    const auto file = dataDir / "signing-key";
    {
        std::ifstream in(file, std::ios::binary);
        if (in) {
            std::ostringstream content;
            content << in.rdbuf();
            const std::string key = content.str();
            // A short file is refused rather than replaced, because a new key would silently
            // invalidate the tokens already issued. The 32-byte minimum equals the length written
            // below.
            if (key.size() >= 32) {
                return key;
            }
            throw std::runtime_error("signing key file is damaged: " + file.string());
        }
    }
    const std::string key = randomBytes(32);
    // O_EXCL makes creation fail if the file has appeared since the read above, so a key written
    // by another process is not overwritten. Mode 0600 applies from the moment the file exists.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        throw std::system_error(errno, std::generic_category(), "cannot create " + file.string());
    }
    const bool written = ::write(fd, key.data(), key.size()) == ssize_t(key.size());
    ::fsync(fd);
    ::close(fd);
    if (!written) {
        throw std::runtime_error("cannot write " + file.string());
    }
    return key;
}

// Returns its argument so that it can run inside the constructor's initializer list, ahead of
// whatever opens files in the folder. The permissions are set at each start, also on a folder that
// already existed.
std::filesystem::path prepare(const std::filesystem::path& dataDir) {
    if (!dataDir.empty()) {
        std::filesystem::create_directories(dataDir);
        std::filesystem::permissions(dataDir, std::filesystem::perms::owner_all);
    }
    return dataDir;
}

const char* statusText(int status) {
    switch (status) {
    case 400:
        return "INVALID_ARGUMENT";
    case 401:
        return "UNAUTHENTICATED";
    case 403:
        return "PERMISSION_DENIED";
    case 404:
        return "NOT_FOUND";
    case 409:
        return "ALREADY_EXISTS";
    case 412:
        return "FAILED_PRECONDITION";
    // Statuses not listed fall in two groups: 503 gives "INTERNAL", while 405 gives "UNKNOWN".
    default:
        return status >= 500 ? "INTERNAL" : "UNKNOWN";
    }
}

} // namespace

// Members are initialized in the order the class declares them, and this code relies on it:
// settings_ must come first because the parameter has been moved from, and database_ must precede
// signer_ because its initializer creates the folder the key file goes into.
Backend::Backend(Settings settings)
    : settings_(std::move(settings)),
      database_(prepare(settings_.dataDir).empty() ? std::filesystem::path()
                                                   : settings_.dataDir / "devcloud.sqlite"),
      objects_(ObjectFiles::open(settings_.dataDir.empty() ? std::filesystem::path()
                                                           : settings_.dataDir / "objects")),
      signer_(std::make_unique<TokenSigner>(loadOrCreateSigningKey(settings_.dataDir),
                                            settings_.projectId)) {}

// Worked out at each call, since the base URL is set after construction and may serve as the
// fallback.
std::string Backend::publicSite() const {
    return settings_.publicSite.empty() ? baseUrl_ : settings_.publicSite;
}

std::string Backend::documentsRoot() const {
    return "projects/" + settings_.projectId + "/databases/(default)/documents";
}

std::optional<TokenClaims> Backend::caller(const httplib::Request& request) {
    const std::string header = request.get_header_value("Authorization");
    static constexpr std::string_view kBearer = "Bearer ";
    // The prefix is matched with its exact case and single space. Using <= also rejects a header
    // that holds "Bearer " and no token.
    if (header.size() <= kBearer.size() || header.compare(0, kBearer.size(), kBearer) != 0) {
        return std::nullopt;
    }
    return callerFromToken(header.substr(kBearer.size()));
}

std::optional<TokenClaims> Backend::callerFromToken(const std::string& token) {
    const auto claims = signer_->verify(token, Clock::now());
    if (!claims) {
        return std::nullopt;
    }
    // The claims returned come from the database, not from the token, so a changed email or name
    // shows at once, and a disabled or deleted account is refused even while its token is
    // unexpired.
    auto current = claimsOf(claims->uid);
    if (!current) {
        return std::nullopt;
    }
    return current;
}

std::optional<TokenClaims> Backend::claimsOf(const std::string& uid) {
    auto guard = database_.lock();
    // The guard is declared before the statement, so the statement is destroyed while the database
    // is still locked.
    SQLite::Statement query(database_.db(),
                            "SELECT email, email_verified, display_name, disabled FROM accounts "
                            "WHERE uid = ?");
    query.bind(1, uid);
    // A disabled account gives the same empty result as an unknown one.
    if (!query.executeStep() || query.getColumn(3).getInt() != 0) {
        return std::nullopt;
    }
    return TokenClaims{uid, query.getColumn(0).getString(), query.getColumn(1).getInt() != 0,
                       query.getColumn(2).getString()};
}

void sendJson(httplib::Response& response, int status, const Json& body) {
    response.status = status;
    // With the replace handler, invalid UTF-8 in a string becomes the replacement character; the
    // default handler would throw while the reply is being built.
    response.set_content(body.dump(-1, ' ', false, Json::error_handler_t::replace),
                         "application/json; charset=utf-8");
}

void sendError(httplib::Response& response, int status, const std::string& message) {
    sendJson(
        response, status,
        Json{{"error", {{"code", status}, {"message", message}, {"status", statusText(status)}}}});
}

void sendUnauthenticated(httplib::Response& response) {
    sendError(response, 401,
              "Request had invalid authentication credentials. Expected a valid ID token.");
}

std::optional<Json> jsonBody(const httplib::Request& request) {
    // Excess depth and malformed text are kept apart: the first throws, the second comes back as
    // an empty optional that the calling code has to check. Depth counts from 0, so 100 nested
    // levels pass and the 101st is refused.
    BoundedJson body = parseBoundedJson(request.body, kMaxBodyDepth);
    if (body.tooDeep) {
        throw ApiError(400, "Invalid JSON payload received. The JSON nests more than " +
                                std::to_string(kMaxBodyDepth) + " levels deep.");
    }
    return std::move(body.value);
}

} // namespace devcloud
