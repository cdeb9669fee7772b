/*
 * Pins the byte format from both ends: one test compares the writer's output with a hand-written
 * byte sequence, another reads written values back, and the others give the reader damaged or
 * overlong buffers and expect a DecodeError. The literal bytes matter because a round trip alone
 * would still pass if writer and reader changed their layout together. The damaged buffers share
 * one parameterised test, in which each case pairs its bytes with the read to try on them.
 */
#include "core/boundary/byte_reader.h"
#include "core/boundary/byte_writer.h"

#include <cmath>
#include <cstdint>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

namespace nativecore::boundary {
namespace {

using Bytes = std::vector<std::uint8_t>;
using ::testing::ElementsAre;

TEST(ByteWriter, LaysEveryKindOutLittleEndian) {
    ByteWriter writer;
    writer.writeBool(true);
    writer.writeBool(false);
    writer.writeU32(0x01020304u);
    writer.writeU64(0x0102030405060708ull);
    // Two characters but three bytes, so a length counted in characters would show up here as 2
    // instead of 3.
    writer.writeText("hé");
    const Bytes blob{0xFF, 0x00};
    writer.writeBytes(blob);
    // The bit patterns are 0x3F800000 and 0xC0000000, so the zero bytes come first in the expected
    // output.
    const std::vector<float> floats{1.0f, -2.0f};
    writer.writeF32List(floats);
    // The empty text still takes four bytes for its zero length, which makes this list 4 + 4 + 1 +
    // 4 = 13 bytes long.
    const std::vector<std::string> texts{"a", ""};
    writer.writeTextList(texts);
    writer.writeOptional(std::optional<std::uint32_t>{7},
                         [](ByteWriter& w, std::uint32_t v) { w.writeU32(v); });
    writer.writeOptional(std::optional<std::uint32_t>{},
                         [](ByteWriter& w, std::uint32_t v) { w.writeU32(v); });

    EXPECT_THAT(writer.bytes(), ElementsAre(1, 0,                        // truth values
                                            4, 3, 2, 1,                  // u32
                                            8, 7, 6, 5, 4, 3, 2, 1,      // u64
                                            3, 0, 0, 0, 'h', 0xC3, 0xA9, // text: UTF-8 byte length
                                            2, 0, 0, 0, 0xFF, 0x00,      // byte buffer
                                            2, 0, 0, 0, 0, 0, 0x80, 0x3F, 0, 0, 0, 0xC0, // floats
                                            2, 0, 0, 0, 1, 0, 0, 0, 'a', 0, 0, 0, 0,     // texts
                                            1, 7, 0, 0, 0,                               // present
                                            0));                                         // absent
}

// The buffer carries no type tags, so the reads have to repeat the exact order of the writes.
TEST(ByteReader, ReadsWhatTheWriterWrote) {
    ByteWriter writer;
    writer.writeU32(std::numeric_limits<std::uint32_t>::max());
    writer.writeU64(std::numeric_limits<std::uint64_t>::max() - 1);
    // The explicit length keeps the text going past its embedded NUL; built from the literal alone
    // it would end after "nul".
    writer.writeText(std::string("nul\0inside", 10));
    const std::vector<float> floats{0.5f, -0.0f, std::numeric_limits<float>::infinity()};
    writer.writeF32List(floats);
    const std::vector<std::string> texts{"x", "yz"};
    writer.writeTextList(texts);
    writer.writeBool(true);
    // The reader only views its buffer, so the bytes need an owner that outlives it.
    const Bytes bytes = writer.take();

    ByteReader reader(bytes);
    EXPECT_EQ(reader.readU32(), std::numeric_limits<std::uint32_t>::max());
    EXPECT_EQ(reader.readU64(), std::numeric_limits<std::uint64_t>::max() - 1);
    EXPECT_EQ(reader.readText(), std::string("nul\0inside", 10));
    const auto readFloats = reader.readF32List();
    ASSERT_EQ(readFloats.size(), 3u);
    EXPECT_EQ(readFloats[0], 0.5f);
    // -0.0f compares equal to 0.0f, so only the sign bit shows that the exact bit pattern
    // survived.
    EXPECT_TRUE(std::signbit(readFloats[1]));
    EXPECT_EQ(readFloats[2], std::numeric_limits<float>::infinity());
    EXPECT_EQ(reader.readTextList(), texts);
    EXPECT_TRUE(reader.readBool());
    EXPECT_NO_THROW(reader.finish());
}

struct BadInput {
    const char* name;
    Bytes bytes;
    // Reads one value of some kind from the reader.
    void (*read)(ByteReader&);
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// BadInput; it labels a failing case by its name.
void PrintTo(const BadInput& input, std::ostream* out) {
    *out << input.name;
}

// The reads return different types, so wrappers like this one drop the result to fit the single
// function pointer type in BadInput.
void readText(ByteReader& r) {
    r.readText();
}
void readBytes(ByteReader& r) {
    r.readBytes();
}
void readU32(ByteReader& r) {
    r.readU32();
}
void readU64(ByteReader& r) {
    r.readU64();
}
void readBool(ByteReader& r) {
    r.readBool();
}
void readFloats(ByteReader& r) {
    r.readF32List();
}
void readTexts(ByteReader& r) {
    r.readTextList();
}
void readOptionalU32(ByteReader& r) {
    r.readOptional([](ByteReader& inner) { return inner.readU32(); });
}

class ByteReaderRejects : public ::testing::TestWithParam<BadInput> {};

TEST_P(ByteReaderRejects, WithADecodeError) {
    const auto& input = GetParam();
    ByteReader reader(input.bytes);
    // The exact type matters: an allocation failure caused by a huge announced length would fail
    // the case.
    EXPECT_THROW(input.read(reader), DecodeError);
}

// huge_float_list announces 0x3FFFFFFF floats with 2 bytes left, room for 2 / 4 = 0.
// float_list_cut announces 2 with 5 bytes left, room for 5 / 4 = 1, so it fails before its first
// float is read. huge_text_list gets further: its four zero bytes read as one empty text, and the
// second length then throws.
INSTANTIATE_TEST_SUITE_P(
    CutShortOrMalformed, ByteReaderRejects,
    ::testing::Values(BadInput{"empty_u32", {}, readU32}, BadInput{"short_u32", {1, 2, 3}, readU32},
                      BadInput{"short_u64", {1, 2, 3, 4, 5, 6, 7}, readU64},
                      BadInput{"empty_bool", {}, readBool}, BadInput{"bool_two", {2}, readBool},
                      BadInput{"presence_two", {2, 0, 0, 0, 0}, readOptionalU32},
                      BadInput{"present_without_value", {1, 0}, readOptionalU32},
                      BadInput{"text_longer_than_buffer", {5, 0, 0, 0, 'a', 'b'}, readText},
                      BadInput{"text_length_cut", {5, 0}, readText},
                      // A length near 4 GiB must fail before anything is allocated for it.
                      BadInput{"huge_text", {0xFF, 0xFF, 0xFF, 0xFF, 'a'}, readText},
                      BadInput{"huge_bytes", {0xFF, 0xFF, 0xFF, 0xFF}, readBytes},
                      BadInput{"huge_float_list", {0xFF, 0xFF, 0xFF, 0x3F, 0, 0}, readFloats},
                      BadInput{"float_list_cut", {2, 0, 0, 0, 0, 0, 0x80, 0x3F, 0}, readFloats},
                      BadInput{"huge_text_list", {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}, readTexts},
                      BadInput{"text_list_cut", {2, 0, 0, 0, 1, 0, 0, 0, 'a'}, readTexts}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ByteReader, FinishRejectsLeftOverBytes) {
    // The number uses up four of the five bytes, leaving the 9 for finish to reject.
    const Bytes bytes{1, 0, 0, 0, 9};
    ByteReader reader(bytes);
    EXPECT_EQ(reader.readU32(), 1u);
    EXPECT_EQ(reader.remaining(), 1u);
    EXPECT_THROW(reader.finish(), DecodeError);
}

} // namespace
} // namespace nativecore::boundary
