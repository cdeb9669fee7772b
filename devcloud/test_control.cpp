/*
 * Answers the test-control requests under kPrefix, giving tests a direct way to the journal, the
 * injections, the stored documents and objects, and the accounts. handle() strips the prefix, then
 * picks a branch by route and method; what no branch takes is offered to the handlers in more_,
 * and failing that gets a 404. Failures found inside a branch leave it as ApiError exceptions.
 * Successful branches answer with a JSON object, {} when there is nothing to report, because
 * TestCloud::control() parses the answer.
 */
#include "devcloud/test_control.h"

#include "devcloud/text_util.h"

namespace devcloud {

// JSON that is not an object, such as [1], gives 400 just as a body without readable JSON does, so
// callers can look up keys right away.
Json controlBody(const httplib::Request& request) {
    const auto json = jsonBody(request);
    if (!json || !json->is_object()) {
        throw ApiError(400, "The body must be a JSON object.");
    }
    return *json;
}

// False means that the path is no control path and response is untouched, so the caller can go on
// routing. True means that response has been filled, also for an unknown route.
bool TestControl::handle(const httplib::Request& request, httplib::Response& response,
                         std::string_view path) {
    if (!startsWith(path, kPrefix)) {
        return false;
    }
    const std::string route(path.substr(kPrefix.size()));
    const std::string& method = request.method;
    // Parsed on demand, since the GET and DELETE routes need no body and controlBody() insists on
    // a JSON object.
    const auto body = [&] { return controlBody(request); };
    // With expiresIn 60 the token is issued now and lasts 60 seconds. With -60 it is issued at now
    // - 60 s - kLifetime and lasts kLifetime, so it ended 60 seconds ago. Zero takes the second
    // way and ends at now.
    const auto tokenFor = [&](const std::string& uid, long long expiresIn) {
        const auto claims = backend_.claimsOf(uid);
        if (!claims) {
            throw ApiError(404, "No account " + uid + ".");
        }
        const auto now = Clock::now();
        // A token signed now that expires after expiresIn seconds; a negative value gives a
        // token that expired that long ago.
        const auto issued =
            expiresIn > 0 ? now : now + std::chrono::seconds(expiresIn) - TokenSigner::kLifetime;
        const auto lifetime =
            expiresIn > 0 ? std::chrono::seconds(expiresIn) : TokenSigner::kLifetime;
        sendJson(response, 200,
                 Json{{"idToken", backend_.signer().sign(*claims, issued, lifetime)}});
    };

    if (route == "journal" && method == "GET") {
        sendJson(response, 200, Json{{"entries", journal_.entries()}});
    } else if (route == "journal" && method == "DELETE") {
        journal_.clear();
        sendJson(response, 200, Json::object());
    } else if (route == "inject" && method == "POST") {
        injections_.add(Injection::fromJson(body()));
        sendJson(response, 200, Json::object());
    } else if (route == "inject" && method == "DELETE") {
        injections_.clear();
        sendJson(response, 200, Json::object());
    } else if (route == "release" && method == "POST") {
        injections_.release();
        sendJson(response, 200, Json::object());
    } else if (route == "token" && method == "POST") {
        const Json b = body();
        tokenFor(b.value("uid", ""), b.value("expiresIn", 3600LL));
    } else if (route == "expiredToken" && method == "POST") {
        tokenFor(body().value("uid", ""), -60);
    } else if (route == "document" && method == "POST") {
        const Json b = body();
        documents_.put(b.value("path", ""), b.value("fields", Json::object()));
        sendJson(response, 200, Json::object());
    } else if (route == "foreignOwner" && method == "POST") {
        const Json b = body();
        // A copy, because ownerUid is set in it below, replacing one that came inside fields. A
        // caller who wants a certain owner names it in the top-level ownerUid.
        Json fields = b.value("fields", Json::object());
        const std::string owner = b.value("ownerUid", std::string(kForeignOwner));
        fields["ownerUid"] = Json{{"stringValue", owner}};
        documents_.put(b.value("path", ""), fields);
        sendJson(response, 200, Json{{"ownerUid", owner}});
    } else if (route == "document" && method == "GET") {
        const auto stored = documents_.get(request.get_param_value("path"));
        // TestCloud::storedFields() relies on this 404 to tell a missing document from one without
        // fields.
        if (!stored) {
            throw ApiError(404, "No such document.");
        }
        sendJson(response, 200,
                 Json{{"fields", stored->fields},
                      {"createTime", stored->createTime},
                      {"updateTime", stored->updateTime}});
    } else if (route == "objectTokens" && method == "POST") {
        const Json b = body();
        std::vector<std::string> tokens;
        // A missing or empty list takes away the object's tokens, which is a valid state and not
        // an error.
        for (const auto& t : b.value("tokens", Json::array())) {
            tokens.push_back(t.get<std::string>());
        }
        if (!storage_.setTokens(b.value("name", ""), tokens)) {
            throw ApiError(404, "No such object.");
        }
        sendJson(response, 200, Json::object());
    } else if (route == "object" && method == "GET") {
        const auto record = storage_.find(request.get_param_value("name"));
        if (!record) {
            throw ApiError(404, "No such object.");
        }
        Json meta = storage_.metadata(*record);
        // Set on top of what metadata() gives, so that a test can check who owns the object.
        meta["ownerUid"] = record->ownerUid;
        sendJson(response, 200, meta);
    } else if (route == "outbox" && method == "GET") {
        Json mails = Json::array();
        // Held while the rows are read and released before the answer is written.
        auto guard = backend_.database().lock();
        SQLite::Statement query(backend_.database().db(),
                                "SELECT kind, email, payload, at FROM outbox ORDER BY id");
        while (query.executeStep()) {
            // The payload column holds JSON text. It is parsed so that the answer nests it as a
            // value and not as an escaped string.
            mails.push_back(Json{{"kind", query.getColumn(0).getString()},
                                 {"email", query.getColumn(1).getString()},
                                 {"payload", Json::parse(query.getColumn(2).getString())},
                                 {"at", query.getColumn(3).getString()}});
        }
        guard.unlock();
        sendJson(response, 200, Json{{"mails", mails}});
    } else if (route == "referrals" && method == "GET") {
        Json referrals = Json::array();
        auto guard = backend_.database().lock();
        // Rows with the same at come in no fixed order.
        SQLite::Statement query(backend_.database().db(),
                                "SELECT uid, code, at FROM referrals ORDER BY at");
        while (query.executeStep()) {
            referrals.push_back(Json{{"uid", query.getColumn(0).getString()},
                                     {"code", query.getColumn(1).getString()},
                                     {"at", query.getColumn(2).getString()}});
        }
        guard.unlock();
        sendJson(response, 200, Json{{"referrals", referrals}});
    } else if (route == "disableAccount" && method == "POST") {
        auto guard = backend_.database().lock();
        SQLite::Statement update(backend_.database().db(),
                                 "UPDATE accounts SET disabled = 1 WHERE uid = ?");
        update.bind(1, body().value("uid", ""));
        const int changed = update.exec();
        guard.unlock();
        // SQLite counts the rows matched, not the values changed. Disabling an account twice
        // therefore succeeds both times, and 0 means that the uid is unknown.
        if (changed == 0) {
            throw ApiError(404, "No such account.");
        }
        sendJson(response, 200, Json::object());
    } else {
        // Reached also when a route above comes with another method, such as POST outbox. The
        // handlers are asked in order, and the first to return true ends the search, so it must
        // have filled response itself. Routes that TestCloud uses but no branch above names, such
        // as checkout and realtime, depend on this step.
        for (ControlRoutes* routes : more_) {
            if (routes->control(route, request, response)) {
                return true;
            }
        }
        sendError(response, 404, "Unknown test-control route.");
    }
    return true;
}

} // namespace devcloud
