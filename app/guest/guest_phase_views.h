#pragma once

#include "app/design/print_layout_set.h"
#include "app/design/screen_design_config.h"
#include "app/devices/hardware_records.h"
#include "app/guest/stage/designed_screen_stage.h"

#include <functional>
#include <optional>

namespace mivo::l10n {
class AppLocalizations;
}
namespace mivo::support {
class Clock;
}

// The designed phase views of the guest screen: stateless descriptions that turn the values the
// screen passes into the screen the stage draws. Their controls only call what they are given.
namespace mivo::guest {

// The start view's values, in the order the screen passes them.
struct GuestStartViewInputs {
    std::optional<devices::CameraPreviewFrame> previewFrame;
    design::ScreenDesignConfig design;
    bool startEnabled = false;
    // Minor units; replaces the button's text (with the start text) when given.
    std::optional<std::int64_t> startPriceMinor;
    std::function<void()> onStart;
    std::function<void()> onStartBlocked;
    // None: no gallery button.
    std::function<void()> onGallery;
    design::PrintLayoutSet layoutSet;
    // None: the tiles show no prices.
    std::function<std::optional<std::int64_t>(const design::NamedPrintLayout&)> layoutPrice;
    QString selectedLayoutId;
    std::function<void(const QString&)> onSelectLayout;
};

// What the views need besides their values: the texts, the locale prices are written in, and the
// clock the live preview spaces its measurements with.
struct GuestViewContext {
    const l10n::AppLocalizations& strings;
    QString locale;
    const support::Clock& clock;
};

// The "welcome" screen: live preview (with a frame), free elements, the layout picker (two or
// more guest layouts), the start button (always, whatever its hidden flag) and the gallery button.
DesignedScreen guestStartScreen(const GuestStartViewInputs& inputs,
                                const GuestViewContext& context);

// The "technical_pause" screen: its background and free elements; the operator's texts are those
// elements.
DesignedScreen technicalPauseScreen(const design::ScreenDesignConfig& design);

} // namespace mivo::guest
