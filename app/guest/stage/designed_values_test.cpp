/*
 * Checks how raw design values become colours, weights, fits and pictures, and how the countdown
 * sizes its hint line. Four tests walk a table of inputs and expected results, and stream a value
 * of the row into the failure message so that the failing case can be told. The picture test
 * changes the disk between its calls instead, because its answer depends on what exists at that
 * moment.
 */
#include "app/guest/stage/designed_countdown_display.h"
#include "app/guest/stage/designed_values.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace mivo::guest {
namespace {

// None of the valid rows gives this colour, so a fallback can't pass for a parsed one.
const QColor kFallback = QColor::fromRgb(1, 2, 3);

TEST(ScreenHexColor, SixDigitsGiveTheColourAnyOtherFormTheFallback) {
    struct Case {
        const char* text;
        QColor expected;
    };
    const Case cases[] = {
        {"#FF8800", QColor::fromRgb(0xFF, 0x88, 0x00)},
        {"ff8800", QColor::fromRgb(0xFF, 0x88, 0x00)},
        {"  #1a2B3c  ", QColor::fromRgb(0x1A, 0x2B, 0x3C)},
        {"##00ff00", QColor::fromRgb(0, 0xFF, 0)},
        {"#FFF", kFallback},
        {"#80FF8800", kFallback},
        {"red", kFallback},
        {"#GG0000", kFallback},
        {"", kFallback},
    };
    for (const Case& c : cases) {
        const QColor colour = screenHexColor(QString::fromUtf8(c.text), kFallback);
        EXPECT_EQ(colour, c.expected) << c.text;
        EXPECT_EQ(colour.alpha(), 255) << c.text;
    }
}

// The remainder is dropped before the clamp: 450 gives 4 and so 400, while 1200 gives 12, held at
// 9, and -300 gives -3, raised to 1.
TEST(FontWeight, HundredsClampedToTheNineWeights) {
    const std::pair<std::int64_t, int> cases[] = {
        {0, 100}, {199, 100}, {450, 400}, {950, 900}, {1200, 900}, {-300, 100}, {700, 700},
    };
    for (const auto& [weight, expected] : cases) {
        EXPECT_EQ(fontWeight(weight), expected) << weight;
    }
}

TEST(BoxFitFromScreenMode, ModeTextsAndTheCallersFallback) {
    const std::pair<std::optional<QString>, BoxFit> cases[] = {
        {QStringLiteral("fill"), BoxFit::fill},
        {QStringLiteral("cover"), BoxFit::cover},
        {QStringLiteral("cropped_match"), BoxFit::cover},
        {QStringLiteral("letterbox"), BoxFit::contain},
        {QStringLiteral("contain"), BoxFit::contain},
        {QStringLiteral("stretch"), BoxFit::fill},
        {QStringLiteral("Cover"), BoxFit::fill},
        {std::nullopt, BoxFit::fill},
    };
    for (const auto& [mode, expected] : cases) {
        EXPECT_EQ(boxFitFromScreenMode(mode, BoxFit::fill), expected)
            << mode.value_or(QStringLiteral("<none>")).toStdString();
    }
    // A second fallback shows that the caller's own choice comes back, not a fixed fill.
    EXPECT_EQ(boxFitFromScreenMode(QStringLiteral("zoom"), BoxFit::contain), BoxFit::contain);
}

// The rows fit 0.16 of the font size with a floor of 18: 200 gives 32, and 80 would give 12.8, so
// 18 is used.
TEST(CountdownHint, SizeFollowsTheValueWithAMinimumAndNoHintNoLine) {
    const std::tuple<const char*, double, std::optional<double>> cases[] = {
        {"Smile", 200, 32.0},
        {"Smile", 80, 18.0},
        {"Smile", 150, 24.0},
        {"", 200, std::nullopt},
    };
    for (const auto& [hint, fontSize, expected] : cases) {
        const std::optional<double> size =
            DesignedCountdownDisplay::hintSize(QString::fromUtf8(hint), fontSize);
        ASSERT_EQ(size.has_value(), expected.has_value()) << fontSize;
        if (expected) {
            EXPECT_DOUBLE_EQ(*size, *expected) << fontSize;
        }
    }
}

TEST(GuestAssetImage, OnlyAFileThatExistsNow) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("logo.png"));
    EXPECT_FALSE(guestAssetImage(std::nullopt));
    // A path that is present but empty, a different case from no path.
    EXPECT_FALSE(guestAssetImage(QString()));
    EXPECT_FALSE(guestAssetImage(path));
    EXPECT_FALSE(guestAssetImage(folder.path())) << "a folder is no picture";
    // The same path is asked again once the file exists, so a remembered "missing" would fail
    // here. One byte that is no picture is enough.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
    file.close();
    const std::optional<editor::PictureSource> source = guestAssetImage(path);
    ASSERT_TRUE(source);
    EXPECT_TRUE(source->isFile());
    EXPECT_EQ(source->path(), path);
}

} // namespace
} // namespace mivo::guest
