/*
 * Turns parts of a screen's design into positioned elements for the stage. Both functions pair a
 * box with a content factory from DesignedCustomElement, so operator elements and the recording
 * overlay share one way of drawing.
 */
#include "app/guest/stage/designed_elements.h"

#include "app/guest/stage/designed_custom_element.h"

namespace mivo::guest {

std::vector<DesignedPositioned>
customScreenElements(const std::vector<design::ScreenCustomElement>& elements) {
    std::vector<DesignedPositioned> positioned;
    for (const design::ScreenCustomElement& element : elements) {
        // A hidden element is left out altogether, so no item is built for it.
        if (!element.hidden) {
            positioned.push_back({element.box, DesignedCustomElement::content(element),
                                  QStringLiteral("custom-element-") + element.id, std::nullopt});
        }
    }
    return positioned;
}

std::vector<DesignedPositioned> recordingOverlay(const design::RecordingScreenDesign& recording) {
    const design::OverlayDesign& overlay = recording.overlay;
    // The file is looked up when the list is made, so a file that appears later needs a new list.
    if (!recording.showOverlayGraphics || !guestAssetImage(overlay.url)) {
        return {};
    }
    // The overlay draws exactly as an image element covering its box.
    design::ScreenCustomElement picture;
    picture.id = QStringLiteral("recording-overlay");
    picture.type = QStringLiteral("image");
    picture.url = overlay.url;
    picture.box = overlay.box;
    picture.fit = QStringLiteral("cover");
    picture.opacity = overlay.opacity;
    // The box is taken from the overlay because picture is moved into the factory in the same
    // list.
    return {{overlay.box, DesignedCustomElement::content(std::move(picture)),
             QStringLiteral("recording-overlay"), std::nullopt}};
}

} // namespace mivo::guest
