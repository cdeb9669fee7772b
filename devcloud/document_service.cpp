/*
 * Answers the document database's HTTP calls from one table that holds each document's path and
 * its fields as JSON text. handle() parses the address, checks the token and passes the call to a
 * get, patch, delete, query or commit. These read with load(), compare documentOwner() with the
 * caller, and store through save() or erase(). Writers hold the database lock from the read to the
 * write, so no other call comes between. Refusals are often thrown as ApiError, which the
 * dispatcher turns into answers. put() and get() serve code inside the program and take the lock
 * themselves.
 */
#include "devcloud/document_service.h"

#include "devcloud/owner_rules.h"
#include "devcloud/text_util.h"

#include <algorithm>
#include <set>

namespace devcloud {
namespace {

// Joins the first count segments, which must not be more than there are: {"a","b","c","d"} with 2
// gives "a/b", and a count of 0 gives an empty text.
std::string joinPath(const std::vector<std::string>& segments, std::size_t count) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) {
            out += '/';
        }
        out += segments[i];
    }
    return out;
}

std::string joinPath(const std::vector<std::string>& segments) {
    return joinPath(segments, segments.size());
}

// Turns a path that does not parse into a 400 answer, so that callers can use the result without a
// check.
FieldPath fieldPathOrThrow(const std::string& text) {
    auto path = parseFieldPath(text);
    if (!path) {
        throw ApiError(400, "Invalid field path: " + text);
    }
    return *path;
}

// Gives a copy of the member, so the result stays valid whatever happens to the parent. A missing
// key and a value of another type get the same 400.
Json requireObject(const Json& parent, const char* key) {
    const auto it = parent.find(key);
    if (it == parent.end() || !it->is_object()) {
        throw ApiError(400, std::string("Missing or invalid \"") + key + "\".");
    }
    return *it;
}

// Takes the value by copy because normalizeValue() works on it in place; the caller's JSON stays
// as it was sent.
Json normalizedOrThrow(Json value) {
    if (auto error = normalizeValue(value)) {
        throw ApiError(400, "Invalid value: " + *error);
    }
    return value;
}

// Applies an update (whole document, or only the masked paths) to the fields a document had.
Json applyUpdate(const Json& before, Json update, const std::vector<std::string>* mask) {
    // The update is checked before the mask is looked at, so a bad value is refused even when no
    // masked path names it.
    if (auto error = normalizeFields(update)) {
        throw ApiError(400, "Invalid document: " + *error);
    }
    if (mask == nullptr) {
        return update;
    }
    // With {a:1, b:2} stored and a mask of "a", an update of {a:3} gives {a:3, b:2} and an update
    // of {} gives {b:2}. A null mask replaces everything, while a mask that is present but empty
    // changes nothing.
    Json after = before;
    for (const auto& text : *mask) {
        const FieldPath path = fieldPathOrThrow(text);
        if (const Json* value = valueAt(update, path)) {
            setValueAt(after, path, *value);
        } else {
            // A masked path that the update does not carry is removed.
            removeValueAt(after, path);
        }
    }
    return after;
}

// 1234567 -> "1,234,567", as the database writes sizes in its errors.
std::string groupedDigits(std::size_t number) {
    std::string digits = std::to_string(number);
    // Works from the right so that the positions still to come do not shift: for 1234567 a comma
    // goes in at 4 and then at 1. Three digits or fewer give a start of 0 or less and stay as they
    // are. The position is signed because it runs below 0.
    for (auto at = std::ptrdiff_t(digits.size()) - 3; at > 0; at -= 3) {
        digits.insert(std::size_t(at), 1, ',');
    }
    return digits;
}

// Integers are held as decimal text, {"integerValue": "42"}, which keeps all 64 bits. The value
// must have that key; callers check for it first.
long long integerOf(const Json& value) {
    return std::stoll(value["integerValue"].get<std::string>());
}

// Adds to a field's value, which may be null when the document has no such field. Two integers
// give an integer; as soon as one side is a double the sum is one too, so 5 and 2.5 give 7.5.
Json increment(const Json* current, const Json& by) {
    const bool byInteger = by.contains("integerValue");
    const bool numeric =
        current != nullptr &&
        (current->contains("integerValue") ||
         (current->contains("doubleValue") && (*current)["doubleValue"].is_number()));
    // A missing or non-numeric field takes the increment itself, as the database does.
    if (!numeric) {
        return by;
    }
    if (current->contains("integerValue") && byInteger) {
        long long sum = 0;
        // A sum out of range stays at the limit instead of wrapping round. Overflow needs two
        // numbers of the same sign, so the sign of the increment tells which limit was passed: the
        // largest integer plus 1 stays the largest integer.
        if (__builtin_add_overflow(integerOf(*current), integerOf(by), &sum)) {
            sum = integerOf(by) > 0 ? INT64_MAX : INT64_MIN;
        }
        return Json{{"integerValue", std::to_string(sum)}};
    }
    const auto number = [](const Json& v) {
        return v.contains("integerValue") ? double(integerOf(v)) : v["doubleValue"].get<double>();
    };
    return Json{{"doubleValue", number(*current) + number(by)}};
}

} // namespace

// Splits an address into the document's segments and a method after a colon. On failure it returns
// nothing and puts the reason in error, which handle() sends with 404.
std::optional<DocumentService::Address> DocumentService::parse(std::string_view path,
                                                               std::string& error) const {
    const auto raw = split(path, '/');
    // "", "v1", "projects", id, "databases", "(default)", "documents[:method]", segments...
    if (raw.size() < 7) {
        error = "Unknown document address.";
        return std::nullopt;
    }
    std::vector<std::string> parts;
    // Splitting comes before decoding, so an encoded slash is still inside its segment here. It is
    // refused because paths are stored joined with "/", where it would look like one more level.
    // Empty segments are refused too, which covers a doubled or trailing slash. The loop starts at
    // 1 to skip the empty text before the first slash.
    for (std::size_t i = 1; i < raw.size(); ++i) {
        auto decoded = percentDecode(raw[i]);
        if (!decoded || decoded->empty() || decoded->find('/') != std::string::npos) {
            error = "Invalid document path.";
            return std::nullopt;
        }
        parts.push_back(*decoded);
    }
    Address address;
    std::string& last = parts.back();
    // The method hangs on the last segment, whichever that is: "documents:commit" gives "commit"
    // at the root, and "u1:runQuery" gives "runQuery" below the document u1. It has to be cut off
    // before the fixed parts are compared, or "documents:commit" would not equal "documents".
    if (const auto colon = last.rfind(':'); colon != std::string::npos) {
        address.method = last.substr(colon + 1);
        last.erase(colon);
    }
    if (parts[0] != "v1" || parts[1] != "projects" || parts[2] != backend_.settings().projectId ||
        parts[3] != "databases" || parts[4] != "(default)" || parts[5] != "documents") {
        error = "Unknown project or database.";
        return std::nullopt;
    }
    // The six fixed parts are gone from here on; no segments at all means the root of the
    // database.
    address.segments.assign(parts.begin() + 6, parts.end());
    return address;
}

// False means that the path belongs to another service and nothing was answered. Otherwise the
// result is true with the response filled in, or an ApiError leaves this method and the dispatcher
// answers it.
bool DocumentService::handle(const httplib::Request& request, httplib::Response& response,
                             std::string_view path) {
    if (!startsWith(path, "/v1/projects/")) {
        return false;
    }
    std::string error;
    const auto address = parse(path, error);
    if (!address) {
        sendError(response, 404, error);
        return true;
    }
    // Every collection is readable only by its owner: a call without a token is refused by the
    // rules, a token that is not valid by the token check.
    if (request.get_header_value("Authorization").empty()) {
        sendError(response, 403, "Missing or insufficient permissions.");
        return true;
    }
    const auto caller = backend_.caller(request);
    if (!caller) {
        sendUnauthenticated(response);
        return true;
    }
    const auto& method = request.method;
    if (address->method == "runQuery" && method == "POST") {
        // Collections and document ids take turns in a path, so an even count names a document, or
        // the root when it is 0, and an odd count names a collection.
        if (address->segments.size() % 2 != 0) {
            throw ApiError(400, "A query runs below a document or the root.");
        }
        runQuery(*address, *caller, request, response);
    } else if (address->method == "commit" && method == "POST" && address->segments.empty()) {
        commit(*caller, request, response);
    } else if (!address->method.empty()) {
        // Also reached by a known method used in the wrong way, such as runQuery by GET or a
        // commit below a document.
        sendError(response, 404, "Unknown method " + address->method + ".");
    } else if (address->segments.empty() || address->segments.size() % 2 != 0) {
        sendError(response, 400, "The path does not name a document.");
    } else if (method == "GET") {
        getDocument(*address, *caller, response);
    } else if (method == "PATCH") {
        patchDocument(*address, *caller, request, response);
    } else if (method == "DELETE") {
        deleteDocument(*address, *caller, response);
    } else {
        sendError(response, 405, "Method not allowed.");
    }
    return true;
}

void DocumentService::getDocument(const Address& address, const TokenClaims& caller,
                                  httplib::Response& response) {
    const std::string path = joinPath(address.segments);
    auto guard = backend_.database().lock();
    const auto stored = load(path);
    if (!stored) {
        // With no fields to look at, an owner can come from the path alone. When the path belongs
        // to someone else the answer is 403, so it does not tell whether the document exists; in
        // the other cases a plain 404 is given.
        const auto keyedOwner = documentOwner(address.segments, Json::object());
        guard.unlock();
        if (keyedOwner && *keyedOwner != caller.uid) {
            sendError(response, 403, "Missing or insufficient permissions.");
        } else {
            sendError(response, 404,
                      "Document \"" + backend_.documentsRoot() + "/" + path + "\" not found.");
        }
        return;
    }
    // documentOwner() may give no owner, and an empty optional differs from every uid: a stored
    // document without an owner is refused to everyone.
    if (documentOwner(address.segments, stored->fields) != caller.uid) {
        guard.unlock();
        sendError(response, 403, "Missing or insufficient permissions.");
        return;
    }
    // The answer is built as a value of its own, so the lock can go before it is sent.
    const Json document = render(path, *stored);
    guard.unlock();
    sendJson(response, 200, document);
}

void DocumentService::patchDocument(const Address& address, const TokenClaims& caller,
                                    const httplib::Request& request, httplib::Response& response) {
    const auto body = jsonBody(request);
    if (!body || !body->is_object()) {
        throw ApiError(400, "The body must be a JSON document.");
    }
    // A body without "fields" counts as an empty update: without a mask it clears the document,
    // with one it removes the masked paths.
    Json update = body->contains("fields") ? (*body)["fields"] : Json::object();
    std::vector<std::string> mask;
    // The parameter is repeated once for each path. Whether it is there at all decides between
    // changing those paths and replacing the document.
    const bool masked = request.has_param("updateMask.fieldPaths");
    for (std::size_t i = 0; i < request.get_param_value_count("updateMask.fieldPaths"); ++i) {
        mask.push_back(request.get_param_value("updateMask.fieldPaths", i));
    }
    const std::string path = joinPath(address.segments);
    // Held until after save(), because the new fields are worked out from the ones loaded here.
    // The exceptions thrown below release it through the guard.
    auto guard = backend_.database().lock();
    const auto before = load(path);
    if (request.has_param("currentDocument.exists")) {
        // Any text other than "true" is taken as false, which asks that the document must not
        // exist yet.
        const bool mustExist = request.get_param_value("currentDocument.exists") == "true";
        if (mustExist && !before) {
            throw ApiError(404, "No document to update: " + path);
        }
        if (!mustExist && before) {
            throw ApiError(409, "Document already exists: " + path);
        }
    }
    // Looks at the owner before the change. The check after the update is not enough by itself: an
    // update that sets the caller as owner would pass it and take over another's document.
    if (before && documentOwner(address.segments, before->fields) != caller.uid) {
        throw ApiError(403, "Missing or insufficient permissions.");
    }
    Stored after;
    after.fields = applyUpdate(before ? before->fields : Json::object(), std::move(update),
                               masked ? &mask : nullptr);
    // Must come before save(), and on the merged fields, not on the body.
    checkWritable(address.segments, after.fields);
    // Whatever is written must still belong to the caller: a create carries the caller's
    // ownerUid (or sits at the caller's own uid), and no write hands a document to another.
    if (documentOwner(address.segments, after.fields) != caller.uid) {
        throw ApiError(403, "Missing or insufficient permissions.");
    }
    const std::string now = isoTime(Clock::now());
    // The creation time lasts through updates; only a document that was not there gets the current
    // time.
    after.createTime = before ? before->createTime : now;
    after.updateTime = now;
    save(address.segments, after);
    const Json document = render(path, after);
    guard.unlock();
    sendJson(response, 200, document);
}

void DocumentService::deleteDocument(const Address& address, const TokenClaims& caller,
                                     httplib::Response& response) {
    const std::string path = joinPath(address.segments);
    auto guard = backend_.database().lock();
    const auto stored = load(path);
    // For a missing document the owner can come from the path alone. A path of someone else's is
    // refused, but one that shows no owner is let through.
    const auto owner = documentOwner(address.segments, stored ? stored->fields : Json::object());
    if ((stored && owner != caller.uid) || (!stored && owner && *owner != caller.uid)) {
        throw ApiError(403, "Missing or insufficient permissions.");
    }
    // Deleting what is not there still succeeds with an empty object, so a client can repeat a
    // delete without an error.
    if (stored) {
        erase(path);
    }
    guard.unlock();
    sendJson(response, 200, Json::object());
}

namespace {

// What a filter is matched against. The fields are a reference, so the document must outlive this
// object and stay in place while it is used.
struct QueryContext {
    const Json& fields;
    const Json nameValue;
};

// Finds the value a filter speaks of, or null when the document lacks the field. "__name__" is not
// among the fields and stands for the document's own name. The pointer leads into the document or
// the context and is valid only as long as they are.
const Json* fieldOf(const QueryContext& document, const Json& reference) {
    if (!reference.is_object() || !reference.contains("fieldPath") ||
        !reference["fieldPath"].is_string()) {
        throw ApiError(400, "A filter needs field.fieldPath.");
    }
    const std::string text = reference["fieldPath"].get<std::string>();
    if (text == "__name__") {
        return &document.nameValue;
    }
    return valueAt(document.fields, fieldPathOrThrow(text));
}

// A value that is no list holds nothing, and an arrayValue without "values" is an empty list.
bool arrayHas(const Json& array, const Json& value) {
    if (!array.contains("arrayValue")) {
        return false;
    }
    const Json& values = array["arrayValue"].value("values", Json::array());
    return std::any_of(values.begin(), values.end(),
                       [&](const Json& element) { return sameValue(element, value); });
}

// Decides whether one document passes a filter, calling itself for the parts of a composite one.
// Shapes and operators it does not know throw a 400 instead of counting as no match, so a client
// does not take a mistyped filter for an empty result.
bool matches(const Json& filter, const QueryContext& document) {
    if (!filter.is_object()) {
        throw ApiError(400, "A filter must be an object.");
    }
    if (filter.contains("compositeFilter")) {
        const Json& composite = filter["compositeFilter"];
        const std::string op = composite.value("op", "");
        const Json filters = composite.value("filters", Json::array());
        if (!filters.is_array() || (op != "AND" && op != "OR")) {
            throw ApiError(400, "Unsupported composite filter.");
        }
        // An AND of no filters lets every document through and an OR of none lets no document
        // through. Both stop at the first part that settles the result.
        if (op == "AND") {
            return std::all_of(filters.begin(), filters.end(),
                               [&](const Json& f) { return matches(f, document); });
        }
        return std::any_of(filters.begin(), filters.end(),
                           [&](const Json& f) { return matches(f, document); });
    }
    if (filter.contains("unaryFilter")) {
        const Json& unary = filter["unaryFilter"];
        const std::string op = unary.value("op", "");
        const Json* value = fieldOf(document, unary.value("field", Json()));
        // A missing field is not the same as a field holding null: it gives a null pointer here
        // and fails all four unary operators, the negated ones included.
        const bool isNull = value != nullptr && value->contains("nullValue");
        // JSON has no number for NaN, so it is held as the text "NaN".
        const bool isNan =
            value != nullptr && value->contains("doubleValue") && (*value)["doubleValue"] == "NaN";
        if (op == "IS_NULL") {
            return isNull;
        }
        if (op == "IS_NOT_NULL") {
            return value != nullptr && !isNull;
        }
        if (op == "IS_NAN") {
            return isNan;
        }
        if (op == "IS_NOT_NAN") {
            // Null is left out as well as NaN: 5 passes, while null, "NaN" and a missing field do
            // not.
            return value != nullptr && !isNan && !isNull;
        }
        throw ApiError(400, "Unsupported unary filter " + op + ".");
    }
    if (filter.contains("fieldFilter")) {
        const Json& field = filter["fieldFilter"];
        const std::string op = field.value("op", "");
        const Json expected = normalizedOrThrow(field.value("value", Json()));
        const Json* value = fieldOf(document, field.value("field", Json()));
        // Checked before the field is looked at, so a list operator without a list is an error
        // even for a document that lacks the field.
        if (op == "IN" || op == "NOT_IN" || op == "ARRAY_CONTAINS_ANY") {
            if (!expected.contains("arrayValue")) {
                throw ApiError(400, op + " needs a list value.");
            }
        }
        // A document without the field fails every field filter, NOT_EQUAL and NOT_IN included.
        if (value == nullptr) {
            return false;
        }
        // An empty result means that the two values cannot be compared. EQUAL and the four range
        // operators then fail, while NOT_EQUAL holds, since such values are not equal.
        const auto order = compareValues(*value, expected);
        if (op == "EQUAL") {
            return order && *order == 0;
        }
        if (op == "NOT_EQUAL") {
            return !value->contains("nullValue") && !(order && *order == 0);
        }
        if (op == "LESS_THAN") {
            return order && *order < 0;
        }
        if (op == "LESS_THAN_OR_EQUAL") {
            return order && *order <= 0;
        }
        if (op == "GREATER_THAN") {
            return order && *order > 0;
        }
        if (op == "GREATER_THAN_OR_EQUAL") {
            return order && *order >= 0;
        }
        if (op == "ARRAY_CONTAINS") {
            return arrayHas(*value, expected);
        }
        if (op == "IN") {
            // The sides are swapped: the list is in the filter and the single value in the
            // document. ARRAY_CONTAINS has it the other way round.
            return arrayHas(expected, *value);
        }
        if (op == "NOT_IN") {
            return !value->contains("nullValue") && !arrayHas(expected, *value);
        }
        if (op == "ARRAY_CONTAINS_ANY") {
            // One common element is enough: a field [1, 2] passes for the candidates [2, 3]. An
            // empty candidate list matches nothing.
            const Json& candidates = expected["arrayValue"].value("values", Json::array());
            return std::any_of(candidates.begin(), candidates.end(),
                               [&](const Json& c) { return arrayHas(*value, c); });
        }
        throw ApiError(400, "Unsupported field filter " + op + ".");
    }
    throw ApiError(400, "Unsupported filter.");
}

} // namespace

namespace {

// The rank of a value's kind in the database's order across kinds.
int kindRank(const Json& value) {
    static const std::vector<std::string> kinds = {"nullValue",   "booleanValue",   "integerValue",
                                                   "doubleValue", "timestampValue", "stringValue",
                                                   "bytesValue",  "referenceValue", "geoPointValue",
                                                   "arrayValue",  "mapValue"};
    if (!value.is_object() || value.empty()) {
        return int(kinds.size());
    }
    const auto found = std::find(kinds.begin(), kinds.end(), value.begin().key());
    const int rank = int(found - kinds.begin());
    // Integers and doubles are one kind, numbers.
    return rank == 3 ? 2 : rank;
}

// A total order of values for sorting and cursors: within a kind as filters compare, across
// kinds by the database's kind order.
int orderOf(const Json& a, const Json& b) {
    if (const auto order = compareValues(a, b)) {
        return *order;
    }
    // Reached when the values have no order of their own. Different kinds go by rank, so a boolean
    // (1) comes before a string (5). Equal ranks give 0, which leaves the decision to the next
    // sort key.
    const int x = kindRank(a);
    const int y = kindRank(b);
    return x < y ? -1 : (x > y ? 1 : 0);
}

struct OrderKey {
    std::string fieldPath; // "__name__" for the document's name
    bool descending = false;
};

// A query result on its way through sorting and cursors, with its name kept ready in the form
// filters and cursors compare.
struct Found {
    std::string path;
    DocumentService::Stored stored;
    Json name; // the document's name as a reference value
};

// Null when the document lacks the field. The pointer leads into found, so it must not be kept
// while the list is sorted or shortened.
const Json* orderValue(const Found& found, const OrderKey& key) {
    if (key.fieldPath == "__name__") {
        return &found.name;
    }
    return valueAt(found.stored.fields, fieldPathOrThrow(key.fieldPath));
}

// The keys a query sorts by: its own, then the document name in the direction of the last one
// unless the name is ordered already, as the database does.
std::vector<OrderKey> orderKeysOf(const Json& query) {
    std::vector<OrderKey> keys;
    if (query.contains("orderBy")) {
        const Json& orders = query["orderBy"];
        if (!orders.is_array()) {
            throw ApiError(400, "orderBy must be a list.");
        }
        for (const auto& order : orders) {
            if (!order.is_object()) {
                throw ApiError(400, "An order must be an object.");
            }
            const Json field = order.value("field", Json::object());
            // A "field" that is no object gives null here and so ends in the same 400 as a missing
            // path, instead of a JSON type error.
            const Json path = field.is_object() ? field.value("fieldPath", Json()) : Json();
            if (!path.is_string()) {
                throw ApiError(400, "An order needs field.fieldPath.");
            }
            const std::string text = path.get<std::string>();
            if (text != "__name__") {
                // Called only for its exception: a bad path is refused even when the query finds
                // no documents, and orderValue() can later parse it without failing.
                fieldPathOrThrow(text);
            }
            const Json direction = order.value("direction", Json("ASCENDING"));
            if (direction != "ASCENDING" && direction != "DESCENDING") {
                throw ApiError(400, "Unknown order direction.");
            }
            keys.push_back({text, direction == "DESCENDING"});
        }
    }
    const bool byName = std::any_of(keys.begin(), keys.end(),
                                    [](const auto& k) { return k.fieldPath == "__name__"; });
    if (!byName) {
        // The name makes the order definite when all other values are equal. Ordering by "a"
        // descending gives the keys a descending, name descending; without any orderBy the name
        // ascending is the only key.
        keys.push_back({"__name__", !keys.empty() && keys.back().descending});
    }
    return keys;
}

// Where a document lies against a cursor's values in the query's order: below 0 before it, 0 at
// it (on every value the cursor gives), above 0 after it.
int positionAgainst(const Found& found, const std::vector<OrderKey>& keys, const Json& values) {
    for (std::size_t i = 0; i < values.size(); ++i) {
        int order = orderOf(*orderValue(found, keys[i]), values[i]);
        if (keys[i].descending) {
            order = -order;
        }
        if (order != 0) {
            return order;
        }
    }
    return 0;
}

// A cursor's values, checked against the order they are read in.
Json cursorValues(const Json& query, const char* which, const std::vector<OrderKey>& keys) {
    const Json& cursor = query[which];
    if (!cursor.is_object()) {
        throw ApiError(400, std::string(which) + " must be an object.");
    }
    const Json values = cursor.value("values", Json::array());
    if (!values.is_array() || values.empty()) {
        throw ApiError(400, std::string(which) + " needs values.");
    }
    // Counted against the keys with the added name, so a query ordered by one field may give two
    // values, the second being a document reference.
    if (values.size() > keys.size()) {
        throw ApiError(400, "Too many cursor values specified. The specified values must match "
                            "the orderBy() constraints of the query.");
    }
    Json normalized = Json::array();
    for (std::size_t i = 0; i < values.size(); ++i) {
        Json value = normalizedOrThrow(values[i]);
        // Names are compared as references, so a plain string here would be ordered by its kind
        // and not by the path it holds.
        if (keys[i].fieldPath == "__name__" && !value.contains("referenceValue")) {
            throw ApiError(400, "A cursor value for __name__ must be a document reference.");
        }
        normalized.push_back(std::move(value));
    }
    return normalized;
}

} // namespace

// Runs a query in a fixed order: permission, reading and filtering, sorting, cursors, offset,
// limit and then the selected fields. Each step relies on the one before, so they cannot change
// places without giving other documents.
void DocumentService::runQuery(const Address& address, const TokenClaims& caller,
                               const httplib::Request& request, httplib::Response& response) {
    const auto body = jsonBody(request);
    if (!body || !body->is_object()) {
        throw ApiError(400, "The body must be a JSON object.");
    }
    const Json query = requireObject(*body, "structuredQuery");
    const Json from = query.value("from", Json::array());
    // One collection is a must, because both the permission check and the SQL take a single
    // collection id.
    if (!from.is_array() || from.size() != 1 || !from[0].is_object() ||
        !from[0].contains("collectionId") || !from[0]["collectionId"].is_string()) {
        throw ApiError(400, "A query needs exactly one \"from\" collection.");
    }
    const std::string collection = from[0]["collectionId"].get<std::string>();
    const bool allDescendants = from[0].value("allDescendants", false);
    const std::string parent = joinPath(address.segments);
    const Json* where = query.contains("where") ? &query["where"] : nullptr;
    // The full name of the document or root that the query runs below. With the collection and the
    // caller's uid added, it names the one document there whose id is that uid, for queryMayRun()
    // to compare with.
    const std::string below = backend_.documentsRoot() + (parent.empty() ? "" : "/" + parent);
    // Rules are not filters: a query that could return a document its caller may not read is
    // refused whole, whatever it would find.
    if (!queryMayRun(collection, where, caller.uid, below + "/" + collection + "/" + caller.uid)) {
        throw ApiError(403, "Missing or insufficient permissions.");
    }
    // Keys and cursors are checked before the database is touched, so a malformed one is refused
    // without taking the lock.
    const std::vector<OrderKey> keys = orderKeysOf(query);
    std::optional<Json> startAt;
    std::optional<Json> endAt;
    if (query.contains("startAt")) {
        startAt = cursorValues(query, "startAt", keys);
    }
    if (query.contains("endAt")) {
        endAt = cursorValues(query, "endAt", keys);
    }

    std::vector<Found> found;
    {
        // Held only while rows are read into found; sorting and cutting work on these copies. The
        // block also ends the statement before the lock is released.
        auto guard = backend_.database().lock();
        // With allDescendants the parent may be the address itself, anything for the root, or a
        // path that starts with the address and a slash. For "a/b" the first 4 characters must be
        // "a/b/", so "a/b/c/d" is taken and "a/bc/d/e" is not. Comparing text this way also keeps
        // "%" and "_" in ids from acting as LIKE wildcards.
        SQLite::Statement select(
            backend_.database().db(),
            allDescendants ? "SELECT path, fields, create_time, update_time FROM documents WHERE "
                             "collection_id = ? AND (parent = ? OR ? = '' OR "
                             "substr(parent, 1, length(?) + 1) = ? || '/')"
                           : "SELECT path, fields, create_time, update_time FROM documents WHERE "
                             "collection_id = ? AND parent = ?");
        select.bind(1, collection);
        select.bind(2, parent);
        if (allDescendants) {
            select.bind(3, parent);
            select.bind(4, parent);
            select.bind(5, parent);
        }
        while (select.executeStep()) {
            std::string path = select.getColumn(0).getString();
            // The path is copied into the first member because the name in the third is still made
            // from it.
            Found f{path,
                    Stored{Json::parse(select.getColumn(1).getString()),
                           select.getColumn(2).getString(), select.getColumn(3).getString()},
                    Json{{"referenceValue", backend_.documentsRoot() + "/" + path}}};
            // The query pins the owner; a document of nobody's is still never seen.
            if (documentOwner(split(f.path, '/'), f.stored.fields) != caller.uid) {
                continue;
            }
            // Refers to the fields inside f, so matching has to be done before f is moved into the
            // list.
            const QueryContext context{f.stored.fields, f.name};
            if (where != nullptr && !matches(*where, context)) {
                continue;
            }
            found.push_back(std::move(f));
        }
    }
    // Documents without an ordered field are left out, as the database does.
    std::erase_if(found, [&](const Found& f) {
        return std::any_of(keys.begin(), keys.end(),
                           [&](const OrderKey& key) { return orderValue(f, key) == nullptr; });
    });
    std::sort(found.begin(), found.end(), [&](const Found& a, const Found& b) {
        for (const OrderKey& key : keys) {
            // The first key on which two documents differ decides; a descending key turns the
            // comparison round.
            const int order = orderOf(*orderValue(a, key), *orderValue(b, key));
            if (order != 0) {
                return key.descending ? order > 0 : order < 0;
            }
        }
        return false;
    });
    // A cursor's "before" puts it just before its values: startAt takes the documents at the
    // values, endAt leaves them out; without it the cursor lies just after them.
    std::erase_if(found, [&](const Found& f) {
        if (startAt) {
            const int position = positionAgainst(f, keys, *startAt);
            const bool before = query["startAt"].value("before", false);
            // For values a = 5 in ascending order, startAt drops 4 and below, and 5 as well unless
            // "before" is true.
            if (position < 0 || (position == 0 && !before)) {
                return true;
            }
        }
        if (endAt) {
            const int position = positionAgainst(f, keys, *endAt);
            const bool before = query["endAt"].value("before", false);
            // The mirror of startAt: what lies after the values goes, and with "before" also what
            // lies at them.
            if (position > 0 || (position == 0 && before)) {
                return true;
            }
        }
        return false;
    });
    if (query.contains("offset")) {
        const Json& offsetValue = query["offset"];
        if (!offsetValue.is_number_integer() || offsetValue.get<long long>() < 0) {
            throw ApiError(400, "offset must be a non-negative integer.");
        }
        // An offset beyond the end is cut to the size and leaves an empty list. The sign was
        // checked above, so the conversion to an unsigned number cannot wrap.
        const auto offset = std::min<std::size_t>(found.size(), offsetValue.get<std::size_t>());
        found.erase(found.begin(), found.begin() + long(offset));
    }
    // Applied after the offset: of 10 documents, offset 3 and limit 5 leave the fourth to the
    // eighth.
    if (query.contains("limit")) {
        const Json& limit = query["limit"];
        // The limit may be a bare number or an object with a "value". 0 is allowed and leaves no
        // documents.
        const Json count = limit.is_object() ? limit.value("value", Json()) : limit;
        if (!count.is_number_integer() || count.get<long long>() < 0) {
            throw ApiError(400, "limit must be a non-negative integer.");
        }
        if (found.size() > count.get<std::size_t>()) {
            found.resize(count.get<std::size_t>());
        }
    }
    // No selection means whole documents, while one without fields leaves just their names and
    // times. The name is skipped because render() adds it anyway.
    std::optional<std::vector<FieldPath>> selection;
    if (query.contains("select")) {
        selection.emplace();
        for (const auto& field : query["select"].value("fields", Json::array())) {
            const std::string text = field.value("fieldPath", "");
            if (text != "__name__") {
                selection->push_back(fieldPathOrThrow(text));
            }
        }
    }
    const std::string readTime = isoTime(Clock::now());
    Json answer = Json::array();
    for (auto& f : found) {
        // Done last, so a query can filter and sort by fields that it does not return. A selected
        // path that a document lacks is left out without an error.
        if (selection) {
            Json projected = Json::object();
            for (const auto& path : *selection) {
                if (const Json* value = valueAt(f.stored.fields, path)) {
                    setValueAt(projected, path, *value);
                }
            }
            f.stored.fields = std::move(projected);
        }
        answer.push_back(Json{{"document", render(f.path, f.stored)}, {"readTime", readTime}});
    }
    if (answer.empty()) {
        // The database answers an empty result with one entry that holds no document.
        answer.push_back(Json{{"readTime", readTime}});
    }
    sendJson(response, 200, answer);
}

// Carries out a list of writes as a whole: they are first worked out in memory and then stored in
// one transaction. An exception before that leaves the database as it was. Each write gets one
// result, in the order sent.
void DocumentService::commit(const TokenClaims& caller, const httplib::Request& request,
                             httplib::Response& response) {
    const auto body = jsonBody(request);
    if (!body || !body->is_object() || !body->contains("writes") || !(*body)["writes"].is_array()) {
        throw ApiError(400, "A commit needs a list of writes.");
    }
    const auto now = Clock::now();
    // One time for the whole commit: update times, server timestamps and the commit time are all
    // this text.
    const std::string nowText = isoTime(now);
    const std::string prefix = backend_.documentsRoot() + "/";
    // Turns a full document name into the path used in the table. The name must lie below this
    // database's root, have an even count of segments and no empty one.
    const auto pathOfName = [&](const Json& name) {
        if (!name.is_string() || !startsWith(name.get<std::string>(), prefix)) {
            throw ApiError(400, "A write must name a document of this database.");
        }
        const std::string path = name.get<std::string>().substr(prefix.size());
        const auto segments = split(path, '/');
        if (segments.size() % 2 != 0 || std::any_of(segments.begin(), segments.end(),
                                                    [](const auto& s) { return s.empty(); })) {
            throw ApiError(400, "Invalid document name: " + name.get<std::string>());
        }
        return path;
    };

    auto guard = backend_.database().lock();
    // Every write is worked out against the state left by the writes before it, and nothing
    // is stored unless all of them pass.
    std::map<std::string, std::optional<Stored>> pending;
    // Holds each path once, in the order first written, since the map sorts by name. An entry in
    // pending without a document means that an earlier write deleted it, which is not the same as
    // having no entry.
    std::vector<std::string> order;
    // Looks at the commit's own writes before the table, so a document deleted earlier in the list
    // counts as missing although its row is still there.
    const auto current = [&](const std::string& path) -> std::optional<Stored> {
        if (const auto it = pending.find(path); it != pending.end()) {
            return it->second;
        }
        return load(path);
    };
    Json results = Json::array();
    for (const auto& write : (*body)["writes"]) {
        if (!write.is_object()) {
            throw ApiError(400, "A write must be an object.");
        }
        std::string path;
        Json transforms = Json::array();
        // The key present tells the kind of write, and "delete" wins if there are several. An
        // update may bring transforms along, while a write of transforms alone names its document
        // under "document".
        if (write.contains("delete")) {
            path = pathOfName(write["delete"]);
        } else if (write.contains("update")) {
            path = pathOfName(write["update"].value("name", Json()));
            transforms = write.value("updateTransforms", Json::array());
        } else if (write.contains("transform")) {
            path = pathOfName(write["transform"].value("document", Json()));
            transforms = write["transform"].value("fieldTransforms", Json::array());
        } else {
            throw ApiError(400, "Unsupported write.");
        }
        const auto segments = split(path, '/');
        const auto before = current(path);
        if (write.contains("currentDocument")) {
            const Json& condition = write["currentDocument"];
            // Checked against the state within the commit: of two writes that both ask for a new
            // document at the same path, the second fails with 409 and takes the first down with
            // it.
            if (condition.contains("exists") &&
                condition["exists"].get<bool>() != before.has_value()) {
                throw ApiError(before ? 409 : 404, "Precondition failed for " + path);
            }
        }
        // The same rule as in deleteDocument(): an existing document must be the caller's, and a
        // missing one must not sit at a path of someone else's.
        const auto beforeOwner = documentOwner(segments, before ? before->fields : Json::object());
        if ((before && beforeOwner != caller.uid) ||
            (!before && beforeOwner && *beforeOwner != caller.uid)) {
            throw ApiError(403, "Missing or insufficient permissions.");
        }
        if (write.contains("delete")) {
            if (!pending.count(path)) {
                order.push_back(path);
            }
            pending[path] = std::nullopt;
            results.push_back(Json{{"updateTime", nowText}});
            continue;
        }
        Stored after;
        // Transforms without an update work on the fields already there, or on none, in which case
        // the write creates the document.
        after.fields = before ? before->fields : Json::object();
        if (write.contains("update")) {
            std::vector<std::string> mask;
            const bool masked = write.contains("updateMask");
            if (masked) {
                for (const auto& p : write["updateMask"].value("fieldPaths", Json::array())) {
                    mask.push_back(p.get<std::string>());
                }
            }
            // Without a mask this drops the old fields before the transforms run, so an increment
            // of a field that the update does not carry starts afresh.
            after.fields =
                applyUpdate(after.fields, write["update"].value("fields", Json::object()),
                            masked ? &mask : nullptr);
        }
        Json transformResults = Json::array();
        if (!transforms.is_array()) {
            throw ApiError(400, "Field transforms must be a list.");
        }
        // Each transform sees what the ones before it left: two increments by 1 of a field holding
        // 5 give the results 6 and 7, and 7 is stored.
        for (const auto& transform : transforms) {
            const FieldPath field = fieldPathOrThrow(transform.value("fieldPath", ""));
            Json value;
            if (transform.contains("increment")) {
                const Json by = normalizedOrThrow(transform["increment"]);
                // Checked here because increment() hands its argument back unchanged when the
                // field holds no number; a text would otherwise be written into the field.
                if (!by.contains("integerValue") &&
                    !(by.contains("doubleValue") && by["doubleValue"].is_number())) {
                    throw ApiError(400, "increment needs a number.");
                }
                value = increment(valueAt(after.fields, field), by);
            } else if (transform.contains("setToServerValue")) {
                if (transform["setToServerValue"] != "REQUEST_TIME") {
                    throw ApiError(400, "Unsupported server value.");
                }
                value = Json{{"timestampValue", nowText}};
            } else {
                throw ApiError(400, "Unsupported field transform.");
            }
            setValueAt(after.fields, field, value);
            transformResults.push_back(value);
        }
        // Has to follow the transforms, since they too can write the field that names the owner.
        if (documentOwner(segments, after.fields) != caller.uid) {
            throw ApiError(403, "Missing or insufficient permissions.");
        }
        checkWritable(segments, after.fields);
        after.createTime = before ? before->createTime : nowText;
        after.updateTime = nowText;
        if (!pending.count(path)) {
            order.push_back(path);
        }
        pending[path] = after;
        Json result = {{"updateTime", nowText}};
        if (!transformResults.empty()) {
            result["transformResults"] = transformResults;
        }
        results.push_back(result);
    }
    // Opened once every write has passed. If a statement below throws, the transaction is rolled
    // back when it goes out of scope.
    SQLite::Transaction transaction(backend_.database().db());
    for (const auto& path : order) {
        // Stores the final state of each path alone: a document written and then deleted in the
        // same commit is just erased, which does nothing if it had no row.
        if (pending[path]) {
            save(split(path, '/'), *pending[path]);
        } else {
            erase(path);
        }
    }
    transaction.commit();
    guard.unlock();
    sendJson(response, 200, Json{{"writeResults", results}, {"commitTime", nowText}});
}

// The caller must hold the database lock. It is not taken here because the callers already have
// it, and the mutex cannot be locked twice by one thread.
std::optional<DocumentService::Stored> DocumentService::load(const std::string& path) {
    SQLite::Statement query(
        backend_.database().db(),
        "SELECT fields, create_time, update_time FROM documents WHERE path = ?");
    query.bind(1, path);
    if (!query.executeStep()) {
        return std::nullopt;
    }
    return Stored{Json::parse(query.getColumn(0).getString()), query.getColumn(1).getString(),
                  query.getColumn(2).getString()};
}

// Inserts the document or replaces the one at its path; the caller holds the lock. The creation
// time is not in the update list, so an existing row keeps its own.
void DocumentService::save(const std::vector<std::string>& segments, const Stored& stored) {
    SQLite::Statement upsert(backend_.database().db(),
                             "INSERT INTO documents(path, parent, collection_id, fields, "
                             "create_time, update_time) VALUES(?, ?, ?, ?, ?, ?) "
                             "ON CONFLICT(path) DO UPDATE SET fields = excluded.fields, "
                             "update_time = excluded.update_time");
    upsert.bind(1, joinPath(segments));
    // The last two segments are the collection and the id, so there must be at least two.
    // "users/u1/photos/p1" is stored with the parent "users/u1" and the collection "photos";
    // "users/u1" has an empty parent.
    upsert.bind(2, joinPath(segments, segments.size() - 2));
    upsert.bind(3, segments[segments.size() - 2]);
    upsert.bind(4, stored.fields.dump());
    upsert.bind(5, stored.createTime);
    upsert.bind(6, stored.updateTime);
    upsert.exec();
}

// Needs the lock like save(). A path without a row is no error.
void DocumentService::erase(const std::string& path) {
    SQLite::Statement remove(backend_.database().db(), "DELETE FROM documents WHERE path = ?");
    remove.bind(1, path);
    remove.exec();
}

void DocumentService::checkWritable(const std::vector<std::string>& segments, Json& fields) const {
    // Masks and transforms write at field paths, which can deepen what the body held: the
    // whole document is checked as it would be stored.
    if (auto error = normalizeFields(fields)) {
        throw ApiError(400, "Invalid document: " + *error);
    }
    // Measured after normalizing, on the form that would be stored. Exactly the maximum is still
    // allowed.
    const std::size_t size = storedDocumentSize(segments, fields);
    if (size > kMaxDocumentBytes) {
        throw ApiError(400, "Document '" + backend_.documentsRoot() + "/" + joinPath(segments) +
                                "' cannot be written because its size (" + groupedDigits(size) +
                                " bytes) exceeds the maximum allowed size of " +
                                groupedDigits(kMaxDocumentBytes) + " bytes.");
    }
}

Json DocumentService::render(const std::string& path, const Stored& stored) const {
    Json document = {{"name", backend_.documentsRoot() + "/" + path}};
    // A document without fields is sent without the "fields" key, not with an empty object.
    if (!stored.fields.empty()) {
        document["fields"] = stored.fields;
    }
    document["createTime"] = stored.createTime;
    document["updateTime"] = stored.updateTime;
    return document;
}

// Writes a whole document for code inside the program, replacing all its fields. It looks at
// neither a token nor an owner, so the caller has to know that the write is allowed. It takes the
// lock itself and must not be called by a thread that holds it.
void DocumentService::put(const std::string& path, Json fields) {
    const auto segments = split(path, '/');
    if (segments.size() < 2 || segments.size() % 2 != 0 ||
        std::any_of(segments.begin(), segments.end(), [](const auto& s) { return s.empty(); })) {
        throw ApiError(400, "Invalid document path: " + path);
    }
    // Needs no database, so it is done before the lock is taken.
    checkWritable(segments, fields);
    auto guard = backend_.database().lock();
    const auto before = load(path);
    const std::string now = isoTime(Clock::now());
    save(segments, Stored{std::move(fields), before ? before->createTime : now, now});
}

// The counterpart for reading, with the same rule about the lock. The result is a copy and stays
// valid after the lock is released; it is empty when there is no such document.
std::optional<DocumentService::Stored> DocumentService::get(const std::string& path) {
    auto guard = backend_.database().lock();
    return load(path);
}

} // namespace devcloud
