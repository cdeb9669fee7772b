/*
 * Turns a row of the events table into a settings value and tolerates poor content on the way:
 * null text becomes empty, copy counts are forced into range, and JSON that does not parse gives
 * defaults. Small helpers read each column by name and eventFromRow puts the results together. The
 * two list functions are the reading and writing side of one JSON format, and the cleaning of
 * entries happens on the reading side.
 */
#include "app/storage/booth_event_config.h"

#include "app/design/editor_seed_strings.h"
#include "app/design/json.h"

#include <SQLiteCpp/Column.h>
#include <algorithm>

namespace mivo::storage {
namespace {

QString textColumn(const SQLite::Statement& row, const char* name) {
    // SQLiteCpp throws for a name that the statement did not select, so only null is forgiven
    // here, not a missing column.
    const SQLite::Column column = row.getColumn(name);
    return column.isNull() ? QString() : QString::fromStdString(column.getString());
}

bool flagColumn(const SQLite::Statement& row, const char* name) {
    const SQLite::Column column = row.getColumn(name);
    // Only exactly 1 is on; null, 0 and 2 all read as off.
    return !column.isNull() && column.getInt64() == 1;
}

std::int64_t integerColumn(const SQLite::Statement& row, const char* name) {
    // SQLite gives 0 for a null integer, so a null copy count ends up as 1 after clamping.
    return row.getColumn(name).getInt64();
}

int clamped(std::int64_t value, int low, int high) {
    // The value is bounded in 64 bits before it is narrowed. With the range 1 to 20, 4294967298
    // gives 20, where narrowing first would have turned it into 2. The low bound must not exceed
    // the high one.
    return static_cast<int>(std::clamp<std::int64_t>(value, low, high));
}

payments::EventQrPayment qrPaymentFrom(const SQLite::Statement& row) {
    const SQLite::Column column = row.getColumn("qr_payment_json");
    // Null is read as an empty object, so it goes through fromJson; only text that does not parse
    // skips it and gives a default-built value.
    const std::string text = column.isNull() ? std::string("{}") : column.getString();
    const std::optional<design::Json> value = design::json::tryParse(text);
    return value ? payments::EventQrPayment::fromJson(*value) : payments::EventQrPayment();
}

QStringList aiPromptIdsFrom(const SQLite::Statement& row) {
    const SQLite::Column column = row.getColumn("ai_prompt_ids");
    return storedStringList(column.isNull() ? std::string("[]") : column.getString());
}

} // namespace

QStringList BoothEventConfig::effectiveAiPromptIds() const {
    if (!aiPromptIds.isEmpty()) {
        return aiPromptIds;
    }
    if (!aiPromptId.isEmpty()) {
        return {aiPromptId};
    }
    return {};
}

bool BoothEventConfig::requiresGdprConsent() const {
    // A text of white space alone counts as no text, so guests are not asked to agree to a blank
    // page.
    return gdprEnabled && !gdprText.trimmed().isEmpty();
}

BoothEventConfig BoothEventConfig::copyWithBackgroundAssetId(const QString& assetId) const {
    BoothEventConfig copy = *this;
    copy.backgroundAssetId = assetId;
    return copy;
}

QStringList storedStringList(std::string_view json) {
    const std::optional<design::Json> value = design::json::tryParse(json);
    QStringList list;
    if (!value || !value->is_array()) {
        return list;
    }
    // Trimming comes before the check for repeats, so " a" and "a" are one entry: [" a ", "", 3,
    // "b", "a"] gives a, b.
    for (const design::Json& entry : *value) {
        if (!entry.is_string()) {
            continue;
        }
        const QString text = design::json::toQString(entry).trimmed();
        if (!text.isEmpty() && !list.contains(text)) {
            list.append(text);
        }
    }
    return list;
}

std::string storedStringListText(const QStringList& list) {
    // Entries are written as given, without trimming or dropping repeats; that happens when the
    // text is read back with storedStringList.
    design::Json array = design::Json::array();
    for (const QString& entry : list) {
        array.push_back(design::json::text(entry));
    }
    return design::json::dump(array);
}

BoothEventConfig eventFromRow(const SQLite::Statement& row) {
    BoothEventConfig event;
    event.id = textColumn(row, "id");
    event.name = textColumn(row, "name");
    event.slug = textColumn(row, "slug");
    event.printEnabled = flagColumn(row, "print_enabled");
    event.autoPrintCopies = clamped(integerColumn(row, "auto_print_copies"), 1, 20);
    event.manualPrintEnabled = flagColumn(row, "manual_print_enabled");
    // The maximum first, so the default is bounded by the maximum as it reads.
    event.manualPrintMaxCopies = clamped(integerColumn(row, "manual_print_max_copies"), 1, 20);
    // A stored maximum of 3 with a default of 5 gives 3. A maximum of 0 has already become 1,
    // which keeps the range from 1 to the maximum valid.
    event.manualPrintDefaultCopies =
        clamped(integerColumn(row, "manual_print_default_copies"), 1, event.manualPrintMaxCopies);
    event.qrEnabled = flagColumn(row, "qr_enabled");
    event.emailEnabled = flagColumn(row, "email_enabled");
    event.autoPrintEnabled = flagColumn(row, "auto_print_enabled");
    // The seconds are passed on as stored, with null as 0; no range is applied at this point.
    event.countdownSeconds = static_cast<int>(integerColumn(row, "countdown_seconds"));
    event.guestCountdownEnabled = flagColumn(row, "guest_countdown_enabled");
    event.sharingInactivitySeconds =
        static_cast<int>(integerColumn(row, "sharing_inactivity_seconds"));
    event.galleryIncludeIndividualPhotos = flagColumn(row, "gallery_include_individual_photos");
    event.qrPayment = qrPaymentFrom(row);
    event.backgroundEnabled = flagColumn(row, "background_enabled");
    event.backgroundImagePath = textColumn(row, "background_image_path");
    event.bwEnabled = flagColumn(row, "bw_enabled");
    event.aiEnabled = flagColumn(row, "ai_enabled");
    event.aiPrompt = textColumn(row, "ai_prompt");
    event.aiPromptId = textColumn(row, "ai_prompt_id");
    event.aiPromptIds = aiPromptIdsFrom(row);
    event.clientEmail = textColumn(row, "client_email");
    event.eventLocation = textColumn(row, "event_location");
    event.eventDate = textColumn(row, "event_date");
    event.coverImageUrl = textColumn(row, "cover_image_url");
    event.status = textColumn(row, "status");
    event.backgroundAssetId = textColumn(row, "background_asset_id");
    event.archivedAt = textColumn(row, "archived_at");
    event.language = design::normalizeEditorLanguage(textColumn(row, "language"));
    event.gdprEnabled = flagColumn(row, "gdpr_enabled");
    event.gdprText = textColumn(row, "gdpr_text");
    return event;
}

} // namespace mivo::storage
