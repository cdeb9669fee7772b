/*
 * Attaches one referral code to the calling account and answers over HTTP. A request passes the
 * path, method, caller and body checks in that order before the database is touched; then a lookup
 * by uid decides between a repeat, a conflict and a new row. Refusals are thrown as ApiError,
 * except for a missing caller, which is answered directly.
 */
#include "devcloud/referral_function.h"

#include "devcloud/text_util.h"

namespace devcloud {

bool ReferralFunction::handle(const httplib::Request& request, httplib::Response& response,
                              std::string_view path) {
    // False leaves the response untouched; true means it has been filled in.
    if (path != kPath) {
        return false;
    }
    if (request.method != "POST") {
        throw ApiError(405, "Method not allowed.");
    }
    const auto caller = backend_.caller(request);
    if (!caller) {
        sendUnauthenticated(response);
        return true;
    }
    const auto body = jsonBody(request);
    // The type is tested before the value is read as a string. The length counts bytes, so 1 to
    // 128 are accepted.
    if (!body || !body->is_object() || !body->contains("code") || !(*body)["code"].is_string() ||
        (*body)["code"].get<std::string>().empty() ||
        (*body)["code"].get<std::string>().size() > 128) {
        throw ApiError(400, "The body must be {\"code\": <referral code>}.");
    }
    const std::string code = (*body)["code"].get<std::string>();
    // One lock spans the lookup and the insert, so two requests of the same account cannot both
    // find no row and both insert.
    auto guard = backend_.database().lock();
    SQLite::Statement query(backend_.database().db(), "SELECT code FROM referrals WHERE uid = ?");
    query.bind(1, caller->uid);
    if (query.executeStep()) {
        const std::string attached = query.getColumn(0).getString();
        guard.unlock();
        if (attached != code) {
            throw ApiError(409, "This account already has a referral code.");
        }
        sendJson(response, 200, Json{{"ok", true}, {"code", code}, {"alreadyAttached", true}});
        return true;
    }
    SQLite::Statement insert(backend_.database().db(),
                             "INSERT INTO referrals(uid, code, at) VALUES(?, ?, ?)");
    insert.bind(1, caller->uid);
    insert.bind(2, code);
    insert.bind(3, isoTime(Clock::now()));
    insert.exec();
    guard.unlock();
    sendJson(response, 200, Json{{"ok", true}, {"code", code}});
    return true;
}

} // namespace devcloud
