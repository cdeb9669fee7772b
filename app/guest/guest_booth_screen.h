#pragma once

#include "app/guest/guest_booth_screen_environment.h"
#include "app/guest/guest_booth_screen_state.h"
#include "app/guest/guest_phase_views.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QToolButton;

namespace mivo::l10n {
class LanguageSurface;
}
namespace mivo::payments {
class GuestPaymentView;
class PrepaymentView;
} // namespace mivo::payments
namespace mivo::tutorial {
class TutorialController;
}

namespace mivo::guest {

class DesignedScreenStage;
class GuestCountdownChoiceView;
class GuestGalleryView;
class GuestStatusBar;
class PrinterAlertBanner;

// The guest screen: the phase view on a black background, filling the screen, and above it the
// payment simulation notice, the price badge, the printer alert, the operator button, the
// countdown's cancel button and the status line. The whole screen speaks the event's language.
// The notice, badge, alert and status line take no taps and never lie over a control of the phase
// view: where one would, the view is laid out in the room they leave (guest_screen_layers.h).
// Everything is rebuilt from the state on each changed(); touches only call the state's intents.
//
// The phase views come with the steps that reach their phases: a phase whose view is not there
// yet shows its designed background alone (buildPhaseView is the one place they are added).
class GuestBoothScreen final : public QWidget {
    Q_OBJECT

  public:
    explicit GuestBoothScreen(GuestBoothScreenEnvironment environment, QWidget* parent = nullptr);
    ~GuestBoothScreen() override;

    GuestBoothScreenState& state() { return *state_; }
    DesignedScreenStage& stage() { return *stage_; }
    // The countdown choice, over the stage in its phase (it is not a designed screen).
    GuestCountdownChoiceView& countdownChoice() { return *countdownChoice_; }
    // The gallery, over the stage in its phase (made when it is first shown); else none.
    GuestGalleryView* galleryView() const { return gallery_; }
    // The payment phase's view over the stage, made when the phase begins; none in any other.
    payments::GuestPaymentView* paymentView() const;
    // The prepayment screen over the stage while it shows (the prepayment phase, or the start
    // phase with a prepaid session held); none otherwise.
    payments::PrepaymentView* prepaymentView() const;

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void rebuild();
    void showPreviewFrame();
    void buildPhaseView();
    void buildResultView(const GuestViewContext& context);
    void buildGalleryView();
    void showPaymentView(bool shown);
    void showPrepaymentView(bool shown);
    void showQrDialog();
    void showEmailDialog();
    void placeOverlays();
    // The widget of the phase view shown now, and the views laid out in the area.
    QWidget* phaseViewWidget() const;
    void placePhaseViews(const QRect& viewArea);

    GuestBoothScreenState* state_;
    tutorial::TutorialController* tour_;
    l10n::LanguageSurface* surface_;
    DesignedScreenStage* stage_;
    GuestCountdownChoiceView* countdownChoice_;
    GuestGalleryView* gallery_ = nullptr;
    // The phase view the last rebuild showed.
    std::optional<GuestPhaseView> shownPhaseView_;
    QPointer<payments::GuestPaymentView> paymentView_;
    QPointer<payments::PrepaymentView> prepaymentView_;
    QLabel* simulationNotice_;
    QLabel* priceBadge_;
    PrinterAlertBanner* printerAlert_;
    QToolButton* operatorButton_;
    QToolButton* countdownCancel_;
    GuestStatusBar* statusBar_;
};

} // namespace mivo::guest
