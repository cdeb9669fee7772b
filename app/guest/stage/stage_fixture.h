#pragma once

#include "app/design/screen_design_parts.h"
#include "app/design/screen_designs.h"
#include "app/guest/stage/designed_screen_stage.h"

#include <QColor>
#include <QImage>
#include <QString>

// A small design for the stage's tests: a default canvas, boxes, coloured text boxes and
// picture files, so that a test reads as the screen it builds.
namespace mivo::guest::fixture {

design::ScreenBox box(double x, double y, double w, double h, std::int64_t zIndex = 0,
                      double rotation = 0);
design::BackgroundDesign colourBackground(const QString& colour);
// A text element that is a plain opaque area of the colour (no text).
DesignedPositioned area(const QString& name, const design::ScreenBox& box, const QString& colour);
design::ScreenButtonDesign button(const QString& text, const QString& background,
                                  const QString& textColour = QStringLiteral("#FFFFFF"));
// Writes a PNG of one colour and answers its path.
QString writePicture(const QString& path, QColor colour, QSize size = QSize(64, 64));

// The stage shown offscreen at the size, with the screen built.
struct ShownStage {
    explicit ShownStage(QSize size, VideoItemFactory videos = {},
                        tutorial::TutorialController* tour = nullptr);
    void show(DesignedScreen screen);
    QImage grab(const QString& screenshot = {});
    void click(const QString& element);
    QGraphicsObject* element(const QString& name) const;
    // A point of the canvas in the widget's pixels.
    QPoint at(double x, double y) const;

    QSize size;
    DesignedScreenStage stage;
};

} // namespace mivo::guest::fixture
