#pragma once

#include "app/design/screen_design_config.h"
#include "app/devices/hardware_records.h"

#include <QWidget>
#include <memory>
#include <optional>

namespace mivo::guest {
class DesignedScreenStage;
}
namespace mivo::support {
class Clock;
}

namespace mivo::payments {

class GuestPrepaymentPanel;

// What the guest screen gives the prepayment screen at every rebuild.
struct PrepaymentViewInputs {
    design::ScreenDesignConfig design = design::ScreenDesignConfig::defaults();
    // The newest live preview frame, or none.
    std::optional<devices::CameraPreviewFrame> previewFrame;
    // Of the layout's first required photo; none shows the whole frame.
    std::optional<double> previewAspectRatio;
};

// The prepayment screen: the design's prepayment screen on a designed-screen stage, with its
// background, then the live preview in its box (with a frame and the preview switched on), then
// the screen's own elements, then the prepayment panel in the order box. The panel is kept from
// build to build, so its step, quantity and timers survive every rebuild of the guest screen.
// Stage items: "live-preview", "custom-element-<id>", "prepayment-panel".
class PrepaymentView : public QWidget {
    Q_OBJECT

  public:
    PrepaymentView(std::unique_ptr<GuestPrepaymentPanel> panel, const support::Clock& clock,
                   QWidget* parent = nullptr);
    ~PrepaymentView() override;

    void rebuild(const PrepaymentViewInputs& inputs);

    GuestPrepaymentPanel* panel() const { return panel_; }
    guest::DesignedScreenStage* stage() const { return stage_; }

  private:
    const support::Clock& clock_;
    guest::DesignedScreenStage* stage_ = nullptr;
    GuestPrepaymentPanel* panel_ = nullptr;
    // The panel until the first build puts it on the stage.
    std::unique_ptr<GuestPrepaymentPanel> unplaced_;
};

} // namespace mivo::payments
