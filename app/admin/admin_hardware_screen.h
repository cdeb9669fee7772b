#pragma once

#include "app/admin/admin_hardware_options.h"
#include "app/admin/admin_hardware_panels.h"
#include "app/admin/admin_service_screen.h"

#include <QPointer>
#include <QWidget>
#include <optional>

class QVBoxLayout;

namespace mivo::admin {

class AdminHardwareArea;
class AdminPaymentPanel;
class BoothQrPaymentPanel;

// The hardware area's content: from 860 pixels wide two top-aligned columns sharing the width
// 5 : 4 (the preview 560 high and the camera's cards on the left, the booth's cards and the
// payment sections on the right), narrower one column (the preview 440 high, every card, the
// payment sections). The preview and the payment sections stay across redraws; the control
// cards take the area's readings in place while their controls stay, and are made anew when
// the controls change (another printer list, a running action, another driver).
// Names: "hwScreen", "hwLeftColumn", "hwRightColumn", "hwPayments".
class AdminHardwareScreen : public QWidget {
    Q_OBJECT

  public:
    static constexpr int kTwoColumnWidth = 860;
    static constexpr int kWidePreviewHeight = 560;
    static constexpr int kNarrowPreviewHeight = 440;

    AdminHardwareScreen(AdminConsoleState& console, AdminHardwareArea& area,
                        tutorial::TutorialController* tour, AdminHardwareOptions options,
                        QWidget* parent = nullptr);

    bool wide() const { return wide_.value_or(false); }
    AdminHardwarePreviewPanel* previewPanel() const { return preview_; }

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void place(bool wide);
    void scheduleCards();
    // The cards of the current inputs: in place when their controls stay, else made anew.
    void renderCards();
    void dropCards();
    AdminHardwareControlInputs cardInputs();
    void openEntryCodes();

    AdminConsoleState& console_;
    AdminHardwareArea& area_;
    tutorial::TutorialController* tour_;
    AdminHardwareOptions options_;
    AdminHardwarePreviewPanel* preview_ = nullptr;
    QWidget* payments_ = nullptr;
    BoothQrPaymentPanel* boothQr_ = nullptr;
    QWidget* left_ = nullptr;
    QWidget* right_ = nullptr;
    QVBoxLayout* leftLayout_ = nullptr;
    QVBoxLayout* rightLayout_ = nullptr;
    AdminHardwareControlPanel* leftCards_ = nullptr;
    AdminHardwareControlPanel* rightCards_ = nullptr;
    std::optional<bool> wide_;
    bool cardsScheduled_ = false;
};

// Joins the hardware area to the console: its state with its hooks in the console's parts, and
// the builder of its content.
AdminServiceScreen::ContentBuilder installHardwareArea(AdminServiceScreen& console,
                                                       AdminHardwareOptions options,
                                                       tutorial::TutorialController* tour);

} // namespace mivo::admin
