/*
 * Creates, selects and edits event rows with direct SQL on the store's connection. Each edit reads
 * the current event through rows_ first, so it throws before writing when none is selected, and
 * then updates by that event's id. Creating and editing set updated_at and sync_dirty together for
 * the cloud sync, while switching the current event touches neither.
 */
#include "app/storage/event_store.h"

#include "app/design/editor_seed_strings.h"
#include "app/design/errors.h"
#include "app/design/json.h"
#include "app/design/print_layout_set.h"
#include "app/design/screen_design_config.h"
#include "app/storage/event_slug.h"
#include "app/storage/record_id.h"
#include "app/storage/sql.h"
#include "app/storage/store_connection.h"

#include <algorithm>

namespace mivo::storage {
namespace {

int clamped(int value, int low, int high) {
    return std::clamp(value, low, high);
}

} // namespace

// Clearing before setting leaves at most one current row. An id that matches no row would leave
// none, which is why selectCurrentEvent looks the id up first.
void EventStore::makeCurrent(const QString& eventId) {
    sql::run(store_.db(), "update events set is_current = 0");
    sql::run(store_.db(), "update events set is_current = 1 where id = ?", eventId);
}

void EventStore::createAndSelectEvent(const NewEventRequest& request) {
    const QString language = design::normalizeEditorLanguage(request.language);
    QString name = request.name.trimmed();
    if (name.isEmpty()) {
        name = design::EditorSeedStrings::forLanguage(language).newEventName;
    }
    const QString now = storeTimestampNow();
    // The slug is settled before the insert: a second "Summer Party" is stored as
    // "summer-party-2", so the two events don't share a folder.
    const QString slug = rows_.uniqueSlug(stableEventSlug(name));
    const QString id = newRecordId(u"event");
    const std::string layoutJson = design::PrintLayoutSet::defaultSet(language).toJsonString();
    const std::string screenJson = design::ScreenDesignConfig::defaults(language).toPrettyJson();
    // The new row is inserted as current, so the old one must be cleared first; currentEventOrNull
    // takes one matching row without an order.
    sql::run(store_.db(), "update events set is_current = 0");
    // Values bind by position, so a column added here needs its place in the list, the values and
    // the arguments alike. The fixed numbers match the defaults of EventSettingsUpdate, such as 5
    // copies at most and a countdown of 3.
    sql::run(store_.db(),
             "insert into events (id, name, slug, print_enabled, print_copies, qr_enabled, "
             "email_enabled, auto_print_enabled, auto_print_copies, manual_print_enabled, "
             "manual_print_default_copies, manual_print_max_copies, guest_countdown_enabled, "
             "countdown_seconds, sharing_inactivity_seconds, gallery_include_individual_photos, "
             "background_enabled, background_image_path, bw_enabled, ai_enabled, ai_prompt, "
             "ai_prompt_id, ai_prompt_ids, language, layout_json, screen_design_json, is_current, "
             "created_at, updated_at, sync_dirty) "
             "values (?, ?, ?, 1, 1, ?, 0, 0, 1, 1, 1, 5, 0, 3, 45, 0, 0, '', 0, 0, '', '', '[]', "
             "?, ?, ?, 1, ?, ?, 1)",
             id, name, slug, request.qrEnabled, language, layoutJson, screenJson, now, now);
}

void EventStore::selectCurrentEvent(const QString& id) {
    if (!sql::firstText(store_.db(),
                        "select id from events where id = ? and archived_at = '' limit 1", id)) {
        return;
    }
    makeCurrent(id);
}

void EventStore::updateCurrentEvent(const EventSettingsUpdate& s) {
    const QString language = design::normalizeEditorLanguage(s.language);
    QString name = s.name.trimmed();
    if (name.isEmpty()) {
        name = design::EditorSeedStrings::forLanguage(language).untitledEventName;
    }
    const BoothEventConfig event = rows_.currentEvent();
    const int copies = clamped(s.autoPrintCopies, 1, 20);
    const int maxCopies = clamped(s.manualPrintMaxCopies, 1, 20);
    // Bounded by the already clamped maximum, so the default never exceeds it: a maximum of 30 and
    // a default of 25 both become 20. The maximum is at least 1, which keeps the range valid for
    // std::clamp.
    const int defaultCopies = clamped(s.manualPrintDefaultCopies, 1, maxCopies);
    // The slug is left out on purpose of the statement's columns, so a renamed event keeps its
    // folder. The automatic copy count goes into both print_copies and auto_print_copies.
    // Out-of-range times are pulled in, not refused: a countdown of 0 is stored as 1.
    sql::run(store_.db(),
             "update events set name = ?, print_enabled = ?, print_copies = ?, "
             "auto_print_copies = ?, qr_enabled = ?, email_enabled = ?, auto_print_enabled = ?, "
             "manual_print_enabled = ?, manual_print_max_copies = ?, "
             "manual_print_default_copies = ?, guest_countdown_enabled = ?, "
             "countdown_seconds = ?, sharing_inactivity_seconds = ?, "
             "gallery_include_individual_photos = ?, qr_payment_json = ?, "
             "background_enabled = ?, background_image_path = ?, bw_enabled = ?, "
             "ai_enabled = ?, ai_prompt = ?, ai_prompt_id = ?, ai_prompt_ids = ?, language = ?, "
             "updated_at = ?, sync_dirty = 1 where id = ?",
             name, s.printEnabled, copies, copies, s.qrEnabled, s.emailEnabled, s.autoPrintEnabled,
             s.manualPrintEnabled, maxCopies, defaultCopies, s.guestCountdownEnabled,
             clamped(s.countdownSeconds, 1, 30), clamped(s.sharingInactivitySeconds, 1, 86400),
             s.galleryIncludeIndividualPhotos, design::json::dump(s.qrPayment.toJson()),
             s.backgroundEnabled, s.backgroundImagePath.trimmed(), s.bwEnabled, s.aiEnabled,
             s.aiPrompt.trimmed(), s.aiPromptId.trimmed(), storedStringListText(s.aiPromptIds),
             language, storeTimestampNow(), event.id);
}

// Kept apart from updateCurrentEvent, whose statement doesn't write gdpr_enabled, so saving the
// other settings leaves this choice alone. The new updated_at lets markEventSynced tell an edit
// made during a push from the version that was pushed.
void EventStore::updateCurrentEventGdprEnabled(bool enabled) {
    const BoothEventConfig event = rows_.currentEvent();
    sql::run(store_.db(),
             "update events set gdpr_enabled = ?, updated_at = ?, sync_dirty = 1 where id = ?",
             enabled, storeTimestampNow(), event.id);
}

} // namespace mivo::storage
