/*
 * Checks that an event record and its cloud document convert into each other without losing a
 * setting, and that malformed fields fall back to defaults instead of failing. Decoding tests
 * build small field maps, mostly through withConfig, and read the settings back through
 * decodedEvent. Encoding tests start from sampleRecord, whose settings stand apart from the
 * defaults, so one dropped on the way shows up as a difference. The mask test passes encoded
 * fields on to eventPushMask, because the mask depends on which keys the encoder wrote. The last
 * test covers the field maps, mask and path of the booth document.
 */
#include "app/cloud/booth_document.h"
#include "app/cloud/event_document.h"

#include <gtest/gtest.h>

namespace mivo::cloud {
namespace {

QString qs(const char* text) {
    return QString::fromUtf8(text);
}

PlainMap withConfig(PlainMap config) {
    return {{"config", std::move(config)}};
}

// Runs the whole decode with a fixed id and remote time but keeps only the settings. Tests of
// record-level results such as syncDirty or assetsJson have to call decodeEventDoc themselves.
storage::BoothEventConfig decodedEvent(const PlainMap& fields) {
    return decodeEventDoc(qs("e1"), fields, qs("2024-01-01T00:00:00.000Z")).event;
}

// A record whose settings all differ from the defaults.
BoothEventSyncRecord sampleRecord() {
    BoothEventSyncRecord record;
    storage::BoothEventConfig& e = record.event;
    e.id = qs("e1");
    e.name = qs("Ples");
    e.slug = qs("ples");
    e.eventDate = qs("2024-06-01");
    e.eventLocation = qs("Brno");
    e.clientEmail = qs("client@example.test");
    e.coverImageUrl = qs("https://x/cover.jpg");
    e.status = qs("draft");
    e.language = qs("de");
    e.printEnabled = false;
    e.qrEnabled = false;
    e.emailEnabled = true;
    e.autoPrintEnabled = true;
    // The numbers from here on must stay inside the decoder's limits, at most 20 for copies and 30
    // for the countdown. A value of 25 copies would come back as 20 and break the round trip.
    e.autoPrintCopies = 2;
    e.manualPrintEnabled = false;
    e.manualPrintDefaultCopies = 3;
    e.manualPrintMaxCopies = 7;
    e.countdownSeconds = 9;
    e.guestCountdownEnabled = true;
    e.sharingInactivitySeconds = 120;
    e.galleryIncludeIndividualPhotos = true;
    e.qrPayment = payments::EventQrPayment({.mode = payments::EventPaymentMode::paid,
                                            .provider = qs("stripe"),
                                            .priceMinor = 15000,
                                            .timing = payments::EventPaymentTiming::beforePhoto,
                                            .attempts = 2,
                                            .method = payments::EventPaymentMethod::terminal});
    e.backgroundEnabled = true;
    e.backgroundAssetId = qs("bg1");
    // The one setting that is expected not to come back: the round trip test requires it to decode
    // as an empty string.
    e.backgroundImagePath = qs("/local/bg.png");
    e.bwEnabled = true;
    e.aiEnabled = true;
    e.aiPrompt = qs("comic");
    e.aiPromptId = qs("p1");
    e.aiPromptIds = QStringList{qs("p1"), qs("p2")};
    e.gdprEnabled = true;
    e.gdprText = qs("I agree");
    record.layoutJson = qs(R"({"layouts":[]})");
    record.screenDesignJson = qs(R"({"screens":{}})");
    // The round trip compares this as text, so it is written without spaces. Its keys are not in
    // alphabetical order, which means the conversion has to keep the order it was given.
    record.assetsJson =
        qs(R"({"a1":{"storagePath":"p","downloadUrl":"u","contentType":"image/png",)"
           R"("updatedAt":"t"}})");
    record.createdAt = qs("2024-01-01T00:00:00.000Z");
    record.updatedAt = qs("2024-02-01T00:00:00.000Z");
    // Set so that the round trip can show decoding clears the flag; with false here a flag that
    // was carried over would go unnoticed.
    record.syncDirty = true;
    return record;
}

TEST(EventDocumentTest, ADocumentWithoutConfigTakesEveryDefault) {
    const auto e = decodedEvent({});
    EXPECT_EQ(e.id, qs("e1"));
    EXPECT_EQ(e.name, qs("Event"));
    EXPECT_EQ(e.status, qs("active"));
    EXPECT_EQ(e.language, qs("cs"));
    EXPECT_TRUE(e.printEnabled);
    EXPECT_TRUE(e.qrEnabled);
    EXPECT_TRUE(e.manualPrintEnabled);
    EXPECT_FALSE(e.emailEnabled);
    EXPECT_FALSE(e.autoPrintEnabled);
    EXPECT_FALSE(e.guestCountdownEnabled);
    EXPECT_FALSE(e.backgroundEnabled);
    EXPECT_FALSE(e.bwEnabled);
    EXPECT_FALSE(e.aiEnabled);
    EXPECT_FALSE(e.galleryIncludeIndividualPhotos);
    EXPECT_FALSE(e.gdprEnabled);
    EXPECT_EQ(e.autoPrintCopies, 1);
    EXPECT_EQ(e.manualPrintDefaultCopies, 1);
    EXPECT_EQ(e.manualPrintMaxCopies, 5);
    EXPECT_EQ(e.countdownSeconds, 3);
    EXPECT_EQ(e.sharingInactivitySeconds, 45);
    EXPECT_EQ(e.qrPayment, payments::EventQrPayment());
    EXPECT_TRUE(e.aiPromptIds.isEmpty());
    // A config or gdpr of another kind reads as an empty map.
    const auto odd = decodedEvent({{"config", "text"}, {"gdpr", 5}});
    EXPECT_EQ(odd.countdownSeconds, 3);
    EXPECT_TRUE(odd.printEnabled);
    EXPECT_FALSE(odd.gdprEnabled);
}

// One setting with the raw value put into config and the number expected after decoding. The key
// serves twice, as the config key and as the lookup name in the map of decoded settings.
struct IntegerCase {
    const char* key;
    PlainValue value;
    int expected;
};

TEST(EventDocumentTest, IntegerSettingsAreClampedAndOtherKindsTakeTheDefault) {
    // Whole numbers are pulled to the nearest limit, while a value of another kind is ignored. The
    // double 12.0 gives 3, not 12, which 3.0 alone could not show because its value equals the
    // default. The value 1 << 40 does not fit in 32 bits, where cutting it down would leave 0; the
    // expected 20 requires clamping before narrowing. A none value counts as absent and gives the
    // default 5.
    const IntegerCase cases[] = {
        {"countdownSeconds", 0, 1},
        {"countdownSeconds", 99, 30},
        {"countdownSeconds", 3.0, 3},
        {"countdownSeconds", 12.0, 3},
        {"countdownSeconds", "7", 3},
        {"sharingInactivitySeconds", 100000, 86400},
        {"sharingInactivitySeconds", -5, 1},
        {"autoPrintCopies", 25, 20},
        {"manualPrintDefaultCopies", 0, 1},
        {"manualPrintMaxCopies", std::int64_t{1} << 40, 20},
        {"manualPrintMaxCopies", PlainValue(), 5},
    };
    for (const auto& c : cases) {
        const auto e = decodedEvent(withConfig({{c.key, c.value}}));
        // Lets the table name a setting by its text. The lookup with at throws for a key that is
        // not listed, so a case for a further integer setting also needs an entry here.
        const std::map<std::string, int> read{
            {"countdownSeconds", e.countdownSeconds},
            {"sharingInactivitySeconds", e.sharingInactivitySeconds},
            {"autoPrintCopies", e.autoPrintCopies},
            {"manualPrintDefaultCopies", e.manualPrintDefaultCopies},
            {"manualPrintMaxCopies", e.manualPrintMaxCopies},
        };
        EXPECT_EQ(read.at(c.key), c.expected)
            << c.key << " = " << design::json::dump(c.value.toJson());
    }
}

TEST(EventDocumentTest, LanguageIsNormalisedToTheNineEditorLanguages) {
    // Case, surrounding spaces and a region suffix are tolerated: "EN-GB" becomes "en" and " de "
    // becomes "de". An unknown code, an empty text, a number and a none value all end at "cs".
    const std::pair<PlainValue, const char*> cases[] = {
        {"EN-GB", "en"}, {" de ", "de"}, {"uk", "uk"},         {"xx", "cs"},
        {"", "cs"},      {5, "cs"},      {PlainValue(), "cs"},
    };
    for (const auto& [value, expected] : cases) {
        EXPECT_EQ(decodedEvent(withConfig({{"language", value}})).language, qs(expected))
            << design::json::dump(value.toJson());
    }
}

TEST(EventDocumentTest, AiPromptIdsKeepOnlyTheirTexts) {
    // The number 7 is dropped without spoiling the list, and the remaining ids keep their order.
    EXPECT_EQ(decodedEvent(withConfig({{"aiPromptIds", PlainList{"p1", 7, "p2"}}})).aiPromptIds,
              (QStringList{qs("p1"), qs("p2")}));
    // A bare text is not taken as a list of one; anything but a list gives no ids.
    EXPECT_TRUE(decodedEvent(withConfig({{"aiPromptIds", "p1"}})).aiPromptIds.isEmpty());
}

TEST(EventDocumentTest, AnEncodedRecordDecodesToTheSameEvent) {
    const BoothEventSyncRecord record = sampleRecord();
    // Encoded as a new document so that createdAt is among the fields; the check that it survives
    // decoding depends on that.
    const PlainMap fields = encodeEventDoc(record, qs("b1"), true, qs("op@x"), qs("u1"));
    const BoothEventSyncRecord back = decodeEventDoc(qs("e1"), fields, qs("remote-time"));

    // Every setting survives: the document of the decoded record is the same document.
    EXPECT_EQ(back.event.qrPayment, record.event.qrPayment);
    // Encoding the decoded record again compares all written settings at once, without naming
    // each. It cannot notice a field the encoder leaves out, so the local background path and the
    // record's own fields are checked separately below.
    EXPECT_EQ(design::json::dump(
                  PlainValue(encodeEventDoc(back, qs("b1"), true, qs("op@x"), qs("u1"))).toJson()),
              design::json::dump(PlainValue(fields).toJson()));
    // The local background file is not part of the document.
    EXPECT_EQ(back.event.backgroundImagePath, QString());
    EXPECT_EQ(back.layoutJson, record.layoutJson);
    EXPECT_EQ(back.screenDesignJson, record.screenDesignJson);
    EXPECT_EQ(back.assetsJson, record.assetsJson);
    EXPECT_EQ(back.createdAt, record.createdAt);
    EXPECT_EQ(back.updatedAt, record.updatedAt);
    EXPECT_EQ(back.remoteUpdatedAt, qs("remote-time"));
    EXPECT_FALSE(back.syncDirty);
    EXPECT_FALSE(back.isCurrent);
    EXPECT_EQ(*fields.find(qs("updatedBy")), PlainValue("booth:b1"));
    EXPECT_EQ(*fields.find(qs("schemaVersion")), PlainValue(2));
}

TEST(EventDocumentTest, TheEffectiveAiStyleIdsAreWritten) {
    BoothEventSyncRecord record = sampleRecord();
    // With the list emptied, the single aiPromptId "p1" from the sample is what remains, and the
    // encoder must write it as a list of one. The stored list is therefore not a plain copy of
    // aiPromptIds.
    record.event.aiPromptIds = {};
    const PlainMap fields = encodeEventDoc(record, qs("b1"), false, {}, {});
    EXPECT_EQ(*fields.find(qs("config"))->get<PlainMap>()->find(qs("aiPromptIds")),
              PlainValue(PlainList{"p1"}));
}

TEST(EventDocumentTest, CreationFieldsOnlyInANewDocument) {
    const BoothEventSyncRecord record = sampleRecord();
    const PlainMap created = encodeEventDoc(record, qs("b1"), true, qs("op@x"), qs("u1"));
    // The key must be present with a none value, which differs from a missing key. The assertion
    // stops the test before the next line would dereference a null pointer.
    ASSERT_NE(created.find(qs("deletedAt")), nullptr);
    EXPECT_TRUE(created.find(qs("deletedAt"))->isNone());
    EXPECT_EQ(*created.find(qs("source")), PlainValue("booth"));
    EXPECT_EQ(*created.find(qs("ownerUid")), PlainValue("u1"));
    EXPECT_EQ(*created.find(qs("createdByEmail")), PlainValue("op@x"));
    EXPECT_EQ(*created.find(qs("createdAt")), PlainValue(record.createdAt));

    // Takes the same arguments as above except for isNew, so the missing keys can only come from
    // that flag. The email and account id are passed but must not be written.
    const PlainMap pushed = encodeEventDoc(record, qs("b1"), false, qs("op@x"), qs("u1"));
    for (const char* key : {"ownerUid", "createdAt", "deletedAt", "createdByEmail", "source"}) {
        EXPECT_FALSE(pushed.contains(qs(key))) << key;
    }
}

TEST(EventDocumentTest, PushMaskFollowsGdprAndTheManifest) {
    // Order counts, since the mask is compared as a list: these paths come first, then "gdpr",
    // then the assets.
    const QStringList fixed{qs("schemaVersion"),   qs("eventName"),   qs("eventDate"),
                            qs("eventLocation"),   qs("clientEmail"), qs("coverImageUrl"),
                            qs("status"),          qs("slug"),        qs("updatedAt"),
                            qs("updatedBy"),       qs("config"),      qs("layoutJson"),
                            qs("screenDesignJson")};
    // The tail holds what the mask adds after the fixed paths; it also tells whether the encoded
    // fields should hold "gdpr".
    struct Case {
        const char* name;
        bool gdprEnabled;
        const char* gdprText;
        const char* assetsJson;
        QStringList tail;
    };
    const Case cases[] = {
        {"no gdpr, no assets", false, "", "{}", {}},
        {"gdpr text only", false, "text", "", {qs("gdpr")}},
        {"gdpr on, two assets in manifest order",
         true,
         "",
         R"({"z9":{},"a1":{}})",
         {qs("gdpr"), qs("assets.`z9`"), qs("assets.`a1`")}},
        {"a backslash is doubled", false, "", R"({"a\\b":{}})", {qs("assets.`a\\\\b`")}},
        {"a backtick is escaped", false, "", R"({"a`b\\":{}})", {qs("assets.`a\\`b\\\\`")}},
        {"manifest that is no JSON", false, "", "{broken", {}},
        {"manifest that is a list", false, "", "[1]", {}},
    };
    for (const Case& c : cases) {
        BoothEventSyncRecord record = sampleRecord();
        // The sample has consent switched on with a text, so both are overwritten in each case;
        // leaving either would bring "gdpr" into all of them.
        record.event.gdprEnabled = c.gdprEnabled;
        record.event.gdprText = qs(c.gdprText);
        record.assetsJson = qs(c.assetsJson);
        const PlainMap fields = encodeEventDoc(record, qs("b1"), false, {}, {});
        EXPECT_EQ(fields.contains(qs("gdpr")), !c.tail.isEmpty() && c.tail.front() == "gdpr")
            << c.name;
        EXPECT_EQ(eventPushMask(fields), fixed + c.tail) << c.name;
        // The assets key holds a map even when the manifest is broken or a list, so code that
        // reads it meets an empty map rather than a missing one.
        ASSERT_NE(fields.find(qs("assets"))->get<PlainMap>(), nullptr) << c.name;
    }
}

TEST(EventDocumentTest, DecodedAssetsAreTheMapAsJsonOrEmpty) {
    const auto assetsOf = [](PlainMap fields) {
        return decodeEventDoc(qs("e1"), fields, {}).assetsJson;
    };
    EXPECT_EQ(assetsOf({{"assets", PlainMap{{"a1", PlainMap{{"storagePath", "p"}}}}}}),
              qs(R"({"a1":{"storagePath":"p"}})"));
    // The text "{}" looks like an empty manifest but is not a map, so it decodes to an empty
    // string, the same as a missing key.
    EXPECT_EQ(assetsOf({{"assets", "{}"}}), QString());
    EXPECT_EQ(assetsOf({}), QString());
}

TEST(BoothDocumentTest, RefreshWritesItsMaskAndAClaimOwnsTheRecord) {
    const PlainMap refresh = boothRefreshFields(qs("Booth 1"), qs("1.0.22"), qs("now"));
    QStringList keys;
    for (const QString& key : refresh.keys()) {
        keys.append(key);
    }
    // The mask must name exactly the keys the refresh writes, in the same order; a field added to
    // one has to be added to the other.
    EXPECT_EQ(keys, boothRefreshMask());
    // A claim puts the single time it is given into both lastSeenAt and createdAt.
    EXPECT_EQ(boothClaimFields(qs("u1"), qs("Booth 1"), qs("1.0.22"), qs("now")),
              (PlainMap{{"ownerUid", "u1"},
                        {"name", "Booth 1"},
                        {"platform", "windows"},
                        {"appVersion", "1.0.22"},
                        {"lastSeenAt", "now"},
                        {"createdAt", "now"}}));
    EXPECT_EQ(boothDocumentPath(qs("b1")), qs("booths/b1"));
}

} // namespace
} // namespace mivo::cloud
