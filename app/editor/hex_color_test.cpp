/*
 * Runs a table of good and bad colour texts through hexColor and compares the results. The
 * fallback differs from the colours expected of the good texts, so a wrongly rejected text cannot
 * pass.
 */
#include "app/editor/hex_color.h"

#include <gtest/gtest.h>

namespace mivo::editor {
namespace {

TEST(HexColorTest, SixHexDigitsAfterEveryHashAndSpaceIsGoneElseTheFallback) {
    const QColor fallback = QColor::fromRgb(1, 2, 3);
    const struct {
        const char* text;
        QColor expected;
    } cases[] = {
        {"#2563EB", QColor::fromRgb(0x25, 0x63, 0xEB)},
        {"2563eb", QColor::fromRgb(0x25, 0x63, 0xEB)},
        {"  #ff0000 ", QColor::fromRgb(255, 0, 0)},
        {"##00FF00", QColor::fromRgb(0, 255, 0)},
        {"00#00#FF", QColor::fromRgb(0, 0, 255)},
        {"", fallback},
        {"#", fallback},
        {"#FFF", fallback},
        {"#FFFFFFFF", fallback},
        {"#GGGGGG", fallback},
        {"+12345", fallback},
        {"-12345", fallback},
        {"12 345", fallback},
        {"red", fallback},
    };
    // "+12345" and "12 345" have six characters, so length alone would let them in.
    for (const auto& c : cases) {
        const QColor color = hexColor(QString::fromUtf8(c.text), fallback);
        EXPECT_EQ(color, c.expected) << c.text << " gave " << color.name().toStdString();
        // Holds for rejected texts too, as the fallback is opaque.
        EXPECT_EQ(color.alpha(), 255) << c.text;
    }
}

} // namespace
} // namespace mivo::editor
