/*
 * Feeds hand-built byte buffers to the boundary reader, the record readers and replyResult, and
 * checks both the decoded values and the refusal of malformed input. The helpers at the top encode
 * a whole camera, photo or printer status, which tests use alone or nest inside larger records.
 * Since the readers take fields in a fixed order, the order of the calls on Bytes is the format
 * under test.
 */
#include "app/devices/boundary_bytes_for_test.h"
#include "app/devices/boundary_reader.h"
#include "app/devices/native_records.h"

#include <gtest/gtest.h>
#include <limits>

namespace mivo::devices {
namespace {

using testing::Bytes;

// Three truth values, then four texts. Only the code varies, so that a camera can be nested with a
// state that matches the record around it.
Bytes cameraBytes(std::string_view code = "camera.session_opened") {
    Bytes b;
    b.boolean(true)
        .boolean(true)
        .boolean(false)
        .text("Canon EOS R50")
        .text(code)
        .text("")
        .text("Camera session opened.");
    return b;
}

Bytes photoBytes() {
    Bytes b;
    // The four bytes are the start and end markers of a JPEG. None of them is zero, so the
    // conversion from a C string keeps them all.
    b.text("/photos/final_1.jpg").text("\xff\xd8\xff\xd9").text("image/jpeg");
    return b;
}

// An absent value is a single 0 byte with nothing after it, so lifetime is ignored unless
// withLifetime is set.
Bytes printerStatusBytes(bool withMedia, bool withLifetime, std::uint64_t lifetime = 0) {
    Bytes b;
    b.text("DNP DS620").boolean(true).boolean(true).boolean(false).boolean(false);
    if (withMedia) {
        b.u8(1).u32(318);
    } else {
        b.u8(0);
    }
    b.text("6x4");
    if (withLifetime) {
        b.u8(1).u64(lifetime);
    } else {
        b.u8(0);
    }
    b.text("DS6X123").text("printer.ready").text("").text("The printer is ready.");
    return b;
}

// Reads back in exactly the order written. 0x01020304 is stored as 04 03 02 01, and the length
// before "žluť" counts its six UTF-8 bytes, not its four characters.
TEST(BoundaryReader, ReadsTheValueKindsLittleEndian) {
    Bytes b;
    b.boolean(true)
        .u32(0x01020304)
        .u64(0x1122334455667788ull)
        .text("žluť")
        .u32(2)
        .text("a")
        .text("");
    b.u32(2).u32(0x3f800000).u32(0xc0000000); // 1.0f, -2.0f
    // The reader only views the bytes of b, so nothing may be appended to b while it is in use.
    BoundaryReader reader(b);
    EXPECT_TRUE(reader.readBool());
    EXPECT_EQ(reader.readU32(), 0x01020304u);
    EXPECT_EQ(reader.readU64(), 0x1122334455667788ull);
    EXPECT_EQ(reader.readText(), QStringLiteral("žluť"));
    // An empty text equals a null QString under Qt's comparison, so QString() matches the "" that
    // was sent.
    EXPECT_EQ(reader.readTextList(), (QStringList{QStringLiteral("a"), QString()}));
    EXPECT_EQ(reader.readF32List(), (QList<float>{1.0f, -2.0f}));
    EXPECT_NO_THROW(reader.expectEnd());
}

TEST(BoundaryReader, RefusesBadBytesInsteadOfReadingPastThem) {
    Bytes truthTwo;
    truthTwo.u8(2);
    EXPECT_THROW(BoundaryReader(truthTwo).readBool(), BoundaryFormatError);
    Bytes presenceTwo;
    // A complete number follows, so only the presence byte 2 can be the reason for the refusal.
    presenceTwo.u8(2).u32(1);
    EXPECT_THROW(
        BoundaryReader(presenceTwo).readOptional([](BoundaryReader& r) { return r.readU32(); }),
        BoundaryFormatError);
    Bytes hugeText;
    hugeText.u32(0xffffffffu).u8('a');
    EXPECT_THROW(BoundaryReader(hugeText).readText(), BoundaryFormatError);
    Bytes hugeBuffer;
    // 0x7fffffff is positive even as a signed 32-bit number, so it has to be refused for exceeding
    // the zero bytes left, not for its sign.
    hugeBuffer.u32(0x7fffffffu);
    EXPECT_THROW(BoundaryReader(hugeBuffer).readBytes(), BoundaryFormatError);
    // A count far beyond the buffer must not make the reader reserve memory for it.
    Bytes hugeList;
    hugeList.u32(0xfffffff0u);
    EXPECT_THROW(BoundaryReader(hugeList).readTextList(), BoundaryFormatError);
}

// Every record, cut short anywhere, is refused; with one byte too many it is refused too.
TEST(NativeRecords, ACutOrOverlongRecordIsAFormatError) {
    Bytes action;
    action.boolean(true)
        .text("camera.photo_saved")
        .text("")
        .text("Photo saved.")
        .append(cameraBytes().data());
    // Presence byte 1, then the photo: the optional last field is filled in so that the cuts below
    // also fall inside it.
    action.u8(1).append(photoBytes().data());
    Bytes snapshot;
    snapshot.append(cameraBytes().data())
        .u32(1)
        .text("DNP")
        .text("DS620")
        .text("USB001")
        .boolean(true);
    snapshot.text("DNP").boolean(true).text("/gphoto").text("").boolean(false).boolean(true);

    struct Case {
        const char* name;
        // Owns its bytes, because the Bytes object returned by printerStatusBytes is gone once the
        // list of cases is built.
        QByteArray bytes;
        std::function<void(QByteArrayView)> decode;
    };
    // The lambdas drop the decoded records, whose types differ, so that the three readers fit one
    // function signature.
    const std::vector<Case> cases = {
        {"action", action.data(),
         [](QByteArrayView b) { native::decodeWhole(b, native::readHardwareActionResult); }},
        {"snapshot", snapshot.data(),
         [](QByteArrayView b) { native::decodeWhole(b, native::readHardwareSnapshot); }},
        {"printer status", printerStatusBytes(true, true, 5).data(),
         [](QByteArrayView b) { native::decodeWhole(b, native::readPrinterStatus); }},
    };
    for (const auto& c : cases) {
        // The whole record must decode first; otherwise a wrongly built buffer would throw at
        // every cut and the loop would prove nothing.
        EXPECT_NO_THROW(c.decode(c.bytes)) << c.name;
        for (qsizetype cut = 0; cut < c.bytes.size(); ++cut) {
            EXPECT_THROW(c.decode(QByteArrayView(c.bytes).first(cut)), BoundaryFormatError)
                << c.name << " cut at " << cut;
        }
        // The extra zero would be a valid truth value or presence byte, so it has to be refused
        // for its position alone.
        EXPECT_THROW(c.decode(c.bytes + QByteArray(1, '\0')), BoundaryFormatError) << c.name;
    }
}

TEST(NativeRecords, AnActionResultWithoutAPhotoEndsAtItsPresenceByte) {
    Bytes b;
    b.boolean(false)
        .text("camera.busy")
        .text("")
        .text("Camera busy.")
        .append(cameraBytes("camera.busy").data())
        .u8(0);
    const auto result = native::decodeWhole(b, native::readHardwareActionResult);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.code, QStringLiteral("camera.busy"));
    EXPECT_TRUE(result.camera.detected);
    EXPECT_EQ(result.camera.name, QStringLiteral("Canon EOS R50"));
    EXPECT_FALSE(result.photo.has_value());
}

// Both optionals must come back empty rather than as 0, and the texts after them show that the
// reader moved on by just one byte for each.
TEST(NativeRecords, APrinterStatusWithoutMediaOrCounterHasNeither) {
    const auto status =
        native::decodeWhole(printerStatusBytes(false, false), native::readPrinterStatus);
    EXPECT_FALSE(status.mediaRemaining.has_value());
    EXPECT_FALSE(status.lifetimePrints.has_value());
    EXPECT_EQ(status.mediaType, QStringLiteral("6x4"));
    EXPECT_EQ(status.serialNumber, QStringLiteral("DS6X123"));
    EXPECT_EQ(status.message, QStringLiteral("The printer is ready."));
}

TEST(NativeRecords, AnEmptyPrinterListIsACountOfZero) {
    Bytes b;
    // The fields after the list follow its count directly. The two closing truth values differ, so
    // swapping them would be noticed.
    b.append(cameraBytes().data()).u32(0).text("").boolean(false).text("/gphoto").text("/last.jpg");
    b.boolean(true).boolean(false);
    const auto snapshot = native::decodeWhole(b, native::readHardwareSnapshot);
    EXPECT_TRUE(snapshot.printers.isEmpty());
    EXPECT_EQ(snapshot.lastPhotoPath, QStringLiteral("/last.jpg"));
    EXPECT_TRUE(snapshot.cameraMirrored);
    EXPECT_FALSE(snapshot.studioFlash);
}

TEST(NativeRecords, APreviewFrameCarriesItsSize) {
    Bytes b;
    // The letter j is no hex digit, so the escape ends at \xd8 and the text has six bytes. Unequal
    // width and height reveal a swap.
    b.text("\xff\xd8jpeg").text("image/jpeg").u32(640).u32(424);
    const auto frame = native::decodeWhole(b, native::readCameraPreviewFrame);
    EXPECT_EQ(frame.jpegBytes, QByteArray("\xff\xd8jpeg"));
    EXPECT_EQ(frame.width, 640u);
    EXPECT_EQ(frame.height, 424u);
}

TEST(NativeReply, OutcomeByteSelectsResultErrorOrFailure) {
    Bytes ok;
    ok.u8(0).text("core.ready");
    // replyResult returns a view into ok, which therefore has to stay alive while the reader is
    // used.
    BoundaryReader reader(replyResult(ok));
    EXPECT_EQ(reader.readText(), QStringLiteral("core.ready"));

    Bytes error;
    error.u8(1).text("no printer named Foo");
    // A try block instead of EXPECT_THROW, because the carried text is checked too. The two
    // exception types are siblings, so a reply reported as the wrong one is not caught here and
    // fails the test.
    try {
        replyResult(error);
        ADD_FAILURE() << "an error reply was taken as a result";
    } catch (const NativeCoreError& e) {
        EXPECT_EQ(e.text(), QStringLiteral("no printer named Foo"));
    }

    Bytes failure;
    failure.u8(2).text("hardware state poisoned");
    try {
        replyResult(failure);
        ADD_FAILURE() << "a failure reply was taken as a result";
    } catch (const NativeCoreFailure& e) {
        EXPECT_EQ(e.text(), QStringLiteral("hardware state poisoned"));
    }

    Bytes unknown;
    unknown.u8(3);
    Bytes errorWithTail;
    errorWithTail.u8(1).text("x").u8(0);
    Bytes errorWithoutText;
    errorWithoutText.u8(1);
    // In turn: no outcome byte, an unknown outcome, a byte left over after the error text, and an
    // error with no text length at all.
    for (const QByteArray& bad :
         {QByteArray(), unknown.data(), errorWithTail.data(), errorWithoutText.data()}) {
        EXPECT_THROW(replyResult(bad), BoundaryFormatError);
    }
    // A result of nothing is an ok byte alone.
    Bytes nothing;
    nothing.u8(0);
    EXPECT_TRUE(replyResult(nothing).isEmpty());
}

} // namespace
} // namespace mivo::devices
