#pragma once

#include "app/cloud/firestore_rest_client.h"
#include "app/design/json.h"

#include <QString>
#include <utility>
#include <vector>

// The two queries that list an account's events and AI styles with the little the sync compares
// before it reads a whole document.
namespace mivo::cloud {

// Id to record in the order of the query's answer; a repeated id keeps its first place and
// takes the later record.
template <typename Record>
class SyncIndex {
  public:
    using Entry = std::pair<QString, Record>;

    const Record* find(const QString& id) const {
        for (const auto& [key, record] : entries_) {
            if (key == id) {
                return &record;
            }
        }
        return nullptr;
    }
    bool contains(const QString& id) const { return find(id) != nullptr; }
    void set(const QString& id, Record record) {
        for (auto& [key, existing] : entries_) {
            if (key == id) {
                existing = std::move(record);
                return;
            }
        }
        entries_.emplace_back(id, std::move(record));
    }
    const std::vector<Entry>& entries() const { return entries_; }
    std::size_t size() const { return entries_.size(); }

  private:
    std::vector<Entry> entries_;
};

struct EventIndexRecord {
    // The document's assets map as JSON text; "{}" without one.
    QString assetsJson;
    QString deletedAt;
    QString updatedAt;

    bool operator==(const EventIndexRecord&) const = default;
};
using EventIndex = SyncIndex<EventIndexRecord>;

struct PromptIndexRecord {
    QString documentId;
    QString updatedAt;

    bool operator==(const PromptIndexRecord&) const = default;
};
// Keyed by the document's promptId when that is a non-empty text, else by the document id.
using PromptIndex = SyncIndex<PromptIndexRecord>;

// A query filter: the field EQUAL to the text as a string value.
design::Json stringEqualFilter(const char* field, const QString& value);

// The structured queries: the account's "events" with updatedAt, deletedAt and assets, and its
// "promptLibraries" with updatedAt and promptId. No order, no limit.
design::Json eventIndexQuery(const QString& accountId);
design::Json promptIndexQuery(const QString& accountId);

EventIndex eventIndexFrom(const std::vector<FirestoreQueryDocument>& documents);
PromptIndex promptIndexFrom(const std::vector<FirestoreQueryDocument>& documents);

} // namespace mivo::cloud
