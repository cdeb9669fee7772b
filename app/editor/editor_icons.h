#pragma once

#include <QColor>
#include <QIcon>
#include <QRectF>

class QPainter;

namespace mivo::editor {

// The editors' icons, drawn as vector shapes in one colour so that they need no image files and
// stay sharp at any zoom of the canvas.
enum class EditorIcon {
    resize,       // diagonal arrows
    rotate,       // a turning arrow
    alignCentre,  // a horizontal-centre alignment mark
    qrCode,       // a QR code
    image,        // a framed landscape
    addPhoto,     // a camera with a plus
    photoLibrary, // stacked pictures
    landscape,    // mountains under a sun
    filter,       // overlapping circles
    grid,         // four tiles
    fitScreen,    // corner marks round a box
    copy,         // two overlapping sheets
    trash,        // a bin with a lid
    undo,         // an arrow bending back to the left
    redo,         // an arrow bending on to the right
    plus,         // a plus sign
    scissors,     // open scissors
    edit,         // a pencil
    star,         // a filled five-pointed star
    starOutline,  // the star's outline
    hideImage,    // a framed landscape struck through
    check,        // a check mark
    film,         // a film strip
    frame,        // an empty frame
    button,       // a pill with a dot
    textSign,     // a capital T
    eyedropper,   // a pipette tilted to the lower left
    dragHandle,   // six dots in two columns
};

// Draws the icon into the largest square centred in the box.
void paintEditorIcon(QPainter& painter, EditorIcon icon, const QRectF& box, QColor colour);

// The icon as a QIcon of that logical size, for buttons and list rows.
QIcon editorIcon(EditorIcon icon, QColor colour, int pixels);

} // namespace mivo::editor
