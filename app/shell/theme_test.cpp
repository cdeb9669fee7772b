/*
 * Checks the theme first as numbers and then as pixels. One test reads the colour roles straight
 * from themeColors; the other applies the theme to the application, lays out one panel of buttons,
 * renders it to an image and measures the colours found there. Widget geometry is used to pick
 * regions of that image, so both must share the panel's coordinates.
 */
#include "app/shell/theme.h"
#include "testing/screenshots.h"

#include <QApplication>
#include <QFontInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace mivo::shell {
namespace {

using mivo::testing::boundingBoxOf;
using mivo::testing::colourAt;
using mivo::testing::sameColour;
using mivo::testing::shareOfColour;

TEST(ThemeTest, TheColourRolesComeFromTheBrandRed) {
    const ThemeColors& c = themeColors();
    EXPECT_EQ(c.primary.rgba(), kBrandRed);
    // Every role keeps the red's hue (error turns towards orange), text reads on its ground.
    for (const QColor& role :
         {c.primaryContainer, c.onPrimaryContainer, c.secondaryContainer, c.onSecondaryContainer,
          c.surfaceContainerHighest, c.outlineVariant}) {
        // hslHueF runs from 0 to 1 round the colour wheel, so 0.01 allows 3.6 degrees. The
        // difference is not wrapped: hues of 0.995 and 0.005 would fail although they lie just as
        // close, and a pure grey fails too, as its hue is -1.
        EXPECT_NEAR(role.hslHueF(), c.primary.hslHueF(), 0.01) << role.name().toStdString();
    }
    EXPECT_GT(c.surface.lightnessF(), 0.95) << "an off-white page";
    EXPECT_GT(c.surface.redF(), c.surface.blueF()) << "warm";
    EXPECT_GT(c.onPrimary.lightnessF(), 0.95);
    EXPECT_LT(c.onPrimaryContainer.lightnessF(), 0.25);
    EXPECT_LT(c.onSecondaryContainer.lightnessF(), 0.25);
    // rgb() ignores the alpha, so a difference in opacity alone would not pass.
    EXPECT_NE(c.error.rgb(), c.primary.rgb());
}

TEST(ThemeTest, ButtonsScreenshot) {
    applyTheme(*qApp);
    QWidget panel;
    panel.setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(&panel);
    auto* heading = new QLabel(QStringLiteral("Buttons"), &panel);
    setTextStyle(heading, TextStyle::headlineSmall);
    auto* title = new QLabel(QStringLiteral("Filled, outlined, text and tonal"), &panel);
    setTextStyle(title, TextStyle::titleLarge);
    layout->addWidget(heading);
    layout->addWidget(title);
    auto* row = new QHBoxLayout;
    const auto add = [&](const char* text, ButtonKind kind) {
        auto* button = new QPushButton(QString::fromLatin1(text), &panel);
        setButtonKind(button, kind);
        // No stretch and a centred alignment leave each button at its own height, so the height
        // checks below measure each kind by itself.
        row->addWidget(button, 0, Qt::AlignVCenter);
        return button;
    };
    QPushButton* filled = add("Start session", ButtonKind::filled);
    QPushButton* outlined = add("Settings", ButtonKind::outlined);
    QPushButton* text = add("Later", ButtonKind::text);
    QPushButton* tonal = add("7", ButtonKind::tonal);
    QPushButton* disabled = add("Print", ButtonKind::filled);
    disabled->setEnabled(false);
    row->addStretch();
    layout->addLayout(row);
    layout->addStretch();

    const QImage image = mivo::testing::grabScreenshot(
        panel, QSize(900, 240), QStringLiteral("shell"), QStringLiteral("theme_buttons"));
    const ThemeColors& c = themeColors();
    EXPECT_EQ(QFontInfo(filled->font()).family(), QString::fromLatin1(kThemeFontFamily));
    EXPECT_TRUE(filled->font().bold());
    EXPECT_EQ(filled->font().pixelSize(), kButtonLabelPixels);

    // The filled button: brand red, at least 56 high, pill-shaped (its corners show the page).
    const QRect around = filled->geometry().adjusted(-6, -6, 6, 6);
    // The search stays within 6 pixels of the filled button, as other widgets may be drawn in the
    // primary colour too. The assertion after it guards every later use of the optional.
    const std::optional<QRect> red = boundingBoxOf(image, c.primary, 6, around);
    ASSERT_TRUE(red.has_value());
    RecordProperty("filledRedHeight", red->height());
    RecordProperty("textButtonHeight", text->height());
    EXPECT_GE(red->height(), 56);
    EXPECT_GE(filled->height(), 56);
    EXPECT_TRUE(
        sameColour(colourAt(image, QPoint(red->left() + 12, red->center().y())), c.primary, 6));
    // A button with square corners would have red at this point of its bounding box.
    EXPECT_TRUE(sameColour(colourAt(image, red->topLeft()), c.surface, 12));
    EXPECT_GT(shareOfColour(image, *red, c.onPrimary, 40), 0.02) << "an off-white label";

    EXPECT_GE(outlined->height(), 56);
    EXPECT_GE(text->height(), 52);
    EXPECT_GE(tonal->height(), 48);
    EXPECT_GT(shareOfColour(image, tonal->geometry(), c.secondaryContainer, 6), 0.5);
    // The page itself is the warm off-white.
    EXPECT_TRUE(sameColour(colourAt(image, QPoint(890, 230)), c.surface, 2));
}

} // namespace
} // namespace mivo::shell
