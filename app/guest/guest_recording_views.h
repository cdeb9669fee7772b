#pragma once

#include "app/design/screen_design_config.h"
#include "app/devices/hardware_records.h"
#include "app/guest/guest_phase_views.h"
#include "app/guest/stage/designed_screen_stage.h"

#include <functional>
#include <optional>

// The designed views of the "recording" screen: the countdown before a photo, the capturing and
// processing view, and the capture-failure card. All three lay the live preview (always there,
// with its own empty state until a frame comes), the overlay graphic and the free elements under
// what they add.
namespace mivo::guest {

struct GuestRecordingViewInputs {
    std::optional<devices::CameraPreviewFrame> previewFrame;
    design::ScreenDesignConfig design;
    // The preview aspect ratio of the photo slot being shot.
    std::optional<double> aspectRatio;
};

// The seconds left as a plain number, with the design's hint.
DesignedScreen countdownScreen(const GuestRecordingViewInputs& inputs, int secondsLeft,
                               const GuestViewContext& context);

// The text instead of the number ("Taking photo...", "Preparing photo..."), without a hint.
DesignedScreen capturingScreen(const GuestRecordingViewInputs& inputs, const QString& text,
                               const GuestViewContext& context);

// The camera refused the same photo twice: a card over the whole canvas, above every designed
// element, with the guest's two answers.
inline constexpr std::int64_t kCaptureErrorZIndex = 10000;
DesignedScreen captureErrorScreen(const GuestRecordingViewInputs& inputs,
                                  std::function<void()> onRetry, std::function<void()> onCancel,
                                  const GuestViewContext& context);

} // namespace mivo::guest
