/*
 * Builds the recording screens as plain lists of placed elements for the stage to draw. Each
 * public function starts from the same base made from the design and the latest preview frame,
 * then adds one last element: the countdown display with a number or a text, or the capture error
 * card. Nothing is kept between calls, so a new second or frame means building the screen again.
 */
#include "app/guest/guest_recording_views.h"

#include "app/guest/capture_error_card.h"
#include "app/guest/stage/designed_countdown_display.h"
#include "app/guest/stage/designed_elements.h"
#include "app/guest/stage/live_preview_content.h"

namespace mivo::guest {

namespace {

// Preview, overlay and free elements, in this order.
DesignedScreen recordingBase(const GuestRecordingViewInputs& inputs,
                             const GuestViewContext& context) {
    const design::RecordingScreenDesign& recording = inputs.design.recording();
    DesignedScreen screen{inputs.design.canvas(), recording.background, {}};
    // The design can switch the preview off; overlay and free elements then lie straight on the
    // background.
    if (recording.showLivePreview) {
        screen.elements.push_back(
            {recording.livePreviewBox,
             livePreviewContent(inputs.previewFrame, inputs.aspectRatio, context.clock),
             QStringLiteral("live-preview"),
             {}});
    }
    for (DesignedPositioned& element : recordingOverlay(recording)) {
        screen.elements.push_back(std::move(element));
    }
    for (DesignedPositioned& element : customScreenElements(recording.elements)) {
        screen.elements.push_back(std::move(element));
    }
    return screen;
}

// Takes the screen by value and hands it back, so callers can move a fresh base through it.
DesignedScreen withDisplay(DesignedScreen screen, const design::CountdownDisplayDesign& display,
                           QString value, QString hint) {
    screen.elements.push_back(
        {display.box,
         DesignedCountdownDisplay::content({std::move(value), std::move(hint), display.style}),
         QStringLiteral("countdown-display"),
         {}});
    return screen;
}

} // namespace

DesignedScreen countdownScreen(const GuestRecordingViewInputs& inputs, int secondsLeft,
                               const GuestViewContext& context) {
    const design::CountdownDisplayDesign& display = inputs.design.recording().countdownDisplay;
    return withDisplay(recordingBase(inputs, context), display, QString::number(secondsLeft),
                       display.hint);
}

DesignedScreen capturingScreen(const GuestRecordingViewInputs& inputs, const QString& text,
                               const GuestViewContext& context) {
    // The design's hint belongs to the countdown, so an empty one is passed here.
    return withDisplay(recordingBase(inputs, context), inputs.design.recording().countdownDisplay,
                       text, QString());
}

DesignedScreen captureErrorScreen(const GuestRecordingViewInputs& inputs,
                                  std::function<void()> onRetry, std::function<void()> onCancel,
                                  const GuestViewContext& context) {
    DesignedScreen screen = recordingBase(inputs, context);
    const design::ScreenCanvas canvas = inputs.design.canvas();
    design::ScreenBox whole;
    whole.x = 0;
    whole.y = 0;
    whole.w = canvas.width;
    whole.h = canvas.height;
    // The z-index lifts the card above the others, not its place at the end of the list.
    whole.zIndex = kCaptureErrorZIndex;
    whole.rotation = 0;
    // The card gets the address of the context's strings, not a copy, so they must outlive its use
    // of them.
    screen.elements.push_back(
        {whole,
         captureErrorCardContent({std::move(onRetry), std::move(onCancel), &context.strings}),
         QStringLiteral("capture-error"),
         {}});
    return screen;
}

} // namespace mivo::guest
