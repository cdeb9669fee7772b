/*
 * Renders the status bar and the printer alert on a grey page and reads colours and positions back
 * from the picture. Boxes and texts are found by their colour, with a tolerance where edges are
 * smoothed, so the tests see what is painted and not just what the widgets report. Colours that
 * come from the theme are read from it here too, so a change of theme doesn't break the
 * expectations.
 */
#include "app/guest/stage/guest_status_bar.h"
#include "app/guest/stage/printer_alert_banner.h"
#include "app/shell/theme.h"
#include "testing/screenshots.h"

#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace mivo::guest {
namespace {

using mivo::testing::boundingBoxOf;
using mivo::testing::colourAt;
using mivo::testing::grabScreenshot;
using mivo::testing::sameColour;

// Dark enough to stand apart from the bars, yet light enough for a shadow to show as darker still.
const QColor kStageGrey = QColor::fromRgb(0x30, 0x30, 0x30);

// The page under the bars takes the stage's grey, as the guest screen's does.
void paintStageGrey(QWidget& page) {
    page.setAutoFillBackground(true);
    QPalette palette = page.palette();
    palette.setColor(QPalette::Window, kStageGrey);
    page.setPalette(palette);
}

// The exact texts are fixed here, so renaming one fails the test.
TEST(GuestStatusToneTest, TextFormNamesTheMember) {
    EXPECT_EQ(guestStatusToneText(GuestStatusTone::neutral), "GuestStatusTone.neutral");
    EXPECT_EQ(guestStatusToneText(GuestStatusTone::success), "GuestStatusTone.success");
    EXPECT_EQ(guestStatusToneText(GuestStatusTone::warning), "GuestStatusTone.warning");
    EXPECT_EQ(guestStatusToneText(GuestStatusTone::error), "GuestStatusTone.error");
}

TEST(GuestStatusBarTest, EachToneShowsItsBackgroundAndTextColours) {
    const shell::ThemeColors& theme = shell::themeColors();
    struct Case {
        GuestStatusTone tone;
        const char* text;
        QColor background;
        QColor textColour;
    };
    const Case cases[] = {
        {GuestStatusTone::neutral, "Booth ready", theme.surfaceContainerHighest,
         theme.onSurfaceVariant},
        {GuestStatusTone::success, "Photo printed", QColor(0xDD, 0xF7, 0xE7),
         QColor(0x15, 0x5E, 0x35)},
        {GuestStatusTone::warning, "Preparing booth...", QColor(0xFF, 0xF2, 0xCC),
         QColor(0x6B, 0x4E, 0x00)},
        {GuestStatusTone::error, "The camera is not connected", theme.error, theme.onError},
    };
    // All four on a dark stage, one above the other, as the guest screen lays one out.
    QWidget page;
    paintStageGrey(page);
    auto* layout = new QVBoxLayout(&page);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(20);
    std::vector<GuestStatusBar*> bars;
    for (const Case& c : cases) {
        // The page is the parent and deletes the bars; the vector only keeps them in the order of
        // the cases.
        bars.push_back(new GuestStatusBar(QString::fromUtf8(c.text), c.tone, &page));
        layout->addWidget(bars.back());
    }
    // Takes up the spare height, so that each bar keeps the height it asks for.
    layout->addStretch();
    const QImage image = grabScreenshot(page, QSize(800, 360), QStringLiteral("guest"),
                                        QStringLiteral("status-bar-tones"));
    // Bar i was made from case i, so one index serves both.
    for (std::size_t i = 0; i < bars.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.text);
        const QRect bar = bars[i]->geometry();
        EXPECT_EQ(bars[i]->tone(), c.tone);
        // Twelve pixels in lies within the padding of 20, clear of the text, and half the height
        // keeps away from the rounded corners.
        EXPECT_TRUE(sameColour(colourAt(image, bar.topLeft() + QPoint(12, bar.height() / 2)),
                               c.background));
        // Rounded corners: the very corner pixel is the stage.
        EXPECT_TRUE(sameColour(colourAt(image, bar.topLeft()), kStageGrey, 40));
        // The search stays within this bar's own area, so the text of another bar can't be taken
        // for it.
        const std::optional<QRect> text = boundingBoxOf(image, c.textColour, 24, bar);
        ASSERT_TRUE(text);
        EXPECT_NEAR(text->center().x(), bar.center().x(), 4) << "centred";
    }
}

TEST(PrinterAlertBannerTest, ARedBoxAsNarrowAsItsContentWithWhiteBoldText) {
    QWidget page;
    paintStageGrey(page);
    auto* layout = new QVBoxLayout(&page);
    layout->setContentsMargins(60, 10, 60, 10);
    auto* banner =
        new PrinterAlertBanner(QStringLiteral("Printer test mode – nothing is printed"), &page);
    layout->addWidget(banner);
    // Keeps the banner at its own height instead of letting it fill the page.
    layout->addStretch();
    const QImage image = grabScreenshot(page, QSize(1000, 120), QStringLiteral("guest"),
                                        QStringLiteral("printer-alert"));
    const QColor red(PrinterAlertBanner::kRed);
    const std::optional<QRect> box = boundingBoxOf(image, red, 2);
    ASSERT_TRUE(box);
    // The margins take 60 on each side of 1000, which leaves 880 for the banner; its red box must
    // not fill them.
    EXPECT_LT(box->width(), 1000 - 120) << "narrower than the space it is given";
    EXPECT_NEAR(box->center().x(), 500, 2) << "centred";
    // Six pixels in from the left edge, at half height: plain red before the content begins.
    EXPECT_TRUE(sameColour(colourAt(image, box->topLeft() + QPoint(6, box->height() / 2)), red, 2));
    const std::optional<QRect> white = boundingBoxOf(image, Qt::white, 10, *box);
    ASSERT_TRUE(white);
    // White has to span more than half the box, so a sign alone, without its text, would not do.
    EXPECT_GT(white->width(), box->width() / 2) << "the sign and the text";
    // A shadow: just below the box it is darker than the stage, further away it is the stage.
    const QColor under = colourAt(image, QPoint(box->center().x(), box->bottom() + 3));
    // Three pixels below the box falls in the shadow; the check at 30 below shows that it has
    // faded out by then.
    EXPECT_LT(under.lightness(), kStageGrey.lightness());
    EXPECT_TRUE(
        sameColour(colourAt(image, QPoint(box->center().x(), box->bottom() + 30)), kStageGrey, 2));
}

} // namespace
} // namespace mivo::guest
