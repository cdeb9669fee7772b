/*
 * Plays a payment backend with two entrances: a JSON function for the signed-in operator and an
 * HTML page where the guest pays. handle() picks the entrance by path and, for the function,
 * checks the token, then the body, then the action. The checkouts table is the shared state:
 * create() adds rows, setState() changes them and find() is the one reader that turns a row into
 * JSON. find() and setState() take the database lock themselves, so their callers let go of it
 * first and read a checkout again after changing it.
 */
#include "devcloud/guest_payment_function.h"

#include "devcloud/crypto.h"
#include "devcloud/text_util.h"

namespace devcloud {
namespace {

// The states a test may set through control(). The table itself takes any text, so this check is
// what keeps a misspelt state out.
bool knownState(const std::string& state) {
    return state == "open" || state == "processing" || state == "paid" || state == "expired";
}

// Reads a text of at most 256 bytes or throws a 400 that names the field. With required false the
// text may be empty, but it must still be there: "boothName": "" passes, a body without
// "boothName" does not.
std::string textField(const Json& body, const char* key, bool required = true) {
    const auto found = body.find(key);
    if (found == body.end() || !found->is_string() ||
        (required && found->get<std::string>().empty()) || found->get<std::string>().size() > 256) {
        throw ApiError(400, std::string("\"") + key + "\" must be a text.");
    }
    return found->get<std::string>();
}

} // namespace

GuestPaymentFunction::GuestPaymentFunction(Backend& backend) : backend_(backend) {
    auto guard = backend_.database().lock();
    // UNIQUE(owner_uid, request_id) backs the rule that a repeated create gives the same checkout.
    // Request ids count per account, so two accounts may use the same one.
    backend_.database().db().exec(R"(
        CREATE TABLE IF NOT EXISTS checkouts(
            session_id TEXT PRIMARY KEY, owner_uid TEXT NOT NULL, request_id TEXT NOT NULL,
            amount_minor INTEGER NOT NULL, currency TEXT NOT NULL, provider TEXT NOT NULL,
            state TEXT NOT NULL, created_at TEXT NOT NULL, updated_at TEXT NOT NULL,
            UNIQUE(owner_uid, request_id));
        CREATE TABLE IF NOT EXISTS payment_outages(
            id INTEGER PRIMARY KEY AUTOINCREMENT, uid TEXT NOT NULL, booth_id TEXT NOT NULL,
            booth_name TEXT NOT NULL, down INTEGER NOT NULL, reason TEXT NOT NULL,
            behavior TEXT NOT NULL, at TEXT NOT NULL);
    )");
}

// Returns false for a path that belongs to neither entrance. Refusals are thrown as ApiError,
// apart from a missing caller, which is answered directly. The page branch comes before the caller
// check, so the page opens without a token.
bool GuestPaymentFunction::handle(const httplib::Request& request, httplib::Response& response,
                                  std::string_view path) {
    if (startsWith(path, kPage)) {
        std::string_view rest = path.substr(kPage.size());
        // "cs_1/pay" becomes the id "cs_1" with pay set. The size must exceed 4 so that a bare
        // "/pay", with no id before it, is not taken for a payment.
        const bool pay = rest.size() > 4 && rest.substr(rest.size() - 4) == "/pay";
        if (pay) {
            rest.remove_suffix(4);
        }
        if ((pay && request.method != "POST") || (!pay && request.method != "GET")) {
            throw ApiError(405, "Method not allowed.");
        }
        // An id that cannot be decoded turns into an empty one. create() makes no such id, so
        // page() answers 404.
        page(percentDecode(rest).value_or(""), pay, response);
        return true;
    }
    if (path != kPath) {
        return false;
    }
    if (request.method != "POST") {
        throw ApiError(405, "Method not allowed.");
    }
    // Comes before the body is read, so a call without a valid token gets its 401 even when the
    // body is wrong as well.
    const auto caller = backend_.caller(request);
    if (!caller) {
        sendUnauthenticated(response);
        return true;
    }
    const auto body = jsonBody(request);
    if (!body || !body->is_object()) {
        throw ApiError(400, "The body must be a JSON object.");
    }
    // A missing action, or one that is not a string, becomes an empty text and ends in the 400 for
    // unknown actions. Reading it straight as a string would throw a JSON type error for a body
    // like {"action": 5}.
    const std::string action = body->value("action", Json()).is_string()
                                   ? (*body)["action"].get<std::string>()
                                   : std::string();
    if (action == "create") {
        create(*caller, *body, response);
    } else if (action == "status") {
        const Json checkout = own(*caller, *body);
        sendJson(response, 200,
                 Json{{"sessionId", checkout["sessionId"]}, {"state", checkout["state"]}});
    } else if (action == "cancel") {
        cancel(*caller, *body, response);
    } else if (action == "reportOutage") {
        reportOutage(*caller, *body, response);
    } else {
        throw ApiError(400, "Unknown action \"" + action + "\".");
    }
    return true;
}

// Makes a checkout, or finds the one an earlier call with the same request id made. All fields are
// checked before the lock is taken, so a refused call does not touch the database.
void GuestPaymentFunction::create(const TokenClaims& caller, const Json& body,
                                  httplib::Response& response) {
    const auto amount = body.find("amountMinor");
    // The type is tested before the value: 1.5 and "100" fail as not being integers, 0 and -5 as
    // not positive. A number too large for long long, such as 18446744073709551615, turns negative
    // in the conversion and is refused as well.
    if (amount == body.end() || !amount->is_number_integer() || amount->get<long long>() <= 0) {
        throw ApiError(400, "\"amountMinor\" must be a positive integer.");
    }
    if (textField(body, "currency") != "czk") {
        throw ApiError(400, "Only \"czk\" is taken.");
    }
    if (textField(body, "provider") != "stripe") {
        throw ApiError(400, "Only the provider \"stripe\" is offered.");
    }
    const std::string requestId = textField(body, "requestId");
    // Held from the lookup to the insert. Otherwise two calls with the same request id could both
    // find nothing, and the second insert would break the UNIQUE rule instead of returning the
    // first checkout.
    auto guard = backend_.database().lock();
    auto& db = backend_.database().db();
    SQLite::Statement existing(
        db,
        "SELECT session_id, amount_minor FROM checkouts WHERE owner_uid = ? AND request_id = ?");
    existing.bind(1, caller.uid);
    existing.bind(2, requestId);
    std::string sessionId;
    if (existing.executeStep()) {
        // A repeat must ask for the same amount. After a create for 9900, another for 9900 returns
        // the same session, while one for 100 gets a 409 and leaves the stored checkout as it was.
        if (existing.getColumn(1).getInt64() != amount->get<long long>()) {
            throw ApiError(409, "This request id was used for another amount.");
        }
        sessionId = existing.getColumn(0).getString();
    } else {
        sessionId = "cs_devcloud_" + randomHex(12);
        const std::string now = isoTime(Clock::now());
        // The values have no column names, so they follow the column order of the CREATE TABLE; a
        // new or moved column there must be matched here. Currency and provider can be written as
        // constants because the checks above let no others through.
        SQLite::Statement insert(db, "INSERT INTO checkouts VALUES(?, ?, ?, ?, 'czk', 'stripe', "
                                     "'open', ?, ?)");
        insert.bind(1, sessionId);
        insert.bind(2, caller.uid);
        insert.bind(3, requestId);
        insert.bind(4, static_cast<int64_t>(amount->get<long long>()));
        insert.bind(5, now);
        insert.bind(6, now);
        insert.exec();
    }
    guard.unlock();
    // The row must exist, as it was just found or inserted and nothing here deletes checkouts.
    // Reading it also gives a repeated create the present state, which may already be "paid".
    const Json checkout = *find(sessionId);
    sendJson(
        response, 200,
        Json{{"sessionId", sessionId}, {"url", checkout["url"]}, {"state", checkout["state"]}});
}

void GuestPaymentFunction::cancel(const TokenClaims& caller, const Json& body,
                                  httplib::Response& response) {
    const Json checkout = own(caller, body);
    const std::string sessionId = checkout["sessionId"];
    // A payment under way cannot be called back; only a checkout nobody pays yet ends.
    if (checkout["state"] == "open") {
        setState(sessionId, "expired");
    }
    // Reads the state again rather than assuming "expired". A checkout that is processing or paid
    // answers 200 with its unchanged state, so the caller must look at the state to learn whether
    // the cancel worked.
    sendJson(response, 200, Json{{"sessionId", sessionId}, {"state", (*find(sessionId))["state"]}});
}

// Adds a row for every report, so an outage and its end are two rows, down true and then down
// false, and the history stays readable. The uid comes from the token, not from the body.
void GuestPaymentFunction::reportOutage(const TokenClaims& caller, const Json& body,
                                        httplib::Response& response) {
    const std::string boothId = textField(body, "boothId");
    const std::string boothName = textField(body, "boothName", false);
    const std::string reason = textField(body, "reason");
    const std::string behavior = textField(body, "behavior");
    const auto down = body.find("down");
    if (down == body.end() || !down->is_boolean()) {
        throw ApiError(400, "\"down\" must be true or false.");
    }
    if (behavior != "pause" && behavior != "free") {
        throw ApiError(400, "\"behavior\" must be \"pause\" or \"free\".");
    }
    auto guard = backend_.database().lock();
    SQLite::Statement insert(backend_.database().db(),
                             "INSERT INTO payment_outages(uid, booth_id, booth_name, down, reason, "
                             "behavior, at) VALUES(?, ?, ?, ?, ?, ?, ?)");
    insert.bind(1, caller.uid);
    insert.bind(2, boothId);
    insert.bind(3, boothName);
    // SQLite has no boolean type, so the flag is kept as 1 or 0 and control() turns it back with
    // != 0.
    insert.bind(4, down->get<bool>() ? 1 : 0);
    insert.bind(5, reason);
    insert.bind(6, behavior);
    insert.bind(7, isoTime(Clock::now()));
    insert.exec();
    guard.unlock();
    sendJson(response, 200, Json{{"ok", true}});
}

// The result is a copy of the row at this moment; later changes by setState() do not show in it.
std::optional<Json> GuestPaymentFunction::find(const std::string& sessionId) {
    auto guard = backend_.database().lock();
    SQLite::Statement query(backend_.database().db(),
                            "SELECT owner_uid, request_id, amount_minor, currency, provider, state "
                            "FROM checkouts WHERE session_id = ?");
    query.bind(1, sessionId);
    if (!query.executeStep()) {
        return std::nullopt;
    }
    return Json{{"sessionId", sessionId},
                {"ownerUid", query.getColumn(0).getString()},
                {"requestId", query.getColumn(1).getString()},
                {"amountMinor", query.getColumn(2).getInt64()},
                {"currency", query.getColumn(3).getString()},
                {"provider", query.getColumn(4).getString()},
                {"state", query.getColumn(5).getString()},
                {"url", backend_.publicSite() + std::string(kPage) + percentEncode(sessionId)}};
}

// Both status and cancel go through here, so ownership is checked in one place. A body without a
// usable "sessionId" gets a 400 from textField() before any lookup.
Json GuestPaymentFunction::own(const TokenClaims& caller, const Json& body) {
    const auto checkout = find(textField(body, "sessionId"));
    // Another account's checkout is answered as missing, so its ids cannot be probed.
    if (!checkout || (*checkout)["ownerUid"] != caller.uid) {
        throw ApiError(404, "No such checkout.");
    }
    return *checkout;
}

// Writes whatever state it is given and does nothing for an unknown id. Which moves are allowed is
// up to the callers: cancel() ends only open checkouts, page() pays only open or processing ones,
// and control() allows any known state.
void GuestPaymentFunction::setState(const std::string& sessionId, const std::string& state) {
    auto guard = backend_.database().lock();
    SQLite::Statement update(backend_.database().db(),
                             "UPDATE checkouts SET state = ?, updated_at = ? WHERE session_id = ?");
    update.bind(1, state);
    update.bind(2, isoTime(Clock::now()));
    update.bind(3, sessionId);
    update.exec();
}

void GuestPaymentFunction::page(const std::string& sessionId, bool pay,
                                httplib::Response& response) {
    auto checkout = find(sessionId);
    if (!checkout) {
        response.status = 404;
        response.set_content("<!doctype html><title>Not found</title><p>Unknown checkout.</p>",
                             "text/html; charset=utf-8");
        return;
    }
    const std::string state = (*checkout)["state"];
    // Paying a checkout that is already paid or expired changes nothing; the page just shows its
    // state. After a payment the row is read again, since the copy still holds the old state.
    if (pay && (state == "open" || state == "processing")) {
        setState(sessionId, "paid");
        checkout = find(sessionId);
    }
    const long long amount = (*checkout)["amountMinor"];
    // Minor units become a price with a decimal comma: 9900 gives 99 and a rest of 0, padded to
    // "99,00"; 9905 gives "99,05" and 12345 gives "123,45". Without the added "0", 9905 would read
    // "99,5".
    const std::string price = std::to_string(amount / 100) + "," + (amount % 100 < 10 ? "0" : "") +
                              std::to_string(amount % 100) + " Kč";
    std::string html = "<!doctype html><meta charset=\"utf-8\"><title>Checkout</title>"
                       "<h1>" +
                       htmlEscape(price) + "</h1><p>State: <b>" +
                       htmlEscape((*checkout)["state"].get<std::string>()) + "</b></p>";
    // The button appears in just the two states in which a payment is accepted.
    if ((*checkout)["state"] == "open" || (*checkout)["state"] == "processing") {
        // The address is relative: from "/checkout/cs_1" the browser resolves "cs_1/pay" to
        // "/checkout/cs_1/pay", which handle() takes as the payment.
        html += "<form method=\"post\" action=\"" + htmlEscape(percentEncode(sessionId)) +
                "/pay\"><button>Pay</button></form>";
    }
    response.status = 200;
    response.set_content(html, "text/html; charset=utf-8");
}

// Matches route and method together, so a known route with another method also returns false.
bool GuestPaymentFunction::control(const std::string& route, const httplib::Request& request,
                                   httplib::Response& response) {
    if (route == "checkout" && request.method == "GET") {
        const auto checkout = find(request.get_param_value("sessionId"));
        if (!checkout) {
            throw ApiError(404, "No such checkout.");
        }
        sendJson(response, 200, *checkout);
    } else if (route == "checkout" && request.method == "POST") {
        const Json body = controlBody(request);
        const std::string state = body.value("state", "");
        const std::string sessionId = body.value("sessionId", "");
        // Only the name of the state is checked, not the step, so a test may also move a checkout
        // backwards, for example from "paid" to "open".
        if (!knownState(state)) {
            throw ApiError(400, "Unknown state \"" + state + "\".");
        }
        // setState() says nothing about an unknown id, so the 404 has to be decided before it.
        if (!find(sessionId)) {
            throw ApiError(404, "No such checkout.");
        }
        setState(sessionId, state);
        sendJson(response, 200, *find(sessionId));
    } else if (route == "outages" && request.method == "GET") {
        Json outages = Json::array();
        auto guard = backend_.database().lock();
        SQLite::Statement query(backend_.database().db(),
                                "SELECT uid, booth_id, booth_name, down, reason, behavior, at "
                                "FROM payment_outages ORDER BY id");
        while (query.executeStep()) {
            outages.push_back(Json{{"uid", query.getColumn(0).getString()},
                                   {"boothId", query.getColumn(1).getString()},
                                   {"boothName", query.getColumn(2).getString()},
                                   {"down", query.getColumn(3).getInt() != 0},
                                   {"reason", query.getColumn(4).getString()},
                                   {"behavior", query.getColumn(5).getString()},
                                   {"at", query.getColumn(6).getString()}});
        }
        guard.unlock();
        sendJson(response, 200, Json{{"outages", outages}});
    } else {
        return false;
    }
    return true;
}

} // namespace devcloud
