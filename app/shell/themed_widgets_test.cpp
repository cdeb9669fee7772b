/*
 * Checks themed labels and buttons at three levels: the pixels of a rendered label, the text of
 * the style sheet, and the properties, fonts and heights of finished widgets. The tests that draw
 * or show widgets apply the theme to the application first, since the style sheet has to reach
 * them. The test of the sheet itself needs just its text and a label that is never shown.
 */
#include "app/shell/themed_widgets.h"
#include "testing/screenshots.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace mivo::shell {
namespace {

using mivo::testing::shareOfColour;

// A label's text is drawn in its role's colour, and a later role replaces the earlier one on a
// label already shown (the style sheet's property selector is matched again).
TEST(ThemedWidgetsTest, ALabelShowsItsColourRole) {
    applyTheme(*qApp);
    // onSurface is left out because the label starts with it, and the last check below could not
    // tell the old colour from the new.
    for (ColorRole role :
         {ColorRole::onSurfaceVariant, ColorRole::primary, ColorRole::error, ColorRole::positive}) {
        QWidget page;
        page.setAutoFillBackground(true);
        auto* layout = new QVBoxLayout(&page);
        // Full block characters fill their cells with solid colour, so a good share of the label
        // matches the role closely; thin letters would leave mostly blended edges.
        QLabel* label =
            makeLabel(QStringLiteral("\u2588\u2588\u2588\u2588"), "roleLabel", &page,
                      {.font = themeFont(40, QFont::Bold), .role = ColorRole::onSurface});
        layout->addWidget(label);
        const QSize size(300, 80);
        // This first grab draws the label in its starting role, so that the role set next is a
        // change to a label already drawn.
        const QImage before = mivo::testing::grabScreenshot(page, size, QStringLiteral("shell"),
                                                            QStringLiteral("role_label"));
        EXPECT_GT(shareOfColour(before, label->geometry(), themeColors().onSurface, 6), 0.2);

        setColorRole(label, role);
        const QImage after = mivo::testing::grabScreenshot(page, size, QStringLiteral("shell"),
                                                           QStringLiteral("role_label"));
        EXPECT_EQ(label->property("mivoRole").toString(), QString::fromLatin1(colorRoleName(role)));
        EXPECT_GT(shareOfColour(after, label->geometry(), roleColor(role), 6), 0.2)
            << roleColor(role).name().toStdString();
        // The earlier colour covered over 0.2 of the label before, so a role that failed to
        // replace it would fail here.
        EXPECT_LT(shareOfColour(after, label->geometry(), themeColors().onSurface, 6), 0.01);
    }
}

// Every role's colour is in the style sheet, on the property the makers set.
TEST(ThemedWidgetsTest, TheStyleSheetSelectsOnTheColourRole) {
    const QString sheet = themeStyleSheet();
    for (ColorRole role : kColorRoles) {
        QLabel label;
        setColorRole(&label, role);
        // The quotes belong to the selector, so the search for onScrim does not stop at
        // onScrimVariant, nor the one for primary at onPrimary.
        const QString selector =
            QStringLiteral("*[mivoRole=\"%1\"]").arg(QString::fromLatin1(colorRoleName(role)));
        const qsizetype at = sheet.indexOf(selector);
        ASSERT_GE(at, 0) << selector.toStdString();
        const QColor colour = roleColor(role);
        // Cuts the sheet from the selector to the next closing brace, so the colour must stand in
        // this role's own rule. For onScrimVariant that is rgba(255, 255, 255, 210).
        const QString rule = sheet.mid(at, sheet.indexOf(u'}', at) - at);
        EXPECT_TRUE(rule.contains(QStringLiteral("rgba(%1, %2, %3, %4)")
                                      .arg(colour.red())
                                      .arg(colour.green())
                                      .arg(colour.blue())
                                      .arg(colour.alpha())))
            << rule.toStdString();
        // The palette carries the colour too, for a widget no style sheet reaches.
        EXPECT_EQ(label.palette().color(QPalette::WindowText), colour);
    }
}

TEST(ThemedWidgetsTest, TheMakersGiveWhatTheLookSays) {
    applyTheme(*qApp);
    QWidget page;
    QLabel* plain = makeLabel(QStringLiteral("<b>a</b>"), "", &page);
    EXPECT_TRUE(plain->objectName().isEmpty());
    EXPECT_EQ(plain->parentWidget(), &page);
    EXPECT_FALSE(plain->wordWrap());
    // An invalid property means that no role was ever set, which is different from a role with an
    // empty name.
    EXPECT_FALSE(plain->property("mivoRole").isValid());

    QLabel* styled = makeLabel(QStringLiteral("<b>a</b>"), "styled", &page,
                               {.style = TextStyle::headlineSmall,
                                .alignment = Qt::AlignCenter,
                                .wrap = true,
                                .plainText = true});
    EXPECT_EQ(styled->objectName(), QStringLiteral("styled"));
    EXPECT_EQ(styled->property("textStyle").toString(), QStringLiteral("headlineSmall"));
    EXPECT_EQ(styled->font().pixelSize(), textStyleFont(TextStyle::headlineSmall).pixelSize());
    EXPECT_EQ(styled->alignment(), Qt::AlignCenter);
    EXPECT_TRUE(styled->wordWrap());
    // By default a label guesses the format from its text and would draw this one as a bold "a";
    // as plain text the tags are shown.
    EXPECT_EQ(styled->textFormat(), Qt::PlainText);

    QPushButton* key = makeButton(QStringLiteral("7"), "key", ButtonKind::tonal, &page,
                                  {.font = themeFont(30, QFont::ExtraBold), .autoDefault = false});
    QPushButton* go = makeButton(QStringLiteral("Go"), "go", ButtonKind::filled, &page);
    // Showing the page polishes its buttons, and that is when the style sheet could replace a
    // font. The page has no layout, so the buttons' heights come from their own hints and
    // minimums.
    page.show();
    QApplication::processEvents();
    EXPECT_EQ(key->objectName(), QStringLiteral("key"));
    EXPECT_EQ(key->property("kind").toString(), QStringLiteral("tonal"));
    EXPECT_FALSE(key->autoDefault());
    EXPECT_GE(key->minimumHeight(), kTonalButtonMinHeight);
    // The font set before the kind stays after polishing.
    EXPECT_EQ(key->font().pixelSize(), 30);
    EXPECT_EQ(key->font().weight(), QFont::ExtraBold);
    EXPECT_EQ(go->property("kind").toString(), QStringLiteral("filled"));
    EXPECT_GE(go->height(), kFilledButtonMinHeight);
}

} // namespace
} // namespace mivo::shell
