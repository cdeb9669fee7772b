#pragma once

#include "app/shell/mivo_mascot.h"
#include "app/tutorial/tutorial_overlay_geometry.h"
#include "app/tutorial/tutorial_stop_confirmation.h"

#include <QPointer>
#include <QRect>
#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

class QPushButton;

namespace mivo::l10n {
class AppLocalizations;
}

namespace mivo::tutorial {

class HoleBarrier;
class ScrimPainter;
class TutorialCard;
class TutorialController;

// The overlay of a running tour, over the whole application, dialogs included. On every frame
// (the timer factory's 16 ms tick) it measures the step's target and extra targets through the
// anchors and lays itself out again, so that the holes follow scrolling and route changes at
// once. Over a target on screen it dims everything but the holes, rings them, points an arrow
// at the target and puts the card beside it; over a step without target it dims everything and
// centres the card; while the target is off screen it shows only a small card at the bottom
// right and leaves the application usable. The skip-chapter button and the stop confirmation lie
// on top, and Escape asks to stop (or takes the request back) through an application key filter
// that lives as long as the layer.
//
// Touches: the layer's mask is the union of what takes touches (the barrier, the card, the skip
// button, the confirmation), so a touch anywhere else, and in a hole, reaches the application
// below. Object name "tutorialLayer"; the skip button is "tutorialSkipChapter".
class TutorialLayer final : public QWidget {
    Q_OBJECT

  public:
    static constexpr std::chrono::milliseconds kFrameInterval{16};

    TutorialLayer(TutorialController& controller, const l10n::AppLocalizations& strings,
                  const shell::MascotEnvironment& environment, QWidget* parent);
    ~TutorialLayer() override;

    void setStrings(const l10n::AppLocalizations& strings);

    // What the last frame measured.
    const std::optional<QRectF>& targetRect() const { return targetRect_; }
    const std::vector<QRectF>& extraRects() const { return extraRects_; }
    double pulse() const { return pulse_; }
    std::optional<TutorialPlacement> placement() const { return placement_; }

    TutorialCard* card() const { return card_; }
    HoleBarrier* barrier() const { return barrier_; }
    ScrimPainter* scrim() const { return scrim_; }
    QPushButton* skipButton() const { return skip_; }
    StopConfirmation* stopConfirmation() const { return stop_; }

    // One frame: measure and lay out. The ticker calls it; so do resizes.
    void tick();

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    class EscapeFilter;

    void onControllerChanged();
    void measure();
    void compose();
    void placeCard(const std::optional<QRectF>& unionRect, bool targetMissing, bool skipShown);
    void syncStopConfirmation();
    void updateMask();

    TutorialController& controller_;
    const l10n::AppLocalizations* strings_;
    shell::MascotEnvironment environment_;
    support::Clock::TimePoint startedAt_;
    std::unique_ptr<support::RepeatingTimer> ticker_;
    std::unique_ptr<EscapeFilter> escape_;

    HoleBarrier* barrier_;
    ScrimPainter* scrim_;
    TutorialCard* card_;
    QPushButton* skip_;
    QPointer<StopConfirmation> stop_;

    std::optional<QRectF> targetRect_;
    std::vector<QRectF> extraRects_;
    double pulse_ = 0.5;
    std::optional<TutorialPlacement> placement_;
    // What the card was last placed for: it moves only when one of these changes.
    struct CardKey {
        std::optional<QRectF> unionRect;
        bool targetMissing = false;
        bool skipShown = false;
        QSize size;
        int generation = 0;
        bool operator==(const CardKey&) const = default;
    };
    std::optional<CardKey> cardKey_;
    int generation_ = 0;
};

} // namespace mivo::tutorial
