/*
 * Checks the lookup of status texts and driver names against real localisation tables. The status
 * tests build a PrinterStatus from a code, a detail and a native message, and run it through
 * hardwareMessage, mostly in nine languages. Marker strings in the detail and the message reveal
 * which path produced a text: the detail marker shows that a placeholder was filled, the native
 * marker that the lookup fell back. The driver tests cover the mapping from code to member and
 * back, and the display names.
 */
#include "app/devices/hardware_messages.h"
#include "app/devices/hardware_records.h"
#include "app/l10n/localizations.h"

#include <gtest/gtest.h>

namespace mivo::devices {
namespace {

// The languages the loops below run through; a language missing here is not covered by their
// checks.
const char* const kLanguages[] = {"cs", "de", "en", "es", "fr", "pl", "ru", "sk", "uk"};

// Stands in for any HardwareMessage, camera codes included, since hardwareMessage reads just code,
// detail and message. The remaining fields keep their defaults.
PrinterStatus printerStatus(const char* code, const char* detail, const char* message) {
    PrinterStatus::Fields fields;
    fields.code = QString::fromUtf8(code);
    fields.detail = QString::fromUtf8(detail);
    fields.message = QString::fromUtf8(message);
    return PrinterStatus(fields);
}

// Gives the localisation table for a language code, by reference, so the tests compare against the
// same table that they pass in.
const l10n::AppLocalizations& table(const char* language) {
    return l10n::lookupAppLocalizations(QString::fromUtf8(language));
}

// The quotation marks around the printer name belong to each language's text and not to the
// detail, hence the different pairs in English and Czech.
TEST(HardwareMessages, PutsTheDetailIntoItsText) {
    const auto status = printerStatus("printer.not_installed", "DNP DS620", "native");
    EXPECT_EQ(hardwareMessage(table("en"), status),
              QStringLiteral("The selected printer “DNP DS620” is not installed."));
    EXPECT_EQ(hardwareMessage(table("cs"), status),
              QStringLiteral("Vybraná tiskárna „DNP DS620“ není nainstalovaná."));
    // An empty detail is not a reason to fall back: the localised text is still used, with nothing
    // between its parentheses.
    EXPECT_EQ(hardwareMessage(table("en"), printerStatus("printer.hardware_error", "", "native")),
              QStringLiteral("The printer reports a hardware error ()."));
}

TEST(HardwareMessages, AnUnknownCodeShowsTheNativeMessage) {
    // Four kinds of miss: a code without a row, a known code in other letter case, a known code
    // with a trailing space, and an empty code.
    for (const char* code : {"printer.new_state", "Printer.Ready", "printer.ready ", ""}) {
        // The detail "x" must leave no trace, because the fallback returns the native message
        // unchanged whatever the language.
        const auto status = printerStatus(code, "x", "The printer is warming up.");
        for (const char* language : kLanguages) {
            EXPECT_EQ(hardwareMessage(table(language), status),
                      QStringLiteral("The printer is warming up."))
                << code << " " << language;
        }
    }
}

// The list is written out separately from the table in the implementation, so dropping or renaming
// a code there makes this test fail. A new status code has to be added here, and the number 67
// raised in both checks below.
TEST(HardwareMessages, EveryCodeOfTheTableHasATextInEveryLanguage) {
    const char* const codes[] = {"core.ready",
                                 "camera.detected",
                                 "camera.wrong_driver",
                                 "camera.mtp_mode",
                                 "camera.needs_driver_switch",
                                 "camera.not_detected",
                                 "camera.session_opened",
                                 "camera.preview_started",
                                 "camera.photo_saved",
                                 "camera.save_failed",
                                 "camera.not_connected",
                                 "camera.in_use",
                                 "camera.busy",
                                 "camera.not_responding",
                                 "camera.setting_rejected",
                                 "camera.capture_refused",
                                 "camera.no_download",
                                 "camera.unexpected_error",
                                 "camera.connect_before_preview",
                                 "camera.connect_before_capture",
                                 "camera.usb_reset_complete",
                                 "camera.usb_reset_complete_ready",
                                 "camera.usb_reset_failed",
                                 "camera.driver_switched_mivobox",
                                 "camera.driver_switched_manufacturer",
                                 "camera.driver_switched_other",
                                 "camera.driver_switch_failed",
                                 "camera.driver_switch_unsupported",
                                 "camera.fake_ready",
                                 "camera.fake_connected",
                                 "camera.fake_preview_started",
                                 "camera.fake_captured",
                                 "camera.sony_not_detected",
                                 "camera.sony_wrong_driver",
                                 "camera.sony_ready",
                                 "camera.sony_session_opened",
                                 "camera.sony_preview_started",
                                 "camera.sony_captured",
                                 "camera.sony_captured_non_af",
                                 "camera.sony_not_connected",
                                 "camera.sony_not_responding",
                                 "camera.sony_error",
                                 "printer.none_selected",
                                 "printer.not_installed",
                                 "printer.usb_disconnected",
                                 "printer.take_photo_first",
                                 "printer.submitted",
                                 "printer.command_failed",
                                 "printer.command_start_failed",
                                 "printer.fake_submitted",
                                 "printer.fake_ready",
                                 "printer.ready",
                                 "printer.paper_out",
                                 "printer.ribbon_out",
                                 "printer.offline",
                                 "printer.cooling",
                                 "printer.windows_error",
                                 "printer.status_unavailable",
                                 "printer.not_found",
                                 "printer.no_response",
                                 "printer.cover_open",
                                 "printer.paper_jam",
                                 "printer.ribbon_problem",
                                 "printer.paper_problem",
                                 "printer.waste_bin",
                                 "printer.setting_error",
                                 "printer.hardware_error"};
    // Checks the list itself first and stops the test on a mismatch, since the comparison with the
    // table's size means little if this list is incomplete.
    ASSERT_EQ(std::size(codes), 67u);
    // Together with the loop below, this pins the set of codes: the loop shows that the listed
    // codes are found, and the equal count leaves no room for a further row.
    EXPECT_EQ(hardwareStatusCodeCount(), 67u);
    // The twelve codes whose text has a placeholder. Moving a row between plain() and detail() in
    // the table requires the same change here.
    const char* const withDetail[] = {
        "camera.detected",         "camera.save_failed",           "camera.unexpected_error",
        "camera.usb_reset_failed", "camera.driver_switched_other", "camera.driver_switch_failed",
        "camera.sony_error",       "printer.not_installed",        "printer.command_start_failed",
        "printer.windows_error",   "printer.status_unavailable",   "printer.hardware_error"};
    // Nine languages times 67 codes makes 603 combinations, so each expectation prints the code
    // and the language to identify a failure.
    for (const char* language : kLanguages) {
        for (const char* code : codes) {
            const QString text =
                hardwareMessage(table(language), printerStatus(code, "DETAIL-7", "NATIVE"));
            EXPECT_FALSE(text.isEmpty()) << code << " " << language;
            // The native message coming back would mean that the code was not found in the table.
            EXPECT_NE(text, QStringLiteral("NATIVE")) << code << " " << language;
            const bool takesDetail =
                std::find_if(std::begin(withDetail), std::end(withDetail), [&](const char* c) {
                    // The string_view makes this a comparison of characters; comparing two const
                    // char pointers directly would compare addresses.
                    return std::string_view(c) == code;
                }) != std::end(withDetail);
            // Checks both directions: a text with a placeholder must contain the marker in each
            // language, so a translation that lost its placeholder fails, and a plain text must
            // not contain it.
            EXPECT_EQ(text.contains(QStringLiteral("DETAIL-7")), takesDetail)
                << code << " " << language;
        }
    }
}

// The first six rows cover the members. The last three must all give unknown: other letter case,
// an empty code, and the enumerator's spelling used in place of the hyphenated code.
TEST(CameraDriverCode, FindsTheMemberByItsExactCode) {
    struct Case {
        const char* code;
        CameraDriverCode expected;
        const char* text;
    };
    for (const Case& c :
         {Case{"mivobox", CameraDriverCode::mivobox, "CameraDriverCode.mivobox"},
          Case{"dslrbooth", CameraDriverCode::dslrbooth, "CameraDriverCode.dslrbooth"},
          Case{"sony", CameraDriverCode::sony, "CameraDriverCode.sony"},
          Case{"sony-wrong-driver", CameraDriverCode::sonyWrongDriver,
               "CameraDriverCode.sonyWrongDriver"},
          Case{"absent", CameraDriverCode::absent, "CameraDriverCode.absent"},
          Case{"unknown", CameraDriverCode::unknown, "CameraDriverCode.unknown"},
          Case{"SONY", CameraDriverCode::unknown, "CameraDriverCode.unknown"},
          Case{"", CameraDriverCode::unknown, "CameraDriverCode.unknown"},
          Case{"sonyWrongDriver", CameraDriverCode::unknown, "CameraDriverCode.unknown"}}) {
        const CameraDriverCode found = CameraDriverCode::fromCode(QString::fromUtf8(c.code));
        EXPECT_TRUE(found == c.expected) << c.code;
        // Converted to std::string so that the comparison with the C string is by content and a
        // failure prints readable text.
        EXPECT_EQ(found.toString().toStdString(), c.text);
    }
    // The round trip also guards the row order of the driver table. If the rows of sony and absent
    // were swapped, code() on sony would return "absent", and fromCode would give absent back
    // instead of sony.
    for (const CameraDriverCode member : CameraDriverCode::values()) {
        EXPECT_TRUE(CameraDriverCode::fromCode(member.code()) == member)
            << member.toString().toStdString();
    }
}

// The first checks compare with the table's own methods, so they test which key is chosen and
// survive a change of wording. Empty and wrongly cased codes must get the name for unknown.
TEST(CameraDriverName, NamesEachDriverInTheTablesLanguage) {
    EXPECT_EQ(cameraDriverName(table("en"), u"sony-wrong-driver"),
              table("en").cameraDriverSonyWrongDriver());
    EXPECT_EQ(cameraDriverName(table("de"), u"dslrbooth"), table("de").cameraDriverOtherSoftware());
    EXPECT_EQ(cameraDriverName(table("cs"), u"absent"), table("cs").cameraDriverAbsent());
    EXPECT_EQ(cameraDriverName(table("en"), u""), table("en").cameraDriverUnknown());
    EXPECT_EQ(cameraDriverName(table("en"), u"SONY"), table("en").cameraDriverUnknown());
    // These two names are expected to read the same in all nine languages, so here the literal
    // text is fixed and translating it would fail the test.
    for (const char* language : kLanguages) {
        EXPECT_EQ(cameraDriverName(table(language), u"mivobox"),
                  QStringLiteral("Mivobox (libusbK)"));
        EXPECT_EQ(cameraDriverName(table(language), u"sony"),
                  QStringLiteral("Sony Remote Control (libusbK)"));
    }
}

} // namespace
} // namespace mivo::devices
