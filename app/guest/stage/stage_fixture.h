#pragma once

#include "app/design/screen_design_parts.h"
#include "app/design/screen_designs.h"
#include "app/guest/stage/designed_screen_stage.h"

#include <QColor>
#include <QImage>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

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

// A picker block of the inputs shown alone over a backdrop of the colour, under the name. A tap
// comes back as the guest screen takes it: the id is noted in `tapped`, stored as the selection
// and the picker shown again.
template <typename Block, typename Inputs>
void showPicker(ShownStage& shown, Inputs& inputs, QStringList& tapped, const QString& backdrop,
                const QString& name) {
    inputs.onSelect = [&shown, &inputs, &tapped, backdrop, name](const QString& id) {
        tapped << id;
        inputs.selectedId = id;
        showPicker<Block>(shown, inputs, tapped, backdrop, name);
    };
    shown.show({design::ScreenCanvas{},
                colourBackground(backdrop),
                {{inputs.design.box, Block::content(inputs), name, std::nullopt}}});
}

// The picker block shown under the name.
template <typename Block>
Block& shownPicker(const ShownStage& shown, const QString& name) {
    auto* block = qobject_cast<Block*>(shown.element(name));
    EXPECT_NE(block, nullptr);
    return *block;
}

} // namespace mivo::guest::fixture
