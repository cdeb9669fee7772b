// The chosen segment must stand apart from the others on every surface a segmented control sits
// on: the page, the dialogs and the console's cards, editable and read-only. Measured on the
// drawn pixels with WCAG's contrast ratio, which asks at least 3:1 of a control's states.
#include "app/admin/admin_segmented_control.h"
#include "app/shell/theme.h"
#include "testing/shown_widget.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFrame>
#include <QTest>
#include <QVBoxLayout>
#include <cmath>
#include <gtest/gtest.h>

namespace mivo::admin {
namespace {

// WCAG 2's relative luminance of an sRGB colour.
double luminance(const QColor& colour) {
    const auto linear = [](double channel) {
        return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) +
           0.0722 * linear(colour.blueF());
}

double contrast(const QColor& a, const QColor& b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TEST(AdminSegmentedControlTest, TheChosenSegmentStandsApartOnEverySurface) {
    shell::applyTheme(*qApp);
    const shell::ThemeColors& colours = shell::themeColors();
    struct Row {
        const char* surface;
        QColor colour;
        bool editable;
    };
    const Row rows[] = {
        {"page", colours.surface, true},
        {"page, read-only", colours.surface, false},
        {"dialog", colours.surfaceContainerHigh, true},
        {"card", colours.surfaceContainerHighest, true},
        {"card, read-only", colours.surfaceContainerHighest, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.surface);
        QFrame surface;
        surface.setObjectName(QStringLiteral("surface"));
        surface.setStyleSheet(
            QStringLiteral("QFrame#surface { background: %1; }").arg(row.colour.name()));
        auto* column = new QVBoxLayout(&surface);
        column->setContentsMargins(24, 24, 24, 24);
        std::function<void(int)> onChosen;
        if (row.editable) {
            onChosen = [](int) {};
        }
        auto* control =
            new AdminSegmentedControl(QStringLiteral("mode"),
                                      {{QStringLiteral("booth"), QStringLiteral("As the booth")},
                                       {QStringLiteral("paid"), QStringLiteral("Paid")},
                                       {QStringLiteral("free"), QStringLiteral("Free")}},
                                      1, onChosen);
        column->addWidget(control);
        ASSERT_TRUE(mivo::testing::showExposed(surface, QSize(600, 120)));
        QCoreApplication::processEvents();
        const QImage image = surface.grab().toImage();

        // A point of each segment's fill: the middle of its width, above its label.
        const auto fillOf = [&](const QString& name) {
            auto* segment = control->findChild<QAbstractButton*>(QStringLiteral("mode:") + name);
            EXPECT_NE(segment, nullptr);
            if (!segment) {
                return QColor();
            }
            const QPoint at = segment->mapTo(&surface, QPoint(segment->width() / 2, 6));
            return image.pixelColor(at);
        };
        const QColor chosen = fillOf(QStringLiteral("paid"));
        for (const QString& other : {QStringLiteral("booth"), QStringLiteral("free")}) {
            SCOPED_TRACE(other.toStdString());
            const QColor unchosen = fillOf(other);
            EXPECT_GE(contrast(chosen, unchosen), 3.0)
                << chosen.name().toStdString() << " against " << unchosen.name().toStdString();
        }
        // The unchosen segments show the surface they sit on.
        EXPECT_LT(contrast(fillOf(QStringLiteral("booth")), row.colour), 1.1);
        // And the chosen one's label is readable on its fill.
        EXPECT_GE(contrast(chosenSegmentColour(), colours.onPrimary), 4.5);
    }
}

} // namespace
} // namespace mivo::admin
