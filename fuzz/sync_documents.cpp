// The synced documents as the booth reads them from the cloud: the first byte picks an event
// document (events/<id>), an AI style (promptLibraries/<id>) or the AI settings
// (promptSettings/<uid>), the rest is the document's typed fields. Any fields give a record or a
// FormatError; a record read keeps its settings within their bounds and writes back to fields
// that read as the same record.
#include "app/cloud/event_document.h"
#include "app/cloud/firestore_value_codec.h"
#include "app/cloud/prompt_document.h"
#include "app/design/errors.h"
#include "app/design/json.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

using namespace mivo::cloud;

const QString remoteTime = u"2026-12-19T10:00:00.000Z"_qs;

// Through the wire form, as a push and the next pull would take them.
PlainMap overTheWire(const PlainMap& fields) {
    return mapFromFirestoreFields(firestoreFieldsFromMap(fields));
}

bool within(std::int64_t value, std::int64_t low, std::int64_t high) {
    return value >= low && value <= high;
}

void event(const PlainMap& fields) {
    const BoothEventSyncRecord record = decodeEventDoc(u"event-1"_qs, fields, remoteTime);
    const auto& settings = record.event;
    if (!within(settings.autoPrintCopies, 1, 20) ||
        !within(settings.manualPrintDefaultCopies, 1, 20) ||
        !within(settings.manualPrintMaxCopies, 1, 20) ||
        !within(settings.countdownSeconds, 1, 30) ||
        !within(settings.sharingInactivitySeconds, 1, 86400)) {
        std::abort();
    }
    const PlainMap written = encodeEventDoc(record, u"booth-1"_qs, false, u""_qs, u"uid-1"_qs);
    const BoothEventSyncRecord again =
        decodeEventDoc(u"event-1"_qs, overTheWire(written), remoteTime);
    if (!(encodeEventDoc(again, u"booth-1"_qs, false, u""_qs, u"uid-1"_qs) == written)) {
        std::abort();
    }
    eventPushMask(written);
}

void style(const PlainMap& fields) {
    const PromptLibrarySyncRecord record = decodePromptDoc(u"style-1"_qs, fields, remoteTime);
    const PlainMap written = encodePromptDoc(record, u"booth-1"_qs, false, u""_qs, u"uid-1"_qs);
    if (!(decodePromptDoc(u"style-1"_qs, overTheWire(written), remoteTime) == record)) {
        std::abort();
    }
}

void settings(const PlainMap& fields) {
    const PromptSettingsDocument document = decodePromptSettings(fields);
    if (!(decodePromptSettings(overTheWire(fields)) == document)) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace json = mivo::design::json;
    if (size == 0) {
        return 0;
    }
    const auto typed =
        json::tryParse(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
    if (!typed) {
        return 0;
    }
    try {
        const PlainMap fields = mapFromFirestoreFields(*typed);
        switch (data[0] % 3) {
        case 0:
            event(fields);
            break;
        case 1:
            style(fields);
            break;
        default:
            settings(fields);
            break;
        }
    } catch (const mivo::design::FormatError&) {
    }
    return 0;
}
