/*
 * Builds the two index queries and turns their answers into lookup tables for the sync. Both
 * queries go through ownedQuery, which limits them to one account and to the fields named. The
 * matching eventIndexFrom or promptIndexFrom then reads those same fields, so a field added to a
 * record must also be added to its query's selection.
 */
#include "app/cloud/sync_index_queries.h"

#include "app/cloud/document_fields.h"

namespace mivo::cloud {

using design::Json;

Json stringEqualFilter(const char* field, const QString& value) {
    return {{"fieldFilter",
             {{"field", {{"fieldPath", field}}},
              {"op", "EQUAL"},
              {"value", {{"stringValue", design::json::text(value)}}}}}};
}

namespace {

// The filter is on ownerUid, which is not among the selected fields and so is not part of the
// answer's fields.
Json ownedQuery(const char* collection, const QString& accountId,
                std::initializer_list<const char*> selected) {
    Json fields = Json::array();
    for (const char* field : selected) {
        fields.push_back({{"fieldPath", field}});
    }
    return {
        {"from", Json::array({{{"collectionId", collection}}})},
        {"where", stringEqualFilter("ownerUid", accountId)},
        {"select", {{"fields", fields}}},
    };
}

QString assetsText(const PlainMap& fields) {
    const PlainMap* assets = mapField(fields, QStringLiteral("assets"));
    return assets == nullptr ? QStringLiteral("{}") : jsonTextOf(*assets, QStringLiteral("{}"));
}

} // namespace

Json eventIndexQuery(const QString& accountId) {
    return ownedQuery("events", accountId, {"updatedAt", "deletedAt", "assets"});
}

Json promptIndexQuery(const QString& accountId) {
    return ownedQuery("promptLibraries", accountId, {"updatedAt", "promptId"});
}

EventIndex eventIndexFrom(const std::vector<FirestoreQueryDocument>& documents) {
    EventIndex index;
    for (const FirestoreQueryDocument& document : documents) {
        // The values follow the order of EventIndexRecord's members. All three are texts, so a
        // swapped pair would still compile.
        index.set(document.id, {assetsText(document.fields),
                                textOr(document.fields, QStringLiteral("deletedAt")),
                                textOr(document.fields, QStringLiteral("updatedAt"))});
    }
    return index;
}

PromptIndex promptIndexFrom(const std::vector<FirestoreQueryDocument>& documents) {
    PromptIndex index;
    for (const FirestoreQueryDocument& document : documents) {
        const QString promptId = textOr(document.fields, QStringLiteral("promptId"));
        // A document "d1" with promptId "p1" is filed under "p1", and without one under "d1"; the
        // record keeps "d1" either way. If two documents share a promptId, the later one's record
        // replaces the earlier.
        index.set(promptId.isEmpty() ? document.id : promptId,
                  {document.id, textOr(document.fields, QStringLiteral("updatedAt"))});
    }
    return index;
}

} // namespace mivo::cloud
