#pragma once

// What the tests of print pages share: the page's types and renderer by their short names (a test
// brings them in with `using namespace design::page_test;`) and the maker of an element placed on
// it.

#include "app/design/photo_style.h"
#include "app/design/photo_style_map.h"
#include "app/design/print_layout.h"
#include "app/design/print_layout_element.h"
#include "app/design/print_layout_renderer.h"
#include "testing/screenshots.h"

#include <QColor>
#include <QRectF>
#include <QString>
#include <cstdint>

namespace mivo::design::page_test {

using design::PhotoStyle;
using design::PhotoStyleMap;
using design::PrintLayout;
using design::PrintLayoutElement;
using design::PrintLayoutElementType;
using design::PrintLayoutRenderer;
// Pages are checked by the colours of their grabs.
using mivo::testing::colourAt;
using mivo::testing::grabScreenshot;
using mivo::testing::sameColour;
using mivo::testing::shareOfColour;

// The grey the editor paints where an image's picture cannot be read, on the canvas and in the
// thumbnails alike.
inline const QColor kMissingPicture = QColor::fromRgb(0xF3, 0xF4, 0xF6);

// An element of the type over the box, at its place in the stack and turned by the rotation;
// the rest as a new element has it.
inline PrintLayoutElement placedElement(const QString& id, PrintLayoutElementType type, QRectF box,
                                        std::int64_t zIndex = 0, double rotation = 0) {
    PrintLayoutElement::Fields fields;
    fields.id = id;
    fields.type = type;
    fields.x = box.x();
    fields.y = box.y();
    fields.width = box.width();
    fields.height = box.height();
    fields.rotation = rotation;
    fields.zIndex = zIndex;
    return PrintLayoutElement(fields);
}

} // namespace mivo::design::page_test
