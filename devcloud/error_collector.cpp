/*
 * Takes in error envelopes over HTTP, keeps them in a database table and hands them back to tests.
 * handle() works from the outside in: the path gives the project, then come the method and the
 * key, and parseEnvelope() sees the body last, so a refused request costs no parsing. An accepted
 * envelope is stored as one JSON text per row, and control() parses that text again when it lists
 * the rows. Both lock the database around their table work and release it before they answer.
 */
#include "devcloud/error_collector.h"

#include "devcloud/bounded_json.h"
#include "devcloud/crypto.h"
#include "devcloud/text_util.h"

namespace devcloud {
namespace {

// Turns one line into a JSON object. Valid JSON of another kind, such as 5 or [1], counts as a
// failure too, since both envelope and item headers are read by member name.
std::optional<Json> jsonLine(std::string_view text) {
    auto parsed = parseBoundedJson(text, kMaxBodyDepth);
    if (!parsed.value || !parsed.value->is_object()) {
        return std::nullopt;
    }
    return std::move(parsed.value);
}

// "Sentry sentry_version=7, sentry_client=..., sentry_key=<key>" -> the key.
std::string keyOf(const httplib::Request& request) {
    const std::string header = request.get_header_value("X-Sentry-Auth");
    static constexpr std::string_view kKey = "sentry_key=";
    const auto at = header.find(kKey);
    if (at != std::string::npos) {
        const auto start = at + kKey.size();
        // The key ends at the first comma or space, whichever comes first: "sentry_key=abc, x=1"
        // gives "abc". When neither follows, the key runs to the end of the header.
        const auto end = header.find_first_of(", ", start);
        return header.substr(start, end == std::string::npos ? std::string::npos : end - start);
    }
    return request.get_param_value("sentry_key");
}

// "<prefix>/api/<project>/envelope/" -> the project.
std::optional<std::string> projectOf(std::string_view path) {
    static constexpr std::string_view kEnd = "/envelope/";
    if (path.size() < kEnd.size() || path.substr(path.size() - kEnd.size()) != kEnd) {
        return std::nullopt;
    }
    path.remove_suffix(kEnd.size());
    const auto slash = path.rfind('/');
    // What is left must end in "/api/<project>". For "/api/1/envelope/" the path is now "/api/1"
    // and slash is 4, so the four characters before it are "/api" and the project is "1". The test
    // for slash < 4 keeps the subtraction from wrapping below zero on a short path.
    if (slash == std::string_view::npos || slash < 4 || path.substr(slash - 4, 4) != "/api") {
        return std::nullopt;
    }
    const std::string project(path.substr(slash + 1));
    if (project.empty()) {
        return std::nullopt;
    }
    return project;
}

} // namespace

std::optional<Json> parseEnvelope(std::string_view text) {
    // Gives the position of the next line end, or the end of the text when the last line has none,
    // so a missing final newline needs no case of its own.
    const auto lineEnd = [&](std::size_t from) {
        const auto end = text.find('\n', from);
        return end == std::string_view::npos ? text.size() : end;
    };
    std::size_t at = lineEnd(0);
    const auto header = jsonLine(text.substr(0, at));
    if (!header) {
        return std::nullopt;
    }
    Json items = Json::array();
    // Steps over the header's newline. For a header without one, this puts the position past the
    // end and the loop does not run, which leaves a valid envelope with no items.
    ++at;
    while (at < text.size()) {
        const std::size_t end = lineEnd(at);
        if (end == at) {
            ++at; // a blank line between items
            continue;
        }
        const auto itemHeader = jsonLine(text.substr(at, end - at));
        if (!itemHeader) {
            return std::nullopt;
        }
        at = end + 1;
        std::string_view payload;
        if (itemHeader->contains("length")) {
            const auto& length = (*itemHeader)["length"];
            // The JSON parser marks only non-negative whole numbers as unsigned, so -1, 1.5 and
            // "3" are refused here. A length that reaches past the text refuses the whole
            // envelope, not just this item.
            if (!length.is_number_unsigned() || at + length.get<std::size_t>() > text.size()) {
                return std::nullopt;
            }
            // A counted payload is cut by bytes, so newlines inside belong to it: length 3 over
            // "a\nb\n" takes "a\nb". The extra 1 then steps over the newline behind it.
            payload = text.substr(at, length.get<std::size_t>());
            at += payload.size() + 1;
        } else {
            // An item header that ends the text leaves the position one past the end. Clamping
            // gives an empty payload there, where substr() would otherwise throw.
            const std::size_t payloadEnd = at > text.size() ? text.size() : lineEnd(at);
            payload =
                text.substr(std::min(at, text.size()), payloadEnd - std::min(at, text.size()));
            at = payloadEnd + 1;
        }
        // A payload that is not JSON (or nests too deeply to be taken as such) is kept as text.
        auto parsed = parseBoundedJson(payload, kMaxBodyDepth);
        items.push_back(Json{
            {"header", *itemHeader},
            {"payload", parsed.value ? std::move(*parsed.value) : Json(std::string(payload))}});
    }
    return Json{{"header", *header}, {"items", items}};
}

ErrorCollector::ErrorCollector(Backend& backend) : backend_(backend) {
    auto guard = backend_.database().lock();
    backend_.database().db().exec(
        "CREATE TABLE IF NOT EXISTS error_reports(id INTEGER PRIMARY KEY AUTOINCREMENT, "
        "project TEXT NOT NULL, received_at TEXT NOT NULL, envelope TEXT NOT NULL)");
}

// Returns false only for a path that is not an envelope path, which leaves the request to the
// caller. A wrong key or a bad envelope is answered here and counts as handled.
bool ErrorCollector::handle(const httplib::Request& request, httplib::Response& response,
                            std::string_view path) {
    const auto project = projectOf(path);
    if (!project) {
        return false;
    }
    if (request.method != "POST") {
        throw ApiError(405, "Method not allowed.");
    }
    if (!constantTimeEquals(keyOf(request), backend_.settings().errorReportKey)) {
        sendJson(response, 401, Json{{"detail", "invalid public key"}});
        return true;
    }
    const auto envelope = parseEnvelope(request.body);
    if (!envelope) {
        sendJson(response, 400, Json{{"detail", "invalid envelope"}});
        return true;
    }
    auto guard = backend_.database().lock();
    SQLite::Statement insert(
        backend_.database().db(),
        "INSERT INTO error_reports(project, received_at, envelope) VALUES(?, ?, ?)");
    insert.bind(1, *project);
    insert.bind(2, isoTime(Clock::now()));
    insert.bind(3, envelope->dump());
    insert.exec();
    guard.unlock();
    // An envelope header without "event_id" is still kept, and answered with an empty id.
    sendJson(response, 200, Json{{"id", (*envelope)["header"].value("event_id", "")}});
    return true;
}

bool ErrorCollector::control(const std::string& route, const httplib::Request& request,
                             httplib::Response& response) {
    if (route != "errorReports") {
        return false;
    }
    auto guard = backend_.database().lock();
    auto& db = backend_.database().db();
    if (request.method == "DELETE") {
        db.exec("DELETE FROM error_reports");
        guard.unlock();
        sendJson(response, 200, Json::object());
        return true;
    }
    Json reports = Json::array();
    // The ids grow with each insert, so the reports come back in the order they arrived.
    SQLite::Statement query(db, "SELECT project, received_at, envelope FROM error_reports "
                                "ORDER BY id");
    while (query.executeStep()) {
        Json report = Json::parse(query.getColumn(2).getString());
        reports.push_back(Json{{"project", query.getColumn(0).getString()},
                               {"receivedAt", query.getColumn(1).getString()},
                               {"header", report["header"]},
                               {"items", report["items"]}});
    }
    guard.unlock();
    sendJson(response, 200, Json{{"reports", reports}});
    return true;
}

} // namespace devcloud
