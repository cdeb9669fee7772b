/*
 * Gathers what the admin screens show in one snapshot: the current event, the settings, the photo
 * figures, the screen design and the print layouts. Designs and layouts are stored as JSON in the
 * event's row and are parsed on each read, with the language's defaults standing in where there is
 * no event or no stored text. Older layouts are brought up to date in memory while reading. The
 * two update methods write to the current event's row and mark it as changed for the sync, which
 * the reading methods do not do.
 */
#include "app/design/errors.h"
#include "app/storage/app_setting_keys.h"
#include "app/storage/event_store.h"
#include "app/storage/record_id.h"
#include "app/storage/settings_store.h"
#include "app/storage/sql.h"
#include "app/storage/store_connection.h"

#include <algorithm>

namespace mivo::storage {
namespace {

// True when at least one number is in both lists; an empty list on either side gives false.
bool sharesNumber(const std::vector<std::int64_t>& a, const std::vector<std::int64_t>& b) {
    return std::any_of(a.begin(), a.end(),
                       [&](std::int64_t n) { return std::find(b.begin(), b.end(), n) != b.end(); });
}

// A layout stored before layouts had AI choices of their own takes the event's: with AI on, its
// photos become AI photos unless the stored text already says which ones are; with AI off, none
// are. Applied on every read and stored only when the set is next saved.
design::NamedPrintLayout migrateLayoutAiSelection(const design::NamedPrintLayout& layout,
                                                  const BoothEventConfig& event,
                                                  std::string_view json) {
    design::PrintLayout page = layout.layout();
    const std::vector<std::int64_t> required = page.requiredPhotoNumbers();
    if (!event.aiEnabled) {
        // An explicit empty list, which also clears AI photos named in the stored text.
        page = page.copyWith({.aiPhotoNumbers = std::vector<std::int64_t>{}});
    } else if (json.find("\"aiPhotoNumbers\"") == std::string_view::npos) {
        // The search covers the text of the whole set, not this layout's part, so the key in one
        // layout keeps the others from being filled in too.
        page = page.copyWith({.aiPhotoNumbers = required});
    }
    // AI counts as used only when an AI photo is one the layout needs. With AI photos {3} and
    // required photos {1, 2} the result is false, and the layout gets no prompts although AI is on
    // for the event.
    const bool usesAi = sharesNumber(page.aiPhotoNumbers(), required);
    // The prompt list is set even when it is empty. Its presence marks the layout as having its
    // own choice, so after the set is saved the layout is no longer migrated.
    return layout.copyWith({
        .layout = page,
        .aiPromptIds = usesAi ? event.effectiveAiPromptIds() : QStringList(),
        .aiPrompt = usesAi ? event.aiPrompt : QString(),
    });
}

design::PrintLayoutSet parseLayoutSetForEvent(const BoothEventConfig& event,
                                              std::string_view json) {
    const design::PrintLayoutSet set = design::PrintLayoutSet::fromJsonString(json, event.language);
    std::vector<design::NamedPrintLayout> layouts;
    layouts.reserve(set.layouts().size());
    for (const design::NamedPrintLayout& layout : set.layouts()) {
        // Tests whether a list is present, not whether it has entries: a layout saved with no
        // prompts is passed through and does not take the event's again.
        layouts.push_back(layout.aiPromptIds() ? layout
                                               : migrateLayoutAiSelection(layout, event, json));
    }
    return set.copyWith({.layouts = std::move(layouts)});
}

} // namespace

// Gives the event's design in the event's language, or the default design in the booth's language
// when there is no event. For an event without a stored design this read also writes the default
// to its row.
design::ScreenDesignConfig EventStore::screenDesign(const std::optional<BoothEventConfig>& event,
                                                    const QString& boothLanguage) {
    const QString language = event ? event->language : boothLanguage;
    std::string text;
    if (event) {
        // An event whose row gives no value ends up with an empty text here and is treated like
        // one with a blank design.
        text = sql::firstText(store_.db(), "select screen_design_json from events where id = ?",
                              event->id)
                   .value_or(QString())
                   .toStdString();
    }
    if (QString::fromStdString(text).trimmed().isEmpty()) {
        text = design::ScreenDesignConfig::defaults(language).toPrettyJson();
        if (event) {
            // Once per event that arrived without a design; the sync state stays as it was.
            sql::run(store_.db(), "update events set screen_design_json = ? where id = ?", text,
                     event->id);
        }
    }
    try {
        // Stored text and default text take the same way through the parser, so a fresh default
        // gives the same result as the one read back later.
        return design::ScreenDesignConfig::fromJsonString(text, language);
    } catch (const design::FormatError& error) {
        // A design that is no JSON object (it can arrive from the cloud) must not keep the
        // screens from loading: they show the language's default, and the row stays as it is
        // until the operator saves a design.
        store_.reportHandled(error, QStringLiteral("storage.screen_design"));
        return design::ScreenDesignConfig::defaults(language);
    }
}

// The booth's language matters only without an event; otherwise the event's own language is used.
// Unlike the screen design, a default set is returned without being stored.
design::PrintLayoutSet EventStore::layoutSet(const std::optional<BoothEventConfig>& event,
                                             const QString& boothLanguage) {
    if (!event) {
        return design::PrintLayoutSet::defaultSet(boothLanguage);
    }
    const std::optional<QString> json =
        sql::firstText(store_.db(), "select layout_json from events where id = ?", event->id);
    if (!json) {
        return design::PrintLayoutSet::defaultSet(event->language);
    }
    return parseLayoutSetForEvent(*event, json->toStdString());
}

int EventStore::sessionCount(const QString& eventId) {
    // A count without grouping gives exactly one row, with 0 for an event without sessions, so the
    // row can be read without checking the step's result.
    SQLite::Statement count = sql::prepare(
        store_.db(), "select count(*) as count from sessions where event_id = ?", eventId);
    count.executeStep();
    return count.getColumn(0).getInt();
}

// The newest photo of kind 'final', or an empty text when the event has none; photos of other
// kinds are passed over.
QString EventStore::lastPhotoPath(const QString& eventId) {
    return sql::firstText(store_.db(),
                          "select path from photos where event_id = ? and kind = 'final' "
                          "order by created_at desc limit 1",
                          eventId)
        .value_or(QString());
}

BoothAdminSnapshot EventStore::loadAdminSnapshot() {
    std::optional<BoothEventConfig> current = rows_.currentEventOrNull();
    std::vector<BoothEventConfig> list = rows_.events();
    // The booth's language is settled here, from the current event if there is one, because the
    // design and the layouts below fall back on it.
    BoothSettings settings{
        .pinEnabled = store_.settingIsOn(setting_keys::adminPinEnabled),
        .boothQrPayment = {},
        .technicalPauseActive = store_.settingIsOn(setting_keys::technicalPauseActive),
        .unattendedModeEnabled = store_.settingIsOn(setting_keys::unattendedModeEnabled),
        .unattendedEventId = store_.setting(setting_keys::activeUnattendedEventId),
        .boothLanguage = settings_.rememberBoothLanguage(
            current ? std::optional<QString>(current->language) : std::nullopt),
    };
    settings.boothQrPayment = settings_.boothQrPayment();
    // Without a current event these keep their empty values, as the queries and the folder need an
    // event.
    int sessions = 0;
    QString lastPhoto;
    QString folder;
    if (current) {
        sessions = sessionCount(current->id);
        lastPhoto = lastPhotoPath(current->id);
        folder = QString::fromStdString(rows_.eventFolder(*current).string());
    }
    // This may store a default design, so loading a snapshot can write to the database.
    design::ScreenDesignConfig design = screenDesign(current, settings.boothLanguage);
    design::PrintLayoutSet layouts = layoutSet(current, settings.boothLanguage);
    // The event is moved into the result, so everything that reads current has to come before this
    // statement.
    return BoothAdminSnapshot{
        .currentEvent = std::move(current),
        .events = std::move(list),
        .settings = std::move(settings),
        .sessionCount = sessions,
        .lastPhotoPath = std::move(lastPhoto),
        .eventFolderPath = std::move(folder),
        .screenDesign = std::move(design),
        .layoutSet = std::move(layouts),
    };
}

// Reads only the layouts, for callers that do not need a whole snapshot, and follows the same
// rules for migration and defaults.
design::PrintLayoutSet EventStore::loadCurrentLayoutSet() {
    const std::optional<BoothEventConfig> current = rows_.currentEventOrNull();
    if (!current) {
        return design::PrintLayoutSet::defaultSet(settings_.rememberBoothLanguage(std::nullopt));
    }
    return layoutSet(current, current->language);
}

// Replaces the whole stored set. This is also the point at which migrated AI choices become
// permanent, when the set passed in came from a read.
void EventStore::updateCurrentLayoutSet(const design::PrintLayoutSet& set) {
    const BoothEventConfig event = rows_.currentEvent();
    sql::run(store_.db(),
             "update events set layout_json = ?, updated_at = ?, sync_dirty = 1 where id = ?",
             set.toJsonString(), storeTimestampNow(), event.id);
}

// The text is parsed before the row is touched, so one that cannot be read throws and leaves the
// stored design as it was. What is stored is the parsed design written out again, not the text as
// given.
void EventStore::updateScreenDesignJson(const QString& json) {
    const BoothEventConfig event = rows_.currentEvent();
    const design::ScreenDesignConfig design =
        design::ScreenDesignConfig::fromJsonString(json.toStdString(), event.language);
    sql::run(store_.db(),
             "update events set screen_design_json = ?, updated_at = ?, sync_dirty = 1 "
             "where id = ?",
             design.toPrettyJson(), storeTimestampNow(), event.id);
}

} // namespace mivo::storage
