/*
 * Builds small design values for the stage's tests and drives a real stage shown offscreen. A test
 * composes a DesignedScreen from the helpers, hands it to ShownStage::show, and then clicks
 * elements by name or reads pixels from a grab. Canvas coordinates go through at() before they are
 * used on the grabbed image.
 */
#include "app/guest/stage/stage_fixture.h"

#include "app/guest/stage/designed_custom_element.h"
#include "testing/screenshots.h"
#include "testing/shown_widget.h"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

namespace mivo::guest::fixture {

design::ScreenBox box(double x, double y, double w, double h, std::int64_t zIndex,
                      double rotation) {
    design::ScreenBox box;
    box.x = x;
    box.y = y;
    box.w = w;
    box.h = h;
    box.zIndex = zIndex;
    box.rotation = rotation;
    return box;
}

design::BackgroundDesign colourBackground(const QString& colour) {
    design::BackgroundDesign background;
    background.type = QStringLiteral("color");
    background.color = colour;
    return background;
}

// The name serves as the element's id and as the name under which the stage finds it again. Full
// opacity and square corners let a test read the exact colour anywhere in the box.
DesignedPositioned area(const QString& name, const design::ScreenBox& box, const QString& colour) {
    design::ScreenCustomElement element;
    element.id = name;
    element.type = QStringLiteral("text");
    element.box = box;
    element.style.backgroundColor = colour;
    element.style.backgroundOpacity = 1;
    element.style.borderRadius = 0;
    return {box, DesignedCustomElement::content(element), name, std::nullopt};
}

design::ScreenButtonDesign button(const QString& text, const QString& background,
                                  const QString& textColour) {
    design::ScreenButtonDesign button;
    button.text = text;
    button.style.backgroundColor = background;
    button.style.backgroundOpacity = 1;
    button.style.textColor = textColour;
    button.style.fontSize = 48;
    button.style.borderRadius = 24;
    return button;
}

// A failed save is recorded as a test failure, yet the path is still returned.
QString writePicture(const QString& path, QColor colour, QSize size) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    EXPECT_TRUE(image.save(path, "PNG")) << path.toStdString();
    return path;
}

// Showing the stage is checked with EXPECT, because ASSERT cannot be used in a constructor.
ShownStage::ShownStage(QSize size, VideoItemFactory videos, tutorial::TutorialController* tour)
    : size(size), stage(nullptr, nullptr, std::move(videos), tour) {
    EXPECT_TRUE(mivo::testing::showExposed(stage, size));
}

// Handles the events the rebuild has queued, so that a grab or click right after it meets the new
// screen.
void ShownStage::show(DesignedScreen screen) {
    stage.rebuild(std::move(screen));
    QApplication::processEvents();
}

QImage ShownStage::grab(const QString& screenshot) {
    if (!screenshot.isEmpty()) {
        return mivo::testing::grabScreenshot(stage, size, QStringLiteral("guest"), screenshot);
    }
    // One fixed pixel format makes colours comparable whatever format the platform's pixmap has.
    return stage.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

void ShownStage::click(const QString& name) {
    QGraphicsObject* item = element(name);
    // ASSERT leaves just this function; the calling test goes on with the failure recorded.
    ASSERT_NE(item, nullptr) << name.toStdString();
    QTest::mouseClick(stage.viewport(), Qt::LeftButton, {}, stage.viewCentre(item));
    QApplication::processEvents();
}

QGraphicsObject* ShownStage::element(const QString& name) const {
    return stage.element(name);
}

// The result is rounded to whole pixels, so a check should keep clear of edges.
QPoint ShownStage::at(double x, double y) const {
    return stage.mapFromScene(QPointF(x, y));
}

} // namespace mivo::guest::fixture
