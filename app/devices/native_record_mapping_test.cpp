/*
 * Checks the record converters, and two helpers of the application's records, on values built in
 * memory, so neither a device nor the native core is needed. Each test fills a native record,
 * converts it and reads the result through its accessors. Flags that lie side by side are given
 * different values in places, so that a mix-up between them shows. The life counter has a
 * parameterized suite of its own, because its rule turns on exact limits.
 */
#include "app/devices/native_record_mapping.h"

#include <gtest/gtest.h>
#include <limits>

namespace mivo::devices {
namespace {

// Shared by the tests that need a camera. Connected and previewing are set to true because they
// default to false, so a converter that forgot them would be caught.
native::CameraStatus nativeCamera() {
    native::CameraStatus camera;
    camera.detected = false; // not carried: only the session and preview flags are
    camera.connected = true;
    camera.previewing = true;
    camera.name = QStringLiteral("Nikon Z fc");
    camera.code = QStringLiteral("camera.session_opened");
    camera.detail = QStringLiteral("detail");
    camera.message = QStringLiteral("English");
    return camera;
}

// The native printer record also holds a port and a selected flag; the application's printer is
// checked by name and driver, in the order of the source list.
TEST(RecordMapping, SnapshotKeepsPrinterOrderAndDropsPortAndSelection) {
    native::HardwareSnapshot source;
    source.camera = nativeCamera();
    // The values are positional: name, driver, port, selected.
    source.printers = {
        {QStringLiteral("DNP DS620"), QStringLiteral("DS620 driver"), QStringLiteral("USB001"),
         true},
        {QStringLiteral("Office"), QStringLiteral("PCL"), QStringLiteral("IP_10"), false}};
    source.selectedPrinter = QStringLiteral("DNP DS620");
    source.printerSupportsCut = true;
    source.gphotoRuntimeFolder = QStringLiteral("/opt/gphoto");
    source.lastPhotoPath = QStringLiteral("/p/last.jpg");
    // The studio flash is left at its default of false while the mirror is true, so swapping the
    // two fails the checks below.
    source.cameraMirrored = true;
    const HardwareSnapshot snapshot = detail::mapSnapshot(source);
    // This one must stop the test on failure, because the next lines index into the list.
    ASSERT_EQ(snapshot.printers().size(), 2);
    EXPECT_EQ(snapshot.printers()[0].name(), QStringLiteral("DNP DS620"));
    EXPECT_EQ(snapshot.printers()[0].driver(), QStringLiteral("DS620 driver"));
    EXPECT_EQ(snapshot.printers()[1].name(), QStringLiteral("Office"));
    EXPECT_EQ(snapshot.selectedPrinter(), QStringLiteral("DNP DS620"));
    EXPECT_TRUE(snapshot.printerSupportsCut());
    EXPECT_EQ(snapshot.gphotoRuntimeFolder(), QStringLiteral("/opt/gphoto"));
    EXPECT_EQ(snapshot.lastPhotoPath(), QStringLiteral("/p/last.jpg"));
    EXPECT_TRUE(snapshot.cameraMirrored());
    EXPECT_FALSE(snapshot.studioFlash());
    EXPECT_TRUE(snapshot.camera().connected());
    EXPECT_TRUE(snapshot.camera().previewing());
    EXPECT_EQ(snapshot.camera().name(), QStringLiteral("Nikon Z fc"));
    EXPECT_EQ(snapshot.camera().detail(), QStringLiteral("detail"));
    EXPECT_EQ(snapshot.camera().message(), QStringLiteral("English"));

    // With no printers and no selection set, the result is an empty list and an empty name, not an
    // error.
    native::HardwareSnapshot bare;
    bare.camera = nativeCamera();
    const HardwareSnapshot empty = detail::mapSnapshot(bare);
    EXPECT_TRUE(empty.printers().isEmpty());
    EXPECT_EQ(empty.selectedPrinter(), QString());
}

// The copy made by withCamera must differ from its source in the camera alone.
TEST(RecordMapping, WithCameraReplacesOnlyTheCameraAndSharesThePrinters) {
    native::HardwareSnapshot source;
    source.camera = nativeCamera();
    source.printers = {{QStringLiteral("P"), QStringLiteral("D"), {}, true}};
    source.selectedPrinter = QStringLiteral("P");
    source.printerSupportsCut = true;
    source.cameraMirrored = true;
    source.studioFlash = true;
    const HardwareSnapshot snapshot = detail::mapSnapshot(source);
    // Apart from the code these fields keep their defaults, so the replaced camera reads as not
    // connected while the original is connected.
    CameraStatus::Fields other;
    other.code = QStringLiteral("camera.not_detected");
    const HardwareSnapshot moved = snapshot.withCamera(CameraStatus(other));
    EXPECT_EQ(moved.camera().code(), QStringLiteral("camera.not_detected"));
    EXPECT_FALSE(moved.camera().connected());
    // Compares addresses, not contents: equal pointers prove that both snapshots share one list
    // buffer, where a deep copy would have equal printers at another address.
    EXPECT_EQ(moved.printers().constData(), snapshot.printers().constData());
    EXPECT_EQ(moved.selectedPrinter(), QStringLiteral("P"));
    EXPECT_TRUE(moved.printerSupportsCut());
    EXPECT_TRUE(moved.cameraMirrored());
    EXPECT_TRUE(moved.studioFlash());
    // The source snapshot must still have its own camera.
    EXPECT_EQ(snapshot.camera().code(), QStringLiteral("camera.session_opened"));
}

// One row of the counter table. The name becomes the end of the test's name, so it must be unique
// and made of letters, digits or underscores.
struct LifetimeCase {
    const char* name;
    std::optional<std::uint64_t> native;
    std::optional<qint64> expected;
};

class LifetimeMapping : public ::testing::TestWithParam<LifetimeCase> {};

TEST_P(LifetimeMapping, ClampsTheUnsignedCounter) {
    native::PrinterStatus source;
    // Everything else keeps its default, so the outcome depends on the counter alone.
    source.lifetimePrints = GetParam().native;
    EXPECT_EQ(detail::mapPrinterStatus(source).lifetimePrints(), GetParam().expected);
}

// This is 2^63 - 1, or 9223372036854775807, the point where clamping starts.
constexpr qint64 kLargest = std::numeric_limits<qint64>::max();

// The rows lie on both sides of the limit: the largest signed value passes unchanged, while one
// above it and the largest unsigned value both come out as the limit. Absent and zero are separate
// rows because they must not be confused.
INSTANTIATE_TEST_SUITE_P(
    Counters, LifetimeMapping,
    ::testing::Values(LifetimeCase{"Absent", std::nullopt, std::nullopt},
                      LifetimeCase{"Zero", 0u, 0}, LifetimeCase{"Ordinary", 12345u, 12345},
                      LifetimeCase{"LargestSigned", std::uint64_t(kLargest), kLargest},
                      LifetimeCase{"OneAbove", std::uint64_t(kLargest) + 1, kLargest},
                      LifetimeCase{"LargestUnsigned", std::numeric_limits<std::uint64_t>::max(),
                                   kLargest}),
    [](const auto& info) { return std::string(info.param.name); });

// Both optional counters are left unset at first, to show that absence survives the conversion.
TEST(RecordMapping, PrinterStatusCopiesEveryFieldAndKeepsAbsentMediaAbsent) {
    native::PrinterStatus source;
    source.printerName = QStringLiteral("DNP");
    source.online = true;
    // Ready stays false between flags that are true, so a converter that took a neighbouring flag
    // for it would fail.
    source.paperOut = true;
    source.hasError = true;
    source.mediaType = QStringLiteral("PC");
    source.serialNumber = QStringLiteral("SN1");
    source.code = QStringLiteral("printer.paper_out");
    source.message = QStringLiteral("Out of paper.");
    const PrinterStatus status = detail::mapPrinterStatus(source);
    EXPECT_EQ(status.printerName(), QStringLiteral("DNP"));
    EXPECT_TRUE(status.online());
    EXPECT_FALSE(status.ready());
    EXPECT_TRUE(status.paperOut());
    EXPECT_TRUE(status.hasError());
    EXPECT_FALSE(status.mediaRemaining().has_value());
    EXPECT_FALSE(status.lifetimePrints().has_value());
    EXPECT_EQ(status.mediaType(), QStringLiteral("PC"));
    EXPECT_EQ(status.serialNumber(), QStringLiteral("SN1"));
    EXPECT_EQ(status.code(), QStringLiteral("printer.paper_out"));
    EXPECT_EQ(status.message(), QStringLiteral("Out of paper."));

    // A present zero must come back as zero and not as absent.
    source.mediaRemaining = 0u;
    EXPECT_EQ(detail::mapPrinterStatus(source).mediaRemaining(), std::optional<qint64>(0));
    // The largest 32-bit count; passed through a signed 32-bit number it would come out as -1.
    source.mediaRemaining = 4294967295u;
    EXPECT_EQ(detail::mapPrinterStatus(source).mediaRemaining(), std::optional<qint64>(4294967295));
}

TEST(RecordMapping, PrintJobStatusDropsThePrinterName) {
    // The values are positional: ok, printer name, code, detail, message. Were the printer name
    // not skipped, the texts after it would land one place off.
    native::PrintJobStatus source{true, QStringLiteral("DNP"), QStringLiteral("printer.submitted"),
                                  QStringLiteral("2 copies"), QStringLiteral("Submitted.")};
    const PrintJobStatus job = detail::mapPrintJobStatus(source);
    EXPECT_TRUE(job.ok());
    EXPECT_EQ(job.code(), QStringLiteral("printer.submitted"));
    EXPECT_EQ(job.detail(), QStringLiteral("2 copies"));
    EXPECT_EQ(job.message(), QStringLiteral("Submitted."));
}

// The same source is converted twice, first without a photo and then with one, so the photo is the
// only difference.
TEST(RecordMapping, ActionResultCarriesThePhotoOnlyWhenThereIsOne) {
    native::HardwareActionResult source;
    source.ok = true;
    source.code = QStringLiteral("camera.photo_saved");
    source.message = QStringLiteral("Saved.");
    source.camera = nativeCamera();
    const HardwareActionResult without = detail::mapActionResult(source);
    EXPECT_TRUE(without.ok());
    EXPECT_EQ(without.code(), QStringLiteral("camera.photo_saved"));
    EXPECT_FALSE(without.photo().has_value());
    EXPECT_EQ(without.camera().name(), QStringLiteral("Nikon Z fc"));

    // The length is given because the data holds a zero byte; without it the array would end after
    // the first two bytes.
    const QByteArray jpeg("\xff\xd8\x00\x01\xff\xd9", 6);
    source.photo =
        native::CapturedPhoto{QStringLiteral("/s/final.jpg"), jpeg, QStringLiteral("image/jpeg")};
    const HardwareActionResult with = detail::mapActionResult(source);
    // Stops the test here if there is no photo, since the next lines look inside it.
    ASSERT_TRUE(with.photo().has_value());
    EXPECT_EQ(with.photo()->path(), QStringLiteral("/s/final.jpg"));
    EXPECT_EQ(with.photo()->bytes(), jpeg);
    EXPECT_EQ(with.photo()->mimeType(), QStringLiteral("image/jpeg"));
}

TEST(RecordMapping, PreviewFrameKeepsTheImageBytesOnly) {
    // The literal is split because a hex escape takes in every hex digit that follows, and the f
    // of "frame" is one. The length is 2 + 5 = 7 bytes.
    const QByteArray jpeg("\xff\xd8"
                          "frame",
                          7);
    native::CameraPreviewFrame frame{jpeg, QStringLiteral("image/jpeg"), 640, 480};
    EXPECT_EQ(detail::mapPreviewFrame(frame).jpegBytes(), jpeg);
}

// No native record takes part here: the result is built straight from an application camera
// status, whose code, detail and message become those of the result.
TEST(HardwareActionResult, FromCameraIsASuccessWithTheStatusAndNoPhoto) {
    CameraStatus::Fields fields;
    fields.connected = true;
    fields.name = QStringLiteral("A7 IV");
    fields.code = QStringLiteral("camera.session_opened");
    fields.detail = QStringLiteral("d");
    fields.message = QStringLiteral("m");
    const HardwareActionResult result = HardwareActionResult::fromCamera(CameraStatus(fields));
    EXPECT_TRUE(result.ok());
    EXPECT_EQ(result.code(), QStringLiteral("camera.session_opened"));
    EXPECT_EQ(result.detail(), QStringLiteral("d"));
    EXPECT_EQ(result.message(), QStringLiteral("m"));
    EXPECT_EQ(result.camera().name(), QStringLiteral("A7 IV"));
    EXPECT_FALSE(result.photo().has_value());
}

} // namespace
} // namespace mivo::devices
