/*
 * Decides whom a document belongs to and whether a query stays within its caller's documents.
 * queryMayRun judges the filter alone, before any document is read: pins walks the filter tree and
 * answers false for a shape it does not know, so doubt ends in refusal.
 */
#include "devcloud/owner_rules.h"

#include <algorithm>
#include <set>

namespace devcloud {
namespace {

bool keyedByAccount(const std::string& collectionId) {
    static const std::set<std::string> collections = {"users", "promptSettings"};
    return collections.count(collectionId) > 0;
}

// Whether every document the filter lets through has `field` equal to `value` (one of the
// kinds of `value`): an equality or a one-value IN on the field, an AND with such a part, or an
// OR whose every branch is one.
bool pins(const Json& filter, const std::string& field, const Json& value) {
    if (!filter.is_object()) {
        return false;
    }
    if (const auto composite = filter.find("compositeFilter"); composite != filter.end()) {
        if (!composite->is_object()) {
            return false;
        }
        const std::string op = composite->value("op", "");
        const Json filters = composite->value("filters", Json::array());
        // Without the check for empty, all_of would be true for an OR with no branches and let the
        // query run.
        if (!filters.is_array() || filters.empty()) {
            return false;
        }
        const auto pinned = [&](const Json& part) { return pins(part, field, value); };
        if (op == "AND") {
            // One pinned part is enough, since the other parts of an AND can only narrow the
            // result. In an OR, each branch adds documents, so one unpinned branch would let in
            // those of others.
            return std::any_of(filters.begin(), filters.end(), pinned);
        }
        return op == "OR" && std::all_of(filters.begin(), filters.end(), pinned);
    }
    const auto fieldFilter = filter.find("fieldFilter");
    if (fieldFilter == filter.end() || !fieldFilter->is_object()) {
        return false;
    }
    const Json reference = fieldFilter->value("field", Json::object());
    if (!reference.is_object() || reference.value("fieldPath", Json()) != field) {
        return false;
    }
    const std::string op = fieldFilter->value("op", "");
    const Json expected = fieldFilter->value("value", Json());
    if (op == "EQUAL") {
        // The kind counts as well: a stringValue never equals a referenceValue with the same text.
        return expected == value;
    }
    if (op == "IN" && expected.is_object() && expected.contains("arrayValue")) {
        const Json values = expected["arrayValue"].value("values", Json::array());
        // A list of "u1" twice passes, "u1" with "u2" does not.
        return values.is_array() && !values.empty() &&
               std::all_of(values.begin(), values.end(),
                           [&](const Json& one) { return one == value; });
    }
    return false;
}

} // namespace

std::optional<std::string> documentOwner(const std::vector<std::string>& segments,
                                         const Json& fields) {
    const auto owner = fields.find("ownerUid");
    if (owner != fields.end() && owner->is_object()) {
        const auto text = owner->find("stringValue");
        if (text != owner->end() && text->is_string()) {
            return text->get<std::string>();
        }
        // An ownerUid of another kind leaves the document without an owner, even in a collection
        // keyed by account.
        return std::nullopt;
    }
    // The last segment is the document's id and the one before it the collection: users, u1
    // belongs to u1.
    if (segments.size() >= 2 && keyedByAccount(segments[segments.size() - 2])) {
        return segments.back();
    }
    return std::nullopt;
}

bool queryMayRun(const std::string& collectionId, const Json* where, const std::string& callerUid,
                 const std::string& ownDocument) {
    if (where == nullptr) {
        return false;
    }
    if (keyedByAccount(collectionId) &&
        pins(*where, "__name__", Json{{"referenceValue", ownDocument}})) {
        return true;
    }
    return pins(*where, "ownerUid", Json{{"stringValue", callerUid}});
}

} // namespace devcloud
