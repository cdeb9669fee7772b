/*
 * Pins how PrintLayout, its elements and its photo styles are read from JSON and written back.
 * Missing parts get defaults and list entries of no use are skipped, while a wrong kind under a
 * text, number or truth key throws FormatError. Many checks compare dumped text, so key order,
 * number format and the choice of keys to leave out are part of what is fixed here. Queries such
 * as requiredPhotoNumbers work on the elements that were read and count a photo slot without a
 * number as photo 1.
 */
#include "app/design/print_layout.h"

#include <gtest/gtest.h>

namespace mivo::design {
namespace {

// The texts passed in here are valid JSON, so an expected FormatError comes from the layout read
// and not from parsing.
PrintLayout read(const char* text) {
    return PrintLayout::fromJson(json::parse(text));
}

// Sizes, positions and rotation are written as floating numbers, zIndex and photoNumber as
// integers. Empty photoStyles and aiPhotoNumbers are still written, but unset asset keys are not.
TEST(PrintLayout, DefaultPageWritesItsExactText) {
    EXPECT_EQ(PrintLayout::defaultPage().toJsonString(),
              R"({"width":1800.0,"height":1200.0,"elements":[{"id":"photo-1","type":"photo",)"
              R"("x":0.0,"y":0.0,"width":1800.0,"height":1200.0,"rotation":0.0,"zIndex":0,)"
              R"("photoNumber":1}],"photoStyles":{},"aiPhotoNumbers":[]})");
}

TEST(PrintLayout, EmptyObjectReadsAsTheDefaultPage) {
    EXPECT_EQ(read("{}").toJsonString(), PrintLayout::defaultPage().toJsonString());
}

// The default slot is not fitted to the page: it stays 1800 wide on a page that is only 1200 wide.
TEST(PrintLayout, MissingElementsGiveTheDefaultSlotWhateverThePageSize) {
    const PrintLayout page = read(R"({"width":1200,"height":1800})");
    EXPECT_EQ(page.width(), 1200);
    EXPECT_EQ(page.height(), 1800);
    ASSERT_EQ(page.elements().size(), 1u);
    EXPECT_EQ(page.elements()[0].toJson(), PrintLayout::defaultPhotoElement().toJson());
    EXPECT_EQ(page.elements()[0].width(), 1800);
    // Elements that are no list count as missing.
    EXPECT_EQ(read(R"({"elements":{"a":1}})").elements().size(), 1u);
}

// An empty list is kept as a page without slots; only a missing list, or a value that is no list,
// brings in the default slot.
TEST(PrintLayout, EmptyElementListNeedsNoPhotos) {
    const PrintLayout page = read(R"({"elements":[]})");
    EXPECT_TRUE(page.elements().empty());
    EXPECT_TRUE(page.requiredPhotoNumbers().empty());
    EXPECT_FALSE(page.hasQrElement());
}

TEST(PrintLayout, ElementEntriesThatAreNoObjectsAreSkipped) {
    const PrintLayout page = read(R"({"elements":[1,"x",null,{"type":"qr"},[]]})");
    ASSERT_EQ(page.elements().size(), 1u);
    EXPECT_TRUE(page.hasQrElement());
}

// In memory the numbers keep the order of first appearance, and only writing sorts them. From
// [3,1,3,0,-2,2.9,"4"] the second 3, the values below 1 and the text are dropped and 2.9 is cut to
// 2, giving 3, 1, 2.
TEST(PrintLayout, AiPhotoNumbersAreASetWrittenAscending) {
    const PrintLayout page = read(R"({"aiPhotoNumbers":[3,1,3,0,-2,2.9,"4"]})");
    EXPECT_EQ(page.aiPhotoNumbers(), (std::vector<std::int64_t>{3, 1, 2}));
    EXPECT_EQ(page.toJson()["aiPhotoNumbers"].dump(), "[1,2,3]");
    EXPECT_TRUE(read(R"({"aiPhotoNumbers":null})").aiPhotoNumbers().empty());
}

// "two" is dropped because its key is no number, and "3" because its value is no object. The key
// "-1" is kept, since styles need only a whole number, not a positive one. Writing keeps the order
// in which the styles were read.
TEST(PrintLayout, PhotoStylesKeepOnlyNumberedObjects) {
    const PrintLayout page = read(R"({"photoStyles":{"2":{"foregroundPath":"/f.png"},)"
                                  R"("two":{"foregroundPath":"/x.png"},"3":7,"-1":{}}})");
    ASSERT_EQ(page.photoStyles().size(), 2u);
    ASSERT_NE(page.photoStyles().find(2), nullptr);
    EXPECT_EQ(page.photoStyles().find(2)->foregroundPath(), QStringLiteral("/f.png"));
    EXPECT_EQ(page.photoStyles().find(3), nullptr);
    EXPECT_EQ(json::dump(page.toJson()["photoStyles"]),
              R"({"2":{"backgroundPath":"","foregroundPath":"/f.png"},)"
              R"("-1":{"backgroundPath":"","foregroundPath":""}})");
    EXPECT_TRUE(read(R"({"photoStyles":[1]})").photoStyles().empty());
}

// Both paths are written even when empty, and a null path reads as empty. An asset id that is
// empty counts as not set and is left out.
TEST(PrintLayout, PhotoStyleWritesAssetIdsOnlyWhenSet) {
    const PhotoStyle style = PhotoStyle::fromJson(json::parse(
        R"({"backgroundPath":null,"foregroundPath":"f","foregroundAssetId":"a1","backgroundAssetId":""})"));
    EXPECT_EQ(json::dump(style.toJson()),
              R"({"backgroundPath":"","foregroundPath":"f","foregroundAssetId":"a1"})");
}

TEST(PrintLayoutElement, BareObjectOfUnknownTypeIsAPhotoSlotWithDefaults) {
    const PrintLayoutElement element =
        PrintLayoutElement::fromJson(json::parse(R"({"type":"sticker"})"));
    EXPECT_EQ(element.id(), QStringLiteral("element"));
    EXPECT_EQ(element.type(), PrintLayoutElementType::photo);
    EXPECT_EQ(element.x(), 0);
    EXPECT_EQ(element.y(), 0);
    EXPECT_EQ(element.width(), 300);
    EXPECT_EQ(element.height(), 300);
    EXPECT_FALSE(element.photoNumber().has_value());
    // The slot's photoNumber stays unset, yet the page asks for photo 1.
    EXPECT_EQ(PrintLayout({.elements = {element}}).requiredPhotoNumbers(),
              (std::vector<std::int64_t>{1}));
}

// An empty assetPath is not written, zIndex 2.7 is cut to 2, and the integer rotation -15 comes
// out as -15.0.
TEST(PrintLayoutElement, OptionalKeysAreWrittenOnlyWhenSetAndNotEmpty) {
    const PrintLayoutElement bare = PrintLayoutElement::fromJson(
        json::parse(R"({"id":"i","type":"image","assetPath":"","zIndex":2.7,"rotation":-15})"));
    EXPECT_EQ(json::dump(bare.toJson()),
              R"({"id":"i","type":"image","x":0.0,"y":0.0,"width":300.0,"height":300.0,)"
              R"("rotation":-15.0,"zIndex":2})");
    const PrintLayoutElement full = bare.copyWith(
        {.photoNumber = 4, .assetPath = QStringLiteral("/a.png"), .assetId = QStringLiteral("as")});
    EXPECT_EQ(
        json::dump(full.toJson()),
        R"({"id":"i","type":"image","x":0.0,"y":0.0,"width":300.0,"height":300.0,)"
        R"("rotation":-15.0,"zIndex":2,"photoNumber":4,"assetPath":"/a.png","assetId":"as"})");
}

// Values left out of the call, here id and photoNumber, come from the element being copied.
TEST(PrintLayoutElement, CopyWithKeepsTheTypeAndWhatIsNotGiven) {
    const PrintLayoutElement qr = PrintLayoutElement(
        {.id = QStringLiteral("q"), .type = PrintLayoutElementType::qr, .photoNumber = 3});
    const PrintLayoutElement moved = qr.copyWith({.x = 10.5, .zIndex = 7});
    EXPECT_EQ(moved.type(), PrintLayoutElementType::qr);
    EXPECT_EQ(moved.x(), 10.5);
    EXPECT_EQ(moved.zIndex(), 7);
    EXPECT_EQ(moved.photoNumber(), 3);
    EXPECT_EQ(moved.id(), QStringLiteral("q"));
    EXPECT_EQ(qr.x(), 0); // the original is unchanged
}

// The element without a number adds 1, the 0 is dropped, the 5 belongs to an image and does not
// count, and the two slots for photo 2 count once. That leaves 1, 2.
TEST(PrintLayout, RequiredPhotoNumbersAreUniquePositiveAndAscending) {
    const PrintLayout page = read(R"({"elements":[{"photoNumber":2},{},{"photoNumber":0},)"
                                  R"({"type":"image","photoNumber":5},{"photoNumber":2}]})");
    EXPECT_EQ(page.requiredPhotoNumbers(), (std::vector<std::int64_t>{1, 2}));
}

// The QR element is passed over although it carries number 2, and so is the slot of width 0, which
// has no usable ratio. The first slot left gives 600 / 400 = 1.5; the narrower one after it is not
// consulted.
TEST(PrintLayout, PreviewAspectRatioPassesOverUnusableSlots) {
    const PrintLayout page = read(R"({"elements":[{"type":"qr","photoNumber":2,"width":9},)"
                                  R"({"photoNumber":2,"width":0,"height":400},)"
                                  R"({"photoNumber":2,"width":600,"height":400},)"
                                  R"({"photoNumber":2,"width":100,"height":400}]})");
    EXPECT_EQ(page.previewAspectRatioForPhoto(2), 1.5);
    EXPECT_FALSE(page.previewAspectRatioForPhoto(3).has_value());
    // Photo 1 is also the slot without a number.
    EXPECT_EQ(read(R"({"elements":[{"width":300,"height":600}]})").previewAspectRatioForPhoto(1),
              0.5);
}

// Any key read as text, number or truth value that holds another kind fails
// the whole read.
class PrintLayoutWrongKind : public testing::TestWithParam<const char*> {};

TEST_P(PrintLayoutWrongKind, FailsTheWholeRead) {
    EXPECT_THROW(read(GetParam()), FormatError);
}

// A bad value must fail the read wherever it sits, so the list includes an error in the second
// element after a good first one, and errors inside photo styles. A number or text as
// aiPhotoNumbers fails too, although null there reads as empty.
INSTANTIATE_TEST_SUITE_P(
    Keys, PrintLayoutWrongKind,
    testing::Values(R"({"width":"1800"})", R"({"height":true})", R"({"aiPhotoNumbers":3})",
                    R"({"aiPhotoNumbers":"1,2"})", R"({"elements":[{"id":5}]})",
                    R"({"elements":[{"type":1}]})", R"({"elements":[{"x":"0"}]})",
                    R"({"elements":[{"y":[]}]})", R"({"elements":[{"width":{}}]})",
                    R"({"elements":[{"height":false}]})", R"({"elements":[{"rotation":"90"}]})",
                    R"({"elements":[{"zIndex":"1"}]})", R"({"elements":[{"photoNumber":"2"}]})",
                    R"({"elements":[{"assetPath":1}]})", R"({"elements":[{"assetId":true}]})",
                    R"({"elements":[{},{"x":"late"}]})",
                    R"({"photoStyles":{"1":{"backgroundPath":1}}})",
                    R"({"photoStyles":{"1":{"foregroundPath":[]}}})",
                    R"({"photoStyles":{"1":{"backgroundAssetId":2}}})",
                    R"({"photoStyles":{"1":{"foregroundAssetId":false}}})"));

// The text is already in the written form, so it must come back unchanged. Values such as 0.1 and
// 1799.6 check that fractions are written without extra digits.
TEST(PrintLayout, ReadAndWrittenAgainGivesTheSameText) {
    const std::string text =
        R"({"width":1799.6,"height":1200.4,"elements":[{"id":"p","type":"photo","x":12.25,)"
        R"("y":0.1,"width":600.0,"height":400.0,"rotation":-7.5,"zIndex":0,"photoNumber":2},)"
        R"({"id":"q","type":"qr","x":1.0,"y":2.0,"width":300.0,"height":500.0,"rotation":0.0,)"
        R"("zIndex":1},{"id":"img","type":"image","x":0.0,"y":0.0,"width":1.0,"height":1.0,)"
        R"("rotation":90.0,"zIndex":2,"assetPath":"/a/b.png","assetId":"asset-1"}],)"
        R"("photoStyles":{"2":{"backgroundPath":"/bg.jpg","foregroundPath":"",)"
        R"("backgroundAssetId":"b"}},"aiPhotoNumbers":[2]})";
    EXPECT_EQ(read(text.c_str()).toJsonString(), text);
}

// A text with whole-number sizes therefore changes when it is first written, and stays the same
// after that.
TEST(PrintLayout, IntegersUnderFloatingKeysAreWrittenAsFloating) {
    EXPECT_EQ(json::dump(read(R"({"width":1800})").toJson()["width"]), "1800.0");
}

// An empty object gives the default page, but a list throws here. PrintLayoutSet::fromJsonString
// is more lenient at its top level and answers a list with the default set.
TEST(PrintLayout, NonObjectFailsTheRead) {
    EXPECT_THROW(PrintLayout::fromJson(json::parse("[]")), FormatError);
}

} // namespace
} // namespace mivo::design
