/*
 * Serves a JSON tree over HTTP and passes changes on to the event streams that watch it. handle()
 * turns the URL into a node path and checks the token, then holds mutex_ while it checks
 * ownership, parses the body, tests every target and calls write(), which changes the tree first
 * and queues the events second. stream() reads its starting value under that same lock, but its
 * sending runs later in a callback that does not take it. control() reaches the same tree and
 * streams without the token and ownership checks.
 */
#include "devcloud/realtime_database.h"

#include "devcloud/bounded_json.h"
#include "devcloud/text_util.h"

namespace devcloud {
namespace {

constexpr std::string_view kEvents = "eventCollaboration";
// No key of the tree may lie deeper than this below the root, as in the hosted database.
constexpr int kMaxTreeDepth = 32;

void refuse(httplib::Response& response, int status, const std::string& message) {
    sendJson(response, status, Json{{"error", message}});
}

std::string tooDeep() {
    return "Data nests too deeply: no key may lie more than " + std::to_string(kMaxTreeDepth) +
           " levels below the root.";
}

// The node path of a target below the prefix: "/a/b.json" or ".json"; every part decoded on its
// own, so that an encoded slash cannot make a key of its own.
std::optional<RealtimePath> nodePath(std::string_view rest) {
    static constexpr std::string_view kSuffix = ".json";
    // The suffix is required: "/a/b.json" leaves "/a/b", while ".json" alone leaves nothing and so
    // yields the empty path, the root.
    if (rest.size() < kSuffix.size() || rest.substr(rest.size() - kSuffix.size()) != kSuffix) {
        return std::nullopt;
    }
    rest.remove_suffix(kSuffix.size());
    RealtimePath parts;
    for (const auto& raw : split(rest, '/')) {
        // Empty parts add no key, so the leading slash is harmless and "/a//b" names the same node
        // as "/a/b".
        if (raw.empty()) {
            continue;
        }
        const auto part = percentDecode(raw);
        // Splitting came before decoding, so "a%2Fb" arrives as the single part "a/b" and is
        // refused instead of addressing b below a.
        if (!part || part->find('/') != std::string::npos) {
            return std::nullopt;
        }
        const auto checked = parseRealtimePath(*part);
        if (!checked || checked->size() != 1) {
            return std::nullopt;
        }
        parts.push_back(*part);
    }
    return parts;
}

// How deep below the root the deepest key of a value written at the path would lie.
std::size_t depthAt(const RealtimePath& path, const Json& value) {
    // Four keys of path and an object nested 28 levels give 32, the deepest handle() accepts; 29
    // levels give 33.
    return path.size() + std::size_t(nestingDepth(value));
}

// Requires an object whose keys each parse to at least one path part. handle() and the streams'
// patch() dereference the parsed keys without testing them again, so an update must pass here
// before it reaches either.
bool validUpdate(const Json& body) {
    if (!body.is_object()) {
        return false;
    }
    for (const auto& [key, value] : body.items()) {
        const auto parts = parseRealtimePath(key);
        if (!parts || parts->empty()) {
            return false;
        }
    }
    return true;
}

} // namespace

// The total cap is the smaller of maxStreams and half the threads, but at least one thread counts:
// 64 threads with maxStreams 100 give 32 streams, and a single thread still gives 1.
RealtimeDatabase::RealtimeDatabase(Backend& backend)
    : backend_(backend), tree_(backend.database()),
      streams_(
          std::chrono::milliseconds(backend.settings().keepAliveMs),
          {backend.settings().maxStreamsPerAccount,
           std::min(backend.settings().maxStreams, std::max(1, backend.settings().threads / 2))}) {}

// Reads the owner from the tree, so the caller must hold mutex_. Paths outside the event
// collection are open to any account.
bool RealtimeDatabase::allowed(const std::string& uid, const RealtimePath& path) const {
    if (path.empty()) {
        return false; // the whole tree holds every account's nodes
    }
    if (path.front() != kEvents) {
        return true;
    }
    if (path.size() < 2) {
        return false; // nobody lists every account's events
    }
    const Json owner = tree_.get({std::string(kEvents), path[1], "ownerUid"});
    // A node without a string "ownerUid" is open to any account; that is how a new event can be
    // created by its first writer.
    return !owner.is_string() || owner.get<std::string>() == uid;
}

// Adds to allowed() the check on the value being written. An owner can be named in two places: as
// a member of a whole event node, or directly at its "ownerUid" key.
bool RealtimeDatabase::mayWrite(const std::string& uid, const RealtimePath& path,
                                const Json& value) const {
    if (!allowed(uid, path)) {
        return false;
    }
    // Nor may a node be handed to another account by writing its owner.
    const Json self(uid);
    if (path.size() == 2 && path.front() == kEvents) {
        // Removing the event passes, since null is not an object, and so does a value that names
        // no owner.
        return !value.is_object() || !value.contains("ownerUid") || value["ownerUid"] == self;
    }
    if (path.size() == 3 && path.front() == kEvents && path[2] == "ownerUid") {
        // Null differs from the caller's uid too, so "ownerUid" cannot be deleted on its own.
        return value == self;
    }
    return true;
}

bool RealtimeDatabase::handle(const httplib::Request& request, httplib::Response& response,
                              std::string_view path) {
    if (!startsWith(path, kPrefix)) {
        return false;
    }
    const std::string_view rest = path.substr(kPrefix.size());
    // Keeps "/rtdbx" from matching the prefix: false means the request belongs elsewhere, while
    // true means a response has been filled in.
    if (!rest.empty() && rest.front() != '/' && rest.front() != '.') {
        return false;
    }
    const auto node = nodePath(rest);
    if (!node) {
        refuse(response, 400, "Invalid path: paths end in .json and keys hold no . $ # [ ].");
        return true;
    }
    const auto caller = backend_.callerFromToken(request.get_param_value("auth"));
    if (!caller) {
        refuse(response, 401, "Could not parse auth token.");
        return true;
    }
    const std::string& method = request.method;
    // Held to the end of the call, so the ownership check, the write and its events form one step
    // that no other write can split.
    std::unique_lock lock(mutex_);
    if (!allowed(caller->uid, *node)) {
        refuse(response, 401, "Permission denied");
        return true;
    }
    if (method == "GET") {
        if (request.get_header_value("Accept").find("text/event-stream") != std::string::npos) {
            stream(*node, caller->uid, request.get_param_value("auth"), response);
        } else {
            sendJson(response, 200, tree_.get(*node));
        }
        return true;
    }
    if (method != "PUT" && method != "PATCH" && method != "DELETE" && method != "POST") {
        refuse(response, 405, "Method not allowed.");
        return true;
    }
    Json body = nullptr;
    if (method != "DELETE") {
        // No value can lie deeper than the tree allows, so the parse stops there.
        auto parsed = parseBoundedJson(request.body, kMaxTreeDepth);
        // Tested before the missing value, so that a body nested too deeply gets its own message
        // and not the one for malformed JSON.
        if (parsed.tooDeep) {
            refuse(response, 400, tooDeep());
            return true;
        }
        if (!parsed.value || (method == "PATCH" && !validUpdate(*parsed.value))) {
            refuse(response, 400, "Invalid data; couldn't parse JSON object, array, or value.");
            return true;
        }
        body = std::move(*parsed.value);
    }
    // A push writes its value at a new child, under a key that sorts after every earlier one.
    RealtimePath target = *node;
    std::string pushed;
    if (method == "POST") {
        pushed = pushKeys_.next(Clock::now());
        target.push_back(pushed);
    }
    // All members are tested before anything is written, so one refused key of a PATCH leaves the
    // tree untouched. A missing permission is reported ahead of excessive depth.
    bool permitted = true;
    bool fits = true;
    if (method == "PATCH") {
        for (const auto& [key, value] : body.items()) {
            RealtimePath full = target;
            const auto relative = parseRealtimePath(key);
            full.insert(full.end(), relative->begin(), relative->end());
            permitted = permitted && mayWrite(caller->uid, full, value);
            fits = fits && depthAt(full, value) <= kMaxTreeDepth;
        }
    } else {
        // For DELETE the body is still null here, so a removal goes through the same checks as
        // writing null.
        permitted = mayWrite(caller->uid, target, body);
        fits = depthAt(target, body) <= kMaxTreeDepth;
    }
    if (!permitted) {
        refuse(response, 401, "Permission denied");
        return true;
    }
    if (!fits) {
        refuse(response, 400, tooDeep());
        return true;
    }
    // A push is an ordinary PUT at the child path built above; its generated key goes back to the
    // caller as "name".
    write(method == "POST" ? "PUT" : method, target, body);
    sendJson(response, 200, method == "POST" ? Json{{"name", pushed}} : body);
    return true;
}

void RealtimeDatabase::write(const std::string& method, const RealtimePath& path,
                             const Json& body) {
    // Takes no lock, because write() runs with mutex_ already held and std::mutex cannot be locked
    // twice by one thread.
    const auto now = [this](const RealtimePath& at) { return tree_.get(at); };
    if (method == "PATCH") {
        tree_.update(path, body);
        streams_.patch(path, body, now);
    } else {
        tree_.set(path, body);
        // The tree must be changed before the streams are told, as both the value sent here and
        // the reads through `now` come from it.
        streams_.put(path, tree_.get(path), now);
    }
}

// Called with mutex_ held: no write can fall between reading the initial value and registering the
// stream, so none is lost or sent twice.
void RealtimeDatabase::stream(const RealtimePath& path, const std::string& uid,
                              const std::string& token, httplib::Response& response) {
    auto stream = streams_.open(path, uid, tree_.get(path));
    if (!stream) {
        // The refused client's connection is not kept, as it would hold a worker too.
        response.set_header("Connection", "close");
        refuse(response, 429,
               "Too many connections: close an open stream of this account and try again.");
        return;
    }
    response.status = 200;
    response.set_header("Cache-Control", "no-cache");
    // The provider runs after handle() has returned, so it captures copies of the token and the
    // shared pointer and no reference to the request. Each call sends one batch; returning true
    // asks for another call.
    response.set_chunked_content_provider(
        "text/event-stream",
        [this, stream, token](std::size_t, httplib::DataSink& sink) {
            // As the hosted database does, a stream whose token runs out is told so and ended;
            // the client opens a new one with a fresh token.
            if (!backend_.signer().verify(token, Clock::now())) {
                streams_.signal(*stream, StreamSignal::authRevoked);
            }
            bool finished = false;
            bool stopped = false;
            const auto events = streams_.next(*stream, finished, stopped);
            if (stopped) {
                return false;
            }
            for (const auto& event : events) {
                // A write that fails means the client has gone: the worker is free again.
                if (!sink.write(event.data(), event.size())) {
                    return false;
                }
            }
            if (finished) {
                sink.done();
            }
            return true;
        },
        [this, stream](bool) { streams_.remove(stream); });
}

bool RealtimeDatabase::control(const std::string& route, const httplib::Request& request,
                               httplib::Response& response) {
    if (route == "realtime" && request.method == "GET") {
        const auto path = parseRealtimePath(request.get_param_value("path"));
        if (!path) {
            throw ApiError(400, "Invalid path.");
        }
        std::lock_guard lock(mutex_);
        sendJson(response, 200, Json{{"value", tree_.get(*path)}});
    } else if (route == "realtime" && request.method == "POST") {
        const Json body = controlBody(request);
        const auto path = parseRealtimePath(body.value("path", ""));
        // Any method other than "patch" counts as a put, and a missing value becomes null.
        const std::string method = body.value("method", "put") == "patch" ? "PATCH" : "PUT";
        const Json value = body.value("value", Json());
        if (!path || (method == "PATCH" && !validUpdate(value))) {
            throw ApiError(400, "Invalid path or value.");
        }
        std::lock_guard lock(mutex_);
        write(method, *path, value);
        sendJson(response, 200, Json::object());
    } else if (route == "realtime/streams" && request.method == "GET") {
        // The stream routes skip mutex_, since RealtimeStreams guards its list with a lock of its
        // own.
        sendJson(response, 200, Json{{"open", streams_.count()}});
    } else if (route == "realtime/streams" && request.method == "POST") {
        const Json body = controlBody(request);
        const std::string name = body.value("signal", "");
        StreamSignal signal;
        if (name == "cancel") {
            signal = StreamSignal::cancel;
        } else if (name == "auth_revoked") {
            signal = StreamSignal::authRevoked;
        } else if (name == "close") {
            signal = StreamSignal::close;
        } else if (name == "keep-alive") {
            signal = StreamSignal::keepAlive;
        } else {
            throw ApiError(400, "Unknown signal \"" + name + "\".");
        }
        sendJson(response, 200,
                 Json{{"reached", streams_.signal(signal, body.value("pathContains", ""))}});
    } else {
        return false;
    }
    return true;
}

} // namespace devcloud
