/*
 * Translates between an event's cloud document, held as a PlainMap, and the sync record the booth
 * stores. Decoding reads field by field and fills gaps with defaults; encoding builds the map
 * again, and eventPushMask then derives from that map the paths an update names, so it has to be
 * given the encoded fields. The two must be kept in step: a field that is encoded but left out of
 * the mask is not named in the update. Settings sit under config, while the gdpr and assets maps
 * have rules of their own.
 */
#include "app/cloud/event_document.h"

#include "app/cloud/document_fields.h"
#include "app/design/editor_seed_strings.h"
#include "app/design/json.h"

#include <algorithm>
#include <stdexcept>

namespace mivo::cloud {
namespace {

// kGdpr and kAssets are shared by decoder, encoder and mask. kConfig is used by the decoder alone:
// encodeEventDoc and eventPushMask spell the name out, so a change has to be made there too.
const QString kConfig = QStringLiteral("config");
const QString kGdpr = QStringLiteral("gdpr");
const QString kAssets = QStringLiteral("assets");

bool flagOr(const PlainMap& map, const char* key, bool fallback) {
    // The fallback applies only when there is no value; a stored false stays false even where the
    // default is true.
    return boolField(map, QString::fromLatin1(key)).value_or(fallback);
}

// An integer setting: the default when absent or not an integer, else clamped to its bounds.
int boundedInteger(const PlainMap& map, const char* key, int fallback, int low, int high) {
    const auto value = integerField(map, QString::fromLatin1(key));
    if (!value) {
        return fallback;
    }
    // Clamped in 64 bits and only then narrowed, so a huge number cannot wrap around. With bounds
    // 1 to 20, a stored 50 gives 20, 0 gives 1 and 5000000000 gives 20.
    return static_cast<int>(std::clamp<std::int64_t>(*value, low, high));
}

QString textOf(const PlainMap& map, const char* key, const QString& fallback = {}) {
    return textOr(map, QString::fromLatin1(key), fallback);
}

QStringList textElements(const PlainMap& map, const char* key) {
    QStringList texts;
    if (const PlainList* list = listField(map, QString::fromLatin1(key))) {
        for (const PlainValue& element : *list) {
            // Elements of another type are skipped and the rest keep their order: "a", 3, "b"
            // gives "a", "b". A missing list gives an empty one.
            if (const QString* text = element.get<QString>()) {
                texts.append(*text);
            }
        }
    }
    return texts;
}

storage::BoothEventConfig decodeSettings(const QString& eventId, const PlainMap& fields) {
    // Static so that the references below can bind to it. A document without config or gdpr then
    // runs through the same lines as a full one and gets each default from there.
    static const PlainMap noMap;
    const PlainMap* configField = mapField(fields, kConfig);
    const PlainMap& config = configField != nullptr ? *configField : noMap;
    const PlainMap* gdprField = mapField(fields, kGdpr);
    const PlainMap& gdpr = gdprField != nullptr ? *gdprField : noMap;

    storage::BoothEventConfig event;
    event.id = eventId;
    event.name = textOf(fields, "eventName", QStringLiteral("Event"));
    event.eventDate = textOf(fields, "eventDate");
    event.eventLocation = textOf(fields, "eventLocation");
    event.clientEmail = textOf(fields, "clientEmail");
    event.coverImageUrl = textOf(fields, "coverImageUrl");
    event.status = textOf(fields, "status", QStringLiteral("active"));
    event.slug = textOf(fields, "slug");
    // The names differ: the document's deletedAt is the record's archivedAt. encodeEventDoc writes
    // it only for a new event, as null, so an ordinary push does not carry a changed archivedAt.
    event.archivedAt = textOf(fields, "deletedAt");

    // A missing language goes through the same function as an empty text, so the default is chosen
    // there and not here.
    event.language = design::normalizeEditorLanguage(textOf(config, "language"));
    event.printEnabled = flagOr(config, "printEnabled", true);
    event.qrEnabled = flagOr(config, "qrEnabled", true);
    event.emailEnabled = flagOr(config, "emailEnabled", false);
    event.autoPrintEnabled = flagOr(config, "autoPrintEnabled", false);
    event.autoPrintCopies = boundedInteger(config, "autoPrintCopies", 1, 1, 20);
    event.manualPrintEnabled = flagOr(config, "manualPrintEnabled", true);
    event.manualPrintDefaultCopies = boundedInteger(config, "manualPrintDefaultCopies", 1, 1, 20);
    event.manualPrintMaxCopies = boundedInteger(config, "manualPrintMaxCopies", 5, 1, 20);
    event.countdownSeconds = boundedInteger(config, "countdownSeconds", 3, 1, 30);
    event.guestCountdownEnabled = flagOr(config, "guestCountdownEnabled", false);
    event.sharingInactivitySeconds =
        boundedInteger(config, "sharingInactivitySeconds", 45, 1, 86400);
    event.galleryIncludeIndividualPhotos = flagOr(config, "galleryIncludeIndividualPhotos", false);
    // The payment settings are read through their own JSON form; without a map they get a JSON
    // null and decide for themselves what that means.
    const PlainMap* qrPayment = mapField(config, QStringLiteral("qrPayment"));
    event.qrPayment = payments::EventQrPayment::fromJson(
        qrPayment != nullptr ? PlainValue(*qrPayment).toJson() : design::Json());
    event.backgroundEnabled = flagOr(config, "backgroundEnabled", false);
    event.backgroundAssetId = textOf(config, "backgroundAssetId");
    // The document holds only the asset id. A path is not part of it, and encodeSettings does not
    // write one either.
    event.backgroundImagePath = QString();
    event.bwEnabled = flagOr(config, "bwEnabled", false);
    event.aiEnabled = flagOr(config, "aiEnabled", false);
    event.aiPrompt = textOf(config, "aiPrompt");
    event.aiPromptId = textOf(config, "aiPromptId");
    event.aiPromptIds = textElements(config, "aiPromptIds");

    event.gdprEnabled = flagOr(gdpr, "enabled", false);
    event.gdprText = textOf(gdpr, "text");
    return event;
}

// The manifest text as a map; text that is no JSON object gives an empty map.
PlainMap assetsMap(const QString& assetsJson) {
    const auto json = design::json::tryParse(assetsJson.toStdString());
    // An array or a bare value is valid JSON but has no keys to serve as asset ids, so it is
    // treated like broken text.
    if (!json || !json->is_object()) {
        return {};
    }
    try {
        // The text may be valid JSON and still not convert. The empty map returned then leads to a
        // mask without asset paths, so a damaged local manifest does not stop the push of the
        // other fields.
        return plainMapFromJson(*json);
    } catch (const std::invalid_argument&) {
        return {};
    }
}

PlainMap encodeSettings(const storage::BoothEventConfig& event) {
    // Written from effectiveAiPromptIds(), not from the aiPromptIds field that decoding fills, so
    // the list sent may differ from the list once read.
    PlainList promptIds;
    for (const QString& id : event.effectiveAiPromptIds()) {
        promptIds.emplace_back(id);
    }
    return {
        {"language", event.language},
        {"printEnabled", event.printEnabled},
        {"qrEnabled", event.qrEnabled},
        {"emailEnabled", event.emailEnabled},
        {"autoPrintEnabled", event.autoPrintEnabled},
        {"autoPrintCopies", event.autoPrintCopies},
        {"manualPrintEnabled", event.manualPrintEnabled},
        {"manualPrintDefaultCopies", event.manualPrintDefaultCopies},
        {"manualPrintMaxCopies", event.manualPrintMaxCopies},
        {"countdownSeconds", event.countdownSeconds},
        {"guestCountdownEnabled", event.guestCountdownEnabled},
        {"sharingInactivitySeconds", event.sharingInactivitySeconds},
        {"galleryIncludeIndividualPhotos", event.galleryIncludeIndividualPhotos},
        {"qrPayment", PlainValue::fromJson(event.qrPayment.toJson())},
        {"backgroundEnabled", event.backgroundEnabled},
        {"backgroundAssetId", event.backgroundAssetId},
        {"bwEnabled", event.bwEnabled},
        {"aiEnabled", event.aiEnabled},
        {"aiPrompt", event.aiPrompt},
        {"aiPromptId", event.aiPromptId},
        {"aiPromptIds", std::move(promptIds)},
    };
}

} // namespace

BoothEventSyncRecord decodeEventDoc(const QString& eventId, const PlainMap& fields,
                                    const QString& remoteUpdatedAt) {
    BoothEventSyncRecord record;
    record.event = decodeSettings(eventId, fields);
    record.layoutJson = textOf(fields, "layoutJson");
    record.screenDesignJson = textOf(fields, "screenDesignJson");
    const PlainMap* assets = mapField(fields, kAssets);
    // The manifest is a map in the document but JSON text in the record; encodeEventDoc turns it
    // back through assetsMap(). A document without one gives an empty text, which assetsMap()
    // reads as an empty map.
    record.assetsJson = assets != nullptr ? jsonTextOf(*assets, QString()) : QString();
    record.createdAt = textOf(fields, "createdAt");
    record.updatedAt = textOf(fields, "updatedAt");
    // What was just read from the cloud holds no local change to push.
    record.syncDirty = false;
    // Passed in by the caller and kept apart from updatedAt, which is a field inside the document
    // and is written by whoever pushes.
    record.remoteUpdatedAt = remoteUpdatedAt;
    // Which event is current is not stored in the document, so a caller that replaces a stored
    // record has to carry that over itself.
    record.isCurrent = false;
    return record;
}

PlainMap encodeEventDoc(const BoothEventSyncRecord& record, const QString& boothId, bool isNew,
                        const QString& operatorEmail, const QString& accountId) {
    const storage::BoothEventConfig& event = record.event;
    PlainMap fields{
        {"schemaVersion", kSyncDocumentSchemaVersion},
        {"eventName", event.name},
        {"eventDate", event.eventDate},
        {"eventLocation", event.eventLocation},
        {"clientEmail", event.clientEmail},
        {"coverImageUrl", event.coverImageUrl},
        {"status", event.status},
        {"slug", event.slug},
        {"updatedAt", record.updatedAt},
        {"updatedBy", boothWriterTag(boothId)},
        {"config", encodeSettings(event)},
    };
    // A text is sent even while the setting is off, so switching it off does not lose the wording.
    // With neither, the key is left out, and eventPushMask then does not name it.
    if (event.gdprEnabled || !event.gdprText.isEmpty()) {
        fields.set(kGdpr, PlainMap{{"enabled", event.gdprEnabled}, {"text", event.gdprText}});
    }
    fields.set(QStringLiteral("layoutJson"), record.layoutJson);
    fields.set(QStringLiteral("screenDesignJson"), record.screenDesignJson);
    // Set even when the manifest is empty; the mask lists its entries one by one, so an empty map
    // adds no path.
    fields.set(kAssets, assetsMap(record.assetsJson));
    // These fields belong to the creation of the document. eventPushMask names none of them, so an
    // update by mask leaves the stored owner, creation data and deletedAt alone.
    if (isNew) {
        fields.set(QStringLiteral("deletedAt"), PlainValue());
        fields.set(QStringLiteral("createdAt"), record.createdAt);
        fields.set(QStringLiteral("ownerUid"), accountId);
        fields.set(QStringLiteral("createdByEmail"), operatorEmail);
        fields.set(QStringLiteral("source"), QStringLiteral("booth"));
    }
    return fields;
}

QString assetFieldPath(const QString& assetId) {
    QString escaped = assetId;
    // Backslashes have to be doubled first. The other way round, the backslash put before a
    // backtick would itself be doubled and no longer escape it.
    escaped.replace(u'\\', QStringLiteral("\\\\"));
    escaped.replace(u'`', QStringLiteral("\\`"));
    // The quoting keeps an id with a dot in one piece: 7.1 becomes assets.`7.1`, not a field 1
    // inside a field 7.
    return QStringLiteral("assets.`") + escaped + u'`';
}

QStringList eventPushMask(const PlainMap& fields) {
    // config is named as a whole, so its map is replaced together and a key encodeSettings does
    // not write is not kept. A new top-level field in encodeEventDoc needs an entry here as well.
    QStringList mask{
        QStringLiteral("schemaVersion"),    QStringLiteral("eventName"),
        QStringLiteral("eventDate"),        QStringLiteral("eventLocation"),
        QStringLiteral("clientEmail"),      QStringLiteral("coverImageUrl"),
        QStringLiteral("status"),           QStringLiteral("slug"),
        QStringLiteral("updatedAt"),        QStringLiteral("updatedBy"),
        QStringLiteral("config"),           QStringLiteral("layoutJson"),
        QStringLiteral("screenDesignJson"),
    };
    if (fields.contains(kGdpr)) {
        mask.append(kGdpr);
    }
    // Named entry by entry and not as assets, so entries that exist only in the stored document
    // are not part of the update. For the same reason, an entry dropped locally is not removed
    // there.
    if (const PlainMap* assets = mapField(fields, kAssets)) {
        for (const auto& [id, entry] : *assets) {
            mask.append(assetFieldPath(id));
        }
    }
    return mask;
}

} // namespace mivo::cloud
