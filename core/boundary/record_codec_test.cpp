/*
 * Checks the byte form of the records in two ways. The RecordBytes tests compare encodeRecord with
 * bytes assembled by hand in ExpectedBytes, which pins the field order and the number layout. The
 * round-trip tests compare the codec with itself and add damaged buffers; a swap made in both
 * write and read would show only in the first group. sampleCamera and appendSampleCamera spell the
 * same record as a value and as bytes, so they have to change together.
 */
#include "core/boundary/record_codec.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace nativecore::boundary {
namespace {

using namespace nativecore::hardware;
using Bytes = std::vector<std::uint8_t>;

// Hand-built expectations, so that the tests do not lean on the writer they check.
class ExpectedBytes {
  public:
    ExpectedBytes& flag(bool value) {
        bytes_.push_back(value ? 1 : 0);
        return *this;
    }
    // Lowest byte first: 350 is 0x15E and becomes 5E 01 00 00. The cast keeps the low eight bits
    // of the shifted value.
    ExpectedBytes& u32(std::uint32_t value) {
        for (int i = 0; i < 4; ++i) {
            bytes_.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
        }
        return *this;
    }
    // The same order over eight bytes: 0x1'0000'0002 becomes 02 00 00 00 01 00 00 00.
    ExpectedBytes& u64(std::uint64_t value) {
        for (int i = 0; i < 8; ++i) {
            bytes_.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
        }
        return *this;
    }
    // A byte count and then the characters, with no terminator: "DNP" is 03 00 00 00 44 4E 50, and
    // an empty text is four 0 bytes.
    ExpectedBytes& text(const std::string& value) {
        u32(static_cast<std::uint32_t>(value.size()));
        bytes_.insert(bytes_.end(), value.begin(), value.end());
        return *this;
    }
    // Laid out like a text, so a zero byte inside the data does not end it.
    ExpectedBytes& blob(const Bytes& value) {
        u32(static_cast<std::uint32_t>(value.size()));
        bytes_.insert(bytes_.end(), value.begin(), value.end());
        return *this;
    }
    // Moves the bytes out, so it comes last in a chain. Returning by value lets the result outlive
    // a temporary builder.
    Bytes take() { return std::move(bytes_); }

  private:
    Bytes bytes_;
};

CameraStatus sampleCamera() {
    return {true,
            true,
            false,
            "Canon EOS 2000D",
            "camera.session_opened",
            "",
            "gPhoto camera session opened."};
}

// Returns the builder it was given, so the fields behind the camera can be chained on.
ExpectedBytes& appendSampleCamera(ExpectedBytes& out) {
    return out.flag(true)
        .flag(true)
        .flag(false)
        .text("Canon EOS 2000D")
        .text("camera.session_opened")
        .text("")
        .text("gPhoto camera session opened.");
}

TEST(RecordBytes, ActionResultWithoutPhotoEndsInPresenceZero) {
    // The empty braces at the end leave the photo absent.
    const HardwareActionResult result{false, "camera.busy", "busy", "msg", sampleCamera(), {}};
    ExpectedBytes expected;
    expected.flag(false).text("camera.busy").text("busy").text("msg");
    appendSampleCamera(expected).flag(false);
    const Bytes bytes = expected.take();
    EXPECT_EQ(encodeRecord(result), bytes);
    // Decoding starts from the hand-built bytes, so read is checked without relying on write.
    EXPECT_EQ(decodeRecord<HardwareActionResult>(bytes), result);
}

TEST(RecordBytes, ActionResultWithPhotoCarriesItsThreeFields) {
    const HardwareActionResult result{
        true,
        "camera.photo_saved",
        "",
        "Photo downloaded and normalized.",
        sampleCamera(),
        CapturedPhoto{"/photos/final.jpg", {0xFF, 0xD8, 0xFF, 0xD9}, "image/jpeg"}};
    ExpectedBytes expected;
    expected.flag(true)
        .text("camera.photo_saved")
        .text("")
        .text("Photo downloaded and normalized.");
    // The flag behind the camera is the photo's presence byte; the photo's fields follow with no
    // length of their own.
    appendSampleCamera(expected)
        .flag(true)
        .text("/photos/final.jpg")
        .blob({0xFF, 0xD8, 0xFF, 0xD9})
        .text("image/jpeg");
    const Bytes bytes = expected.take();
    EXPECT_EQ(encodeRecord(result), bytes);
    EXPECT_EQ(decodeRecord<HardwareActionResult>(bytes), result);
}

TEST(RecordBytes, PrinterStatusWithoutMediaOrCounterSendsTwoAbsentBytes) {
    // The fields not set below are expected as false, empty or absent, so the test also relies on
    // the record's default values.
    PrinterStatus status;
    status.printer_name = "DNP";
    status.online = true;
    status.media_type = "";
    status.serial_number = "";
    status.code = "printer.offline";
    status.message = "The printer is offline.";
    const Bytes bytes = ExpectedBytes()
                            .text("DNP")
                            .flag(true)
                            .flag(false)
                            .flag(false)
                            .flag(false)
                            .flag(false) // media_remaining absent
                            .text("")
                            .flag(false) // lifetime_prints absent
                            .text("")
                            .text("printer.offline")
                            .text("")
                            .text("The printer is offline.")
                            .take();
    EXPECT_EQ(encodeRecord(status), bytes);
    EXPECT_EQ(decodeRecord<PrinterStatus>(bytes), status);
}

TEST(RecordBytes, PrinterStatusWithMediaAndCounter) {
    PrinterStatus status;
    status.printer_name = "DNP";
    status.ready = true;
    status.media_remaining = 350;
    status.media_type = "PC";
    // The value needs more than 32 bits; cut to its lower half it would be 2 and the comparison
    // would fail.
    status.lifetime_prints = 0x1'0000'0002ull;
    status.serial_number = "DS6X123";
    status.code = "printer.ready";
    const Bytes bytes = ExpectedBytes()
                            .text("DNP")
                            .flag(false)
                            .flag(true)
                            .flag(false)
                            .flag(false)
                            .flag(true)
                            .u32(350)
                            .text("PC")
                            .flag(true)
                            .u64(0x1'0000'0002ull)
                            .text("DS6X123")
                            .text("printer.ready")
                            .text("")
                            .text("")
                            .take();
    EXPECT_EQ(encodeRecord(status), bytes);
    EXPECT_EQ(decodeRecord<PrinterStatus>(bytes), status);
}

TEST(RecordBytes, EmptyPrinterListIsACountOfZero) {
    // The printer list is left untouched. The unset flags and texts still take their place in the
    // bytes, as 0 bytes and zero counts.
    HardwareSnapshot snapshot;
    snapshot.camera = sampleCamera();
    snapshot.gphoto_runtime_folder = "/opt/gphoto";
    snapshot.studio_flash = true;
    ExpectedBytes expected;
    appendSampleCamera(expected)
        .u32(0) // no printers
        .text("")
        .flag(false)
        .text("/opt/gphoto")
        .text("")
        .flag(false)
        .flag(true);
    const Bytes bytes = expected.take();
    EXPECT_EQ(encodeRecord(snapshot), bytes);
    EXPECT_EQ(decodeRecord<HardwareSnapshot>(bytes), snapshot);
}

TEST(RecordBytes, PreviewFrameAndPrinterDeviceFieldOrder) {
    // Width and height differ, so exchanging them would change the bytes. These three records are
    // checked in the encoding direction here.
    const CameraPreviewFrame frame{{1, 2, 3}, "image/jpeg", 640, 0};
    EXPECT_EQ(encodeRecord(frame),
              ExpectedBytes().blob({1, 2, 3}).text("image/jpeg").u32(640).u32(0).take());
    const PrinterDevice printer{"DNP DS620", "DS620 driver", "USB001", true};
    EXPECT_EQ(
        encodeRecord(printer),
        ExpectedBytes().text("DNP DS620").text("DS620 driver").text("USB001").flag(true).take());
    const PrintJobStatus job{true, "DNP", "printer.submitted", "", "Print submitted to Windows."};
    EXPECT_EQ(encodeRecord(job), ExpectedBytes()
                                     .flag(true)
                                     .text("DNP")
                                     .text("printer.submitted")
                                     .text("")
                                     .text("Print submitted to Windows.")
                                     .take());
}

// Every record, filled so that each field differs from its default, round-trips byte for byte,
// and every proper prefix of its bytes and every extension of them is rejected.
template <class Record>
void checkRoundTripAndRejects(const Record& record) {
    const Bytes bytes = encodeRecord(record);
    const Record decoded = decodeRecord<Record>(bytes);
    EXPECT_EQ(decoded, record);
    // Encoding the decoded record again compares bytes as well, independently of how the record
    // defines equality.
    EXPECT_EQ(encodeRecord(decoded), bytes);
    // Starts with the empty buffer and stops one byte short of the whole. A device with texts of
    // 1, 1 and 6 bytes takes 5 + 5 + 10 + 1 = 21 bytes, which gives prefixes of 0 to 20.
    for (std::size_t length = 0; length < bytes.size(); ++length) {
        const Bytes prefix(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length));
        EXPECT_THROW(decodeRecord<Record>(prefix), DecodeError) << "prefix of " << length;
    }
    Bytes longer = bytes;
    // The record itself still decodes here; the surplus byte has to be caught by the final check
    // for the end of the buffer.
    longer.push_back(0);
    EXPECT_THROW(decodeRecord<Record>(longer), DecodeError);
}

// The zero in the middle of the image would expose code that treats the bytes as a terminated
// string.
CapturedPhoto samplePhoto() {
    return {"/p/final.jpg", {0xFF, 0xD8, 0x00, 0xFF, 0xD9}, "image/jpeg"};
}

TEST(RecordRoundTrip, EveryRecord) {
    checkRoundTripAndRejects(sampleCamera());
    checkRoundTripAndRejects(samplePhoto());
    checkRoundTripAndRejects(HardwareActionResult{true, "camera.sony_captured", "d", "m",
                                                  sampleCamera(), samplePhoto()});
    // Without a photo the last byte is the presence byte, so the longest prefix tests that its
    // absence is noticed.
    checkRoundTripAndRejects(
        HardwareActionResult{false, "camera.busy", "", "m", sampleCamera(), {}});
    checkRoundTripAndRejects(CameraPreviewFrame{{9, 8, 7}, "image/jpeg", 1024, 680});
    checkRoundTripAndRejects(PrinterDevice{"P", "D", "USB002", true});
    checkRoundTripAndRejects(PrinterStatus{"DNP", true, true, true, true, 12, "PC", 98765, "SN",
                                           "printer.ready", "x", "The printer is ready."});
    // The counterpart of the status above with both optional numbers absent, which covers the
    // short form of the record.
    checkRoundTripAndRejects(PrinterStatus{"DNP", false, false, false, true, std::nullopt, "",
                                           std::nullopt, "", "printer.no_response", "", "m"});
    checkRoundTripAndRejects(PrintJobStatus{false, "DNP", "printer.command_failed", "d", "m"});
    // Two printers with different flags show that the second device starts where the first ends
    // and that the order is kept.
    checkRoundTripAndRejects(HardwareSnapshot{
        sampleCamera(),
        {PrinterDevice{"A", "a", "USB001", false}, PrinterDevice{"B", "DS620", "USB002", true}},
        "B",
        true,
        "/runtime",
        "/p/last.jpg",
        true,
        true});
}

TEST(RecordDecode, RejectsAnInvalidTruthValueInARecord) {
    Bytes bytes = encodeRecord(PrinterDevice{"P", "D", "USB", true});
    // The last byte is the device's selected flag. A truth value is 0 or 1, so 2 must be refused
    // and not read as true.
    bytes.back() = 2;
    EXPECT_THROW(decodeRecord<PrinterDevice>(bytes), DecodeError);
}

} // namespace
} // namespace nativecore::boundary
