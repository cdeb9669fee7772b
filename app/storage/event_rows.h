#pragma once

#include "app/storage/booth_event_config.h"

#include <QString>
#include <filesystem>
#include <optional>
#include <vector>

namespace mivo::storage {

class StoreConnection;

// The event rows as every area of the local store reads them: the current event, one event by
// id, the live list, and where an event's folder lies. The readers hand out events whose slug has
// the store's form: a row whose slug came from elsewhere and does not fit gets a new unique slug
// from its name (stored, without marking the row changed).
class EventRows {
  public:
    explicit EventRows(StoreConnection& store) : store_(store) {}

    std::optional<BoothEventConfig> currentEventOrNull();
    // Throws design::StateError "No current event selected." without one.
    BoothEventConfig currentEvent();
    std::optional<BoothEventConfig> eventById(const QString& id);
    // Live events (not archived, or current), newest first.
    std::vector<BoothEventConfig> events();
    // The events root joined with the event's slug; not created.
    std::filesystem::path eventFolder(const BoothEventConfig& event) const;
    // The slug itself, else with "-2", "-3", ...: the first that no events row has.
    QString uniqueSlug(const QString& slug);
    BoothEventConfig withStoreSlug(BoothEventConfig event);

  private:
    StoreConnection& store_;
};

} // namespace mivo::storage
