#include "app/l10n/app_localizations.h"
#include "app/l10n/localizations.h"
#include "app/shell/mivo_brand_drawing.h"
#include "app/shell/mivo_brand_mark.h"
#include "app/shell/mivo_dark_backdrop.h"
#include "app/shell/mivo_loading_screen.h"
#include "app/shell/theme.h"
#include "testing/screenshots.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>
#include <gtest/gtest.h>

namespace mivo::shell {
namespace {

// The mark drawn at its own size on white.
QImage renderMark(bool compact) {
    const QSizeF size = mivoBrandMarkSize(compact);
    QImage image(QSize(int(std::ceil(size.width())), int(std::ceil(size.height()))),
                 QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    paintMivoBrandMark(painter, compact);
    return image;
}

// The width of an arm's border across its middle row, in pixels: how much ink the pixels from
// its outer edge to its red fill hold.
double armBorderWidth(double armSize) {
    const QRectF box(4, 4, 0.65 * armSize, armSize);
    QImage image(QSize(int(box.right()) + 8, int(box.bottom()) + 8), QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        paintMivoArm(painter, box);
    }
    const int row = int(box.center().y());
    double ink = 0;
    for (int x = 0; x < int(box.center().x()); ++x) {
        // White and the red fill both read about 0, brand ink 1.
        ink += std::clamp((247.0 - qRed(image.pixel(x, row))) / 227.0, 0.0, 1.0);
    }
    return ink;
}

TEST(MivoBrandMark, TheCompactMarkIsSmallerInEveryMeasureButTheArmBorders) {
    const QImage full = renderMark(false);
    const QImage compact = renderMark(true);
    EXPECT_NEAR(compact.width(), full.width() * 0.78, 1);
    EXPECT_NEAR(compact.height(), full.height() * 0.78, 1);

    // Drawn, every shape keeps the proportion, up to antialiasing: the word's cream letters, and
    // the red of the icon and the word's red runs (its left end is the arms', partly shaded).
    for (const QRgb colour : {kWordCream, kBrandRed}) {
        SCOPED_TRACE(colour);
        const std::optional<QRect> inFull = testing::boundingBoxOf(full, QColor(colour), 8);
        const std::optional<QRect> inCompact = testing::boundingBoxOf(compact, QColor(colour), 8);
        ASSERT_TRUE(inFull && inCompact);
        EXPECT_NEAR(inCompact->right(), inFull->right() * 0.78, 2);
        EXPECT_NEAR(inCompact->top(), inFull->top() * 0.78, 2);
        EXPECT_NEAR(inCompact->height(), inFull->height() * 0.78, 2);
    }

    // The arms of both marks (18 and 18 * 0.78 high) keep borders 2 wide.
    EXPECT_NEAR(armBorderWidth(18), 2, 0.2);
    EXPECT_NEAR(armBorderWidth(18 * 0.78), 2, 0.2);

    MivoBrandMark fullMark(false);
    MivoBrandMark compactMark(true);
    EXPECT_EQ(fullMark.sizeHint(), full.size());
    EXPECT_EQ(compactMark.sizeHint(), compact.size());
}

TEST(MivoBrandMark, ScalesDownToTheSpaceButNeverUp) {
    MivoBrandMark mark(false);
    const QSize natural = mark.sizeHint();
    const struct {
        QSize offered;
        double scale;
    } rows[] = {
        {natural, 1}, {natural * 2, 1}, {QSize(natural.width() / 2, natural.height()), 0.5}};
    const std::optional<QRect> naturalRed =
        testing::boundingBoxOf(renderMark(false), QColor(kBrandRed));
    ASSERT_TRUE(naturalRed);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.offered.width());
        mark.resize(row.offered);
        QImage image(row.offered, QImage::Format_RGB32);
        image.fill(Qt::white);
        mark.render(&image);
        const std::optional<QRect> red = testing::boundingBoxOf(image, QColor(kBrandRed));
        ASSERT_TRUE(red);
        EXPECT_NEAR(red->width(), naturalRed->width() * row.scale, 3);
        EXPECT_NEAR(red->center().x(), row.offered.width() / 2.0, 3 + 20 * row.scale);
    }
}

// The mark as the login screen and the console's sidebar show it: on the dark backdrop.
QImage grabMark(bool compact, const QString& name) {
    auto* mark = new MivoBrandMark(compact);
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->addWidget(mark, 0, Qt::AlignCenter);
    MivoDarkBackdrop backdrop(content);
    return testing::grabScreenshot(backdrop, mark->sizeHint() + QSize(48, 48), "shell", name);
}

TEST(MivoBrandMark, Screenshots) {
    for (const bool compact : {false, true}) {
        const QImage shot = grabMark(compact, compact ? "brand_mark_compact" : "brand_mark");
        const std::optional<QRect> cream =
            testing::boundingBoxOf(shot, QColor(kWordCream), 8, QRect());
        const std::optional<QRect> red = testing::boundingBoxOf(shot, QColor(kBrandRed));
        ASSERT_TRUE(cream && red);
        // The word's cream letters lie right of the icon's red body, inside the red runs.
        EXPECT_GT(cream->right(), shot.width() / 2);
        EXPECT_LE(red->left(), cream->left());
    }
}

TEST(MivoLoadingScreen, ShowsTheMarkAndTheLoadingTextOnTheBackdrop) {
    applyTheme(*qApp); // as the booth has it from the start
    const l10n::AppLocalizations& strings = l10n::lookupAppLocalizations(u"en");
    MivoLoadingScreen screen(strings);
    EXPECT_EQ(screen.objectName(), "mivoLoadingScreen");
    EXPECT_EQ(screen.textLabel()->text(), strings.uiAppLoading());

    const QImage shot =
        testing::grabScreenshot(screen, QSize(1280, 720), "shell", "loading_screen");
    EXPECT_TRUE(testing::sameColour(testing::colourAt(shot, {1, 1}), QColor(kBackdropTop), 3));
    EXPECT_TRUE(
        testing::sameColour(testing::colourAt(shot, {1278, 718}), QColor(kBackdropBottom), 3));

    // The mark in the middle band, the text in word cream below it, both centred.
    const std::optional<QRect> red =
        testing::boundingBoxOf(shot, QColor(kBrandRed), 8, QRect(0, 180, 1280, 360));
    ASSERT_TRUE(red);
    EXPECT_NEAR(red->center().x(), 640, 40);
    const QRect below(0, red->bottom() + 1, 1280, 720 - red->bottom() - 1);
    const std::optional<QRect> text = testing::boundingBoxOf(shot, QColor(kWordCream), 8, below);
    ASSERT_TRUE(text);
    EXPECT_NEAR(text->center().x(), 640, 4);
    EXPECT_GT(text->top() - red->bottom(), 50);
    EXPECT_NEAR(text->height(), 38, 14);
}

} // namespace
} // namespace mivo::shell
