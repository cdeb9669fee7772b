/*
 * Stores objects in two places, a row in the objects table and the bytes in the object files, tied
 * together by bucket and name. handle() takes the path apart and passes the request to upload(),
 * download() or remove(), which find the caller and check ownership before they act. Refusals are
 * either sent at once or thrown as ApiError. put() writes the bytes before the row, and remove()
 * deletes the row before the bytes. Each database step takes the lock for itself, so it is not
 * held from a find() to the write that follows.
 */
#include "devcloud/storage_service.h"

#include "devcloud/crypto.h"
#include "devcloud/text_util.h"

#include <algorithm>
#include <array>

namespace devcloud {
namespace {

// Counted in bytes, so a name with accented letters reaches the limit with fewer than 1024
// characters.
constexpr std::size_t kMaxNameBytes = 1024;

// Refuses by throwing, so callers simply go on afterwards. A name of exactly 1024 bytes passes; an
// empty one, or one with a NUL or line break anywhere, does not.
void checkName(const std::string& name) {
    if (name.empty() || name.size() > kMaxNameBytes ||
        std::any_of(name.begin(), name.end(),
                    [](unsigned char c) { return c == '\0' || c == '\r' || c == '\n'; })) {
        throw ApiError(400, "Invalid object name.");
    }
}

// splitTokens() is the inverse. It holds only while no token contains a comma: the single token
// "a,b" would be read back as two.
std::string joinTokens(const std::vector<std::string>& tokens) {
    std::string out;
    for (const auto& token : tokens) {
        if (!out.empty()) {
            out += ',';
        }
        out += token;
    }
    return out;
}

std::vector<std::string> splitTokens(const std::string& text) {
    std::vector<std::string> tokens;
    for (auto& token : split(text, ',')) {
        // Skipping empty pieces makes an empty column mean no tokens, instead of one empty token.
        if (!token.empty()) {
            tokens.push_back(token);
        }
    }
    return tokens;
}

std::string uuid() {
    std::string hex = randomHex(16);
    // Position 12 opens the third group of the 8-4-4-4-12 form, where a UUID carries its version
    // digit.
    hex[12] = '4';
    return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" +
           hex.substr(16, 4) + "-" + hex.substr(20);
}

} // namespace

// For account "u1", "booth-uploads/u1/e/p.jpg" is allowed and "booth-uploads/u2/e/p.jpg" is not.
// "booth-uploads/u1" is refused as well, because it has only two segments. A name outside the
// listed folders is allowed to everyone here, and upload() then protects existing objects by their
// stored owner.
bool StorageService::ownerMayWrite(const std::string& name, const std::string& uid) {
    static const std::array<std::string_view, 5> kOwnedFolders = {
        "event-assets", "template-assets", "prompt-references", "booth-packages", "booth-uploads"};
    const auto segments = split(name, '/');
    if (std::find(kOwnedFolders.begin(), kOwnedFolders.end(), segments[0]) == kOwnedFolders.end()) {
        return true;
    }
    return segments.size() >= 3 && segments[1] == uid;
}

bool StorageService::handle(const httplib::Request& request, httplib::Response& response,
                            std::string_view path) {
    if (!startsWith(path, "/v0/b/")) {
        return false;
    }
    // Drops the 6 characters of "/v0/b/". For "/v0/b/B/o/a%2Fb" the bucket is "B", objects becomes
    // "/o/a%2Fb", and the name decodes to "a/b".
    const std::string_view rest = path.substr(6);
    const auto slash = rest.find('/');
    const auto bucket = percentDecode(rest.substr(0, slash));
    // Without a slash the bucket took the whole rest, so that case is refused before anything is
    // cut at the slash. The decoded value is read only after the check that decoding worked.
    if (slash == std::string_view::npos || !bucket || *bucket != backend_.settings().bucket) {
        sendError(response, 404, "Unknown bucket.");
        return true;
    }
    const std::string_view objects = rest.substr(slash);
    if (objects == "/o" || objects == "/o/") {
        if (request.method != "POST") {
            sendError(response, 405, "Method not allowed.");
        } else {
            upload(request, response);
        }
        return true;
    }
    if (!startsWith(objects, "/o/")) {
        sendError(response, 404, "Not Found.");
        return true;
    }
    // Decoded only after the path has been taken apart, so an encoded slash stays inside the name
    // and cannot be taken for a separator.
    const auto name = percentDecode(objects.substr(3));
    if (!name) {
        sendError(response, 400, "Invalid object name.");
        return true;
    }
    checkName(*name);
    if (request.method == "GET") {
        download(*name, request, response);
    } else if (request.method == "DELETE") {
        remove(*name, request, response);
    } else {
        sendError(response, 405, "Method not allowed.");
    }
    return true;
}

void StorageService::upload(const httplib::Request& request, httplib::Response& response) {
    const auto caller = backend_.caller(request);
    if (!caller) {
        sendUnauthenticated(response);
        return;
    }
    const std::string type = request.get_param_value("uploadType");
    if (type != "media") {
        throw ApiError(400, "Only uploadType=media is supported.");
    }
    const std::string name = request.get_param_value("name");
    checkName(name);
    if (!ownerMayWrite(name, caller->uid)) {
        throw ApiError(403, "Permission denied.");
    }
    // Overwriting is for the owner only. This matters most outside the owned folders, where
    // ownerMayWrite() accepts any account.
    if (const auto existing = find(name); existing && existing->ownerUid != caller->uid) {
        throw ApiError(403, "Permission denied.");
    }
    // The stored type is sent back on download, so an upload without one gets the general binary
    // type.
    std::string contentType = request.get_header_value("Content-Type");
    if (contentType.empty()) {
        contentType = "application/octet-stream";
    }
    // put() makes a new token each time, so uploading over an object ends the download addresses
    // given out for its earlier content.
    const ObjectRecord record = put(name, request.body, contentType, caller->uid);
    sendJson(response, 200, metadata(record));
}

void StorageService::download(const std::string& name, const httplib::Request& request,
                              httplib::Response& response) {
    const auto record = find(name);
    const bool media = request.get_param_value("alt") == "media";
    const std::string token = request.get_param_value("token");
    const bool hasBearer = request.has_header("Authorization");
    const auto caller = hasBearer ? backend_.caller(request) : std::nullopt;
    // A bearer that names no caller is refused at once, even when the address also carries a valid
    // download token.
    if (hasBearer && !caller) {
        sendUnauthenticated(response);
        return;
    }
    if (!record) {
        // With neither a caller nor a token the answer asks for sign-in and does not tell that the
        // object is absent; the others get 404.
        if (!caller && token.empty()) {
            sendUnauthenticated(response);
        } else {
            sendError(response, 404, "Not Found.");
        }
        return;
    }
    bool allowed = caller && caller->uid == record->ownerUid;
    // A token opens the bytes only. Metadata lists the download tokens, so it is left to the
    // owner, and a request for it with just a token gets 403.
    if (!allowed && media && !token.empty()) {
        allowed = std::any_of(record->tokens.begin(), record->tokens.end(),
                              [&](const std::string& t) { return constantTimeEquals(t, token); });
    }
    if (!allowed) {
        if (!caller && token.empty()) {
            sendUnauthenticated(response);
        } else {
            sendError(response, 403, "Permission denied.");
        }
        return;
    }
    if (!media) {
        sendJson(response, 200, metadata(*record));
        return;
    }
    const auto content = bytes(*record);
    // The row and the bytes are read separately, so a row can be found whose bytes are gone.
    if (!content) {
        throw ApiError(500, "The object's bytes are missing.");
    }
    response.status = 200;
    response.set_content(*content, record->contentType);
}

void StorageService::remove(const std::string& name, const httplib::Request& request,
                            httplib::Response& response) {
    const auto caller = backend_.caller(request);
    if (!caller) {
        sendUnauthenticated(response);
        return;
    }
    const auto record = find(name);
    if (!record) {
        sendError(response, 404, "Not Found.");
        return;
    }
    if (record->ownerUid != caller->uid) {
        throw ApiError(403, "Permission denied.");
    }
    {
        // The block ends the lock before the file is removed. With the row gone first, later
        // lookups no longer find the object while its bytes are being deleted.
        auto guard = backend_.database().lock();
        SQLite::Statement erase(backend_.database().db(),
                                "DELETE FROM objects WHERE bucket = ? AND name = ?");
        erase.bind(1, record->bucket);
        erase.bind(2, name);
        erase.exec();
    }
    backend_.objects().remove(ObjectFiles::keyFor(record->bucket, name));
    response.status = 204;
}

// Checks the name but not who may write it; upload() does that before it calls. Any other caller
// must decide on the owner itself.
ObjectRecord StorageService::put(const std::string& name, const std::string& content,
                                 const std::string& contentType, const std::string& ownerUid) {
    checkName(name);
    // Read once, so that generation and updated describe the same moment.
    const auto now = Clock::now();
    ObjectRecord record;
    record.bucket = backend_.settings().bucket;
    record.name = name;
    record.ownerUid = ownerUid;
    record.contentType = contentType;
    record.size = static_cast<long long>(content.size());
    record.md5 = md5Base64(content);
    record.tokens = {uuid()};
    record.generation =
        std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count();
    record.updated = isoTime(now);
    // INSERT OR REPLACE writes a whole new row, so the first creation time has to be fetched and
    // carried over. find() takes the database lock itself and therefore runs before put() takes
    // it.
    const auto existing = find(name);
    record.created = existing ? existing->created : record.updated;
    // The bytes go first, so a new name is not found in the table before its content has been
    // written.
    backend_.objects().write(ObjectFiles::keyFor(record.bucket, name), content);
    auto guard = backend_.database().lock();
    SQLite::Statement upsert(
        backend_.database().db(),
        "INSERT OR REPLACE INTO objects(bucket, name, owner_uid, content_type, "
        "size, md5, tokens, generation, created, updated) "
        "VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    upsert.bind(1, record.bucket);
    upsert.bind(2, name);
    upsert.bind(3, ownerUid);
    upsert.bind(4, contentType);
    // The type long long is distinct from int64_t on platforms where the latter is long, so the
    // cast picks the 64-bit bind overload clearly.
    upsert.bind(5, static_cast<int64_t>(record.size));
    upsert.bind(6, record.md5);
    upsert.bind(7, joinTokens(record.tokens));
    upsert.bind(8, static_cast<int64_t>(record.generation));
    upsert.bind(9, record.created);
    upsert.bind(10, record.updated);
    upsert.exec();
    return record;
}

std::optional<ObjectRecord> StorageService::find(const std::string& name) {
    auto guard = backend_.database().lock();
    SQLite::Statement query(backend_.database().db(),
                            "SELECT owner_uid, content_type, size, md5, tokens, generation, "
                            "created, updated FROM objects WHERE bucket = ? AND name = ?");
    query.bind(1, backend_.settings().bucket);
    query.bind(2, name);
    // False means no row. In the reads below, columns count from 0 in the order of the SELECT,
    // while the bound parameters count from 1; a column added in the middle shifts all that
    // follow.
    if (!query.executeStep()) {
        return std::nullopt;
    }
    ObjectRecord record;
    record.bucket = backend_.settings().bucket;
    record.name = name;
    record.ownerUid = query.getColumn(0).getString();
    record.contentType = query.getColumn(1).getString();
    record.size = query.getColumn(2).getInt64();
    record.md5 = query.getColumn(3).getString();
    record.tokens = splitTokens(query.getColumn(4).getString());
    record.generation = query.getColumn(5).getInt64();
    record.created = query.getColumn(6).getString();
    record.updated = query.getColumn(7).getString();
    return record;
}

std::optional<std::string> StorageService::bytes(const ObjectRecord& record) {
    return backend_.objects().read(ObjectFiles::keyFor(record.bucket, record.name));
}

bool StorageService::setTokens(const std::string& name, const std::vector<std::string>& tokens) {
    auto guard = backend_.database().lock();
    SQLite::Statement update(backend_.database().db(),
                             "UPDATE objects SET tokens = ? WHERE bucket = ? AND name = ?");
    // An empty list is stored as empty text. The object then has no tokens, metadata() leaves them
    // out, and only the owner's bearer can download it.
    update.bind(1, joinTokens(tokens));
    update.bind(2, backend_.settings().bucket);
    update.bind(3, name);
    // exec() gives the number of rows changed, and 0 means that no row has this name.
    return update.exec() > 0;
}

// The whole name is encoded, since handle() decodes everything after "/o/" as one name. The token
// goes in as it is: those from put() are hex digits and hyphens, which a query takes unchanged.
std::string StorageService::downloadUrl(const std::string& name, const std::string& token) const {
    return backend_.baseUrl() + "/v0/b/" + backend_.settings().bucket + "/o/" +
           percentEncode(name) + "?alt=media&token=" + token;
}

Json StorageService::metadata(const ObjectRecord& record) const {
    const auto slash = record.name.rfind('/');
    // The suggested file name is the last part only: "booth-uploads/u/p1.jpg" gives "p1.jpg", and
    // a name without a slash is used whole.
    const std::string base =
        slash == std::string::npos ? record.name : record.name.substr(slash + 1);
    // generation and size are written as strings, because a JSON reader that keeps numbers as
    // doubles is exact only up to 2^53.
    Json out = {{"name", record.name},
                {"bucket", record.bucket},
                {"generation", std::to_string(record.generation)},
                {"metageneration", "1"},
                {"contentType", record.contentType},
                {"timeCreated", record.created},
                {"updated", record.updated},
                {"storageClass", "STANDARD"},
                {"size", std::to_string(record.size)},
                {"md5Hash", record.md5},
                {"contentEncoding", "identity"},
                {"contentDisposition", "inline; filename*=utf-8''" + percentEncode(base)}};
    if (!record.tokens.empty()) {
        out["downloadTokens"] = joinTokens(record.tokens);
    }
    return out;
}

} // namespace devcloud
