#include "app/storage/event_rows.h"

#include "app/design/errors.h"
#include "app/storage/event_slug.h"
#include "app/storage/sql.h"
#include "app/storage/store_connection.h"

namespace mivo::storage {
namespace {

constexpr const char* noCurrentEvent = "No current event selected.";

} // namespace

std::optional<BoothEventConfig> EventRows::currentEventOrNull() {
    SQLite::Statement row =
        sql::prepare(store_.db(), "select * from events where is_current = 1 limit 1");
    if (!row.executeStep()) {
        return std::nullopt;
    }
    BoothEventConfig event = eventFromRow(row);
    row.reset();
    return withStoreSlug(std::move(event));
}

BoothEventConfig EventRows::currentEvent() {
    std::optional<BoothEventConfig> event = currentEventOrNull();
    if (!event) {
        throw design::StateError(noCurrentEvent);
    }
    return std::move(*event);
}

std::optional<BoothEventConfig> EventRows::eventById(const QString& id) {
    SQLite::Statement row =
        sql::prepare(store_.db(), "select * from events where id = ? limit 1", id);
    if (!row.executeStep()) {
        return std::nullopt;
    }
    BoothEventConfig event = eventFromRow(row);
    row.reset();
    return withStoreSlug(std::move(event));
}

std::vector<BoothEventConfig> EventRows::events() {
    std::vector<BoothEventConfig> list;
    {
        SQLite::Statement rows = sql::prepare(
            store_.db(), "select * from events where archived_at = '' or is_current = 1 "
                         "order by created_at desc");
        while (rows.executeStep()) {
            list.push_back(eventFromRow(rows));
        }
    }
    for (BoothEventConfig& event : list) {
        event = withStoreSlug(std::move(event));
    }
    return list;
}

QString EventRows::uniqueSlug(const QString& slug) {
    QString candidate = slug;
    for (int suffix = 2;; ++suffix) {
        if (!sql::firstText(store_.db(), "select id from events where slug = ? limit 1",
                            candidate)) {
            return candidate;
        }
        candidate = slug + QLatin1Char('-') + QString::number(suffix);
    }
}

BoothEventConfig EventRows::withStoreSlug(BoothEventConfig event) {
    if (isStoreSlug(event.slug)) {
        return event;
    }
    // A slug from elsewhere (a pulled or hand-edited row) names a folder only when it has the
    // store's own form; otherwise the event gets one made from its name, kept from now on. The
    // row's sync state stays: the slug is the booth's own folder name.
    event.slug = uniqueSlug(stableEventSlug(event.name));
    sql::run(store_.db(), "update events set slug = ? where id = ?", event.slug, event.id);
    return event;
}

std::filesystem::path EventRows::eventFolder(const BoothEventConfig& event) const {
    // The readers hand out store slugs only; a record made elsewhere still never names a folder
    // outside the root.
    const QString slug = isStoreSlug(event.slug) ? event.slug : stableEventSlug(event.name);
    return store_.eventsRoot() / slug.toStdString();
}

} // namespace mivo::storage
