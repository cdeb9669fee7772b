/*
 * Records incoming requests for later inspection and hands out prepared behaviours to matching
 * calls. A request gets an index when recorded, and its status is filled in later through that
 * index. An injection is checked when parsed, queued, then taken as a copy by a matching call,
 * which can wait on that copy until a release or the shutdown. Both classes guard their state with
 * their own mutex, as calls may come from several threads.
 */
#include "devcloud/request_journal.h"

#include "devcloud/backend.h"
#include "devcloud/crypto.h"

namespace devcloud {

std::size_t RequestJournal::record(const httplib::Request& request,
                                   const httplib::MultipartFormDataItems& parts) {
    Json headers = Json::object();
    for (const auto& [name, value] : request.headers) {
        // httplib adds the peer's address as a header of its own; it was not sent.
        if (name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" ||
            name == "LOCAL_PORT") {
            continue;
        }
        // A header sent twice becomes one member: values 1 and 2 are kept as "1, 2".
        if (headers.contains(name)) {
            headers[name] = headers[name].get<std::string>() + ", " + value;
        } else {
            headers[name] = value;
        }
    }
    Json entry = {{"method", request.method},
                  {"target", request.target},
                  {"headers", headers},
                  {"body", request.body}};
    // A body that is no UTF-8 text (a file's bytes) reaches the journal's readers mangled; its
    // bytes are kept beside it.
    try {
        (void)Json(request.body).dump();
    } catch (const Json::type_error&) {
        // The dump serves only as a UTF-8 check: the library throws type_error when a string holds
        // invalid bytes.
        entry["bodyBase64"] = base64Encode(request.body);
    }
    if (!parts.empty()) {
        Json list = Json::array();
        for (const auto& part : parts) {
            Json p = {{"name", part.name},
                      {"filename", part.filename},
                      {"contentType", part.content_type},
                      {"size", part.content.size()}};
            // A field's value is kept; a file's bytes only by their size.
            if (part.filename.empty()) {
                p["value"] = part.content;
            }
            list.push_back(p);
        }
        entry["parts"] = list;
    }
    std::lock_guard lock(mutex_);
    entries_.push_back(std::move(entry));
    // Indexes go on counting across a clear: after three entries are cleared offset_ is 3, and the
    // next record returns 3 + 1 - 1 = 3.
    return offset_ + entries_.size() - 1;
}

void RequestJournal::setStatus(std::size_t index, int status) {
    std::lock_guard lock(mutex_);
    // A call may finish after the journal was cleared; its index is then below offset_ and the
    // status is dropped. The first test also keeps the unsigned subtraction from wrapping.
    if (index >= offset_ && index - offset_ < entries_.size()) {
        entries_[index - offset_]["status"] = status;
    }
}

Json RequestJournal::entries() const {
    std::lock_guard lock(mutex_);
    return Json(entries_);
}

void RequestJournal::clear() {
    std::lock_guard lock(mutex_);
    offset_ += entries_.size();
    entries_.clear();
}

Injection Injection::fromJson(const Json& json) {
    if (!json.is_object()) {
        throw ApiError(400, "An injection is a JSON object.");
    }
    Injection injection;
    injection.method = json.value("method", "");
    injection.targetContains = json.value("targetContains", "");
    if (json.contains("status")) {
        injection.status = json["status"].get<int>();
    }
    if (json.contains("body")) {
        const Json& body = json["body"];
        // A string is sent as its plain text, without JSON quotes; other values are sent as JSON
        // text.
        injection.body = body.is_string() ? body.get<std::string>() : body.dump();
    }
    injection.contentType = json.value("contentType", injection.contentType);
    injection.delay = std::chrono::milliseconds(json.value("delayMs", 0));
    injection.held = json.value("hold", false);
    injection.times = json.value("times", 1);
    // take() erases an entry when its count reaches exactly 0, so a start below 1 would never run
    // out.
    if (injection.times < 1 ||
        (!injection.status && injection.delay.count() <= 0 && !injection.held)) {
        throw ApiError(400,
                       "An injection needs a status, a delay or a hold, and times of at least 1.");
    }
    return injection;
}

void Injections::add(Injection injection) {
    std::lock_guard lock(mutex_);
    pending_.push_back(std::move(injection));
}

void Injections::clear() {
    std::lock_guard lock(mutex_);
    // Calls that already took an injection hold their own copy and are not affected, so a held one
    // goes on waiting.
    pending_.clear();
}

std::optional<Injection> Injections::take(const std::string& method, const std::string& target) {
    std::lock_guard lock(mutex_);
    for (auto it = pending_.begin(); it != pending_.end(); ++it) {
        if ((!it->method.empty() && it->method != method) ||
            (!it->targetContains.empty() && target.find(it->targetContains) == std::string::npos)) {
            continue;
        }
        Injection found = *it;
        // The release count is noted under the same lock as the take, so a release that comes
        // before the call starts waiting, for instance during its delay, still counts.
        found.releasesWhenTaken = releases_;
        if (--it->times == 0) {
            pending_.erase(it);
        }
        return found;
    }
    return std::nullopt;
}

void Injections::waitForRelease(const Injection& held) {
    std::unique_lock lock(mutex_);
    // The predicate covers spurious wakeups and a release that has already happened. As shutdown_
    // is never reset, later waits return at once.
    released_.wait(lock, [&] { return releases_ != held.releasesWhenTaken || shutdown_; });
}

void Injections::release() {
    {
        std::lock_guard lock(mutex_);
        // Counting instead of setting a flag frees the calls taken so far, while one taken
        // afterwards notes the new count and waits for the next release.
        ++releases_;
    }
    released_.notify_all();
}

void Injections::shutdown() {
    {
        std::lock_guard lock(mutex_);
        shutdown_ = true;
    }
    released_.notify_all();
}

} // namespace devcloud
