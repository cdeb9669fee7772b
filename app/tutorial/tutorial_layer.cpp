/*
 * Draws and updates the tour overlay from the controller's current step. A repeating timer, a
 * resize or a controller change leads to a tick, which works out the pulse, measures the targets
 * and then composes: holes first, then the side for the card, the scrim, the card, the skip button
 * and last the mask. The order matters because each stage reads what the one before it stored.
 * Card placement is cached under a key, and a generation counter forces a new placement when the
 * card's content may have changed.
 */
#include "app/tutorial/tutorial_layer.h"

#include "app/l10n/app_localizations.h"
#include "app/shell/theme.h"
#include "app/tutorial/tutorial_card.h"
#include "app/tutorial/tutorial_controller.h"
#include "app/tutorial/tutorial_scrim.h"
#include "app/tutorial/tutorial_stop_confirmation.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPushButton>

namespace mivo::tutorial {

namespace {

constexpr int kSkipInset = 24;

} // namespace

// Escape while the tour runs: a request to stop, or the request taken back. Every other key,
// and Escape without a tour, goes on to the application.
class TutorialLayer::EscapeFilter final : public QObject {
  public:
    // Installed on the application object, the filter sees keys before the focused widget does,
    // wherever the focus is. QObject's destructor removes it again, so owning it through the layer
    // is enough to end the filtering.
    explicit EscapeFilter(TutorialController& controller) : controller_(controller) {
        QCoreApplication::instance()->installEventFilter(this);
    }

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) {
            return false;
        }
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_Escape || !controller_.active()) {
            return false;
        }
        // A held key repeats: only its first press counts, and none reaches a dialog below.
        if (!key->isAutoRepeat()) {
            // Escape works as a toggle: the first press asks to stop, the second takes the request
            // back, the third asks again.
            if (controller_.stopRequested()) {
                controller_.cancelStop();
            } else {
                controller_.requestStop();
            }
        }
        // Handled here, so nothing else receives the key. This includes the repeats of a held key,
        // which change nothing but would otherwise close a dialog underneath.
        return true;
    }

  private:
    TutorialController& controller_;
};

TutorialLayer::TutorialLayer(TutorialController& controller, const l10n::AppLocalizations& strings,
                             const shell::MascotEnvironment& environment, QWidget* parent)
    : QWidget(parent), controller_(controller), strings_(&strings), environment_(environment),
      startedAt_(environment.clock.now()), escape_(std::make_unique<EscapeFilter>(controller)),
      barrier_(new HoleBarrier(this)), scrim_(new ScrimPainter(this)),
      card_(new TutorialCard(controller, strings, environment, this)),
      skip_(new QPushButton(this)) {
    setObjectName(QStringLiteral("tutorialLayer"));
    skip_->setObjectName(QStringLiteral("tutorialSkipChapter"));
    shell::setButtonKind(skip_, shell::ButtonKind::tonal);
    // Clicking the button must not pull keyboard focus out of the application below.
    skip_->setFocusPolicy(Qt::NoFocus);
    connect(skip_, &QPushButton::clicked, &controller_, &TutorialController::skipChapter);
    // Needs the card and the skip button to exist already. It also composes once before anything
    // has been measured, so a step with a target counts as missing until the tick at the end of
    // the constructor.
    setStrings(strings);
    connect(&controller_, &TutorialController::changed, this, &TutorialLayer::onControllerChanged);
    ticker_ = environment_.timers.startRepeating(kFrameInterval, [this] { tick(); });
    // The request may have been made before this layer existed, in which case no change signal
    // would announce it.
    syncStopConfirmation();
    tick();
}

// Defined here because the unique_ptr needs the complete EscapeFilter. The ticker and the filter
// are members, so they are gone before QWidget deletes the child widgets they act on.
TutorialLayer::~TutorialLayer() = default;

// Keeps the address of the table, not a copy, so the table must outlive its use here.
void TutorialLayer::setStrings(const l10n::AppLocalizations& strings) {
    strings_ = &strings;
    skip_->setText(QStringLiteral("\u21E5  ") + strings.tutorialSkipChapterAction());
    skip_->adjustSize();
    card_->setStrings(strings);
    // The confirmation gets its texts when it is built, so a new language means a new one. It is
    // deleted at once and not later: that clears the QPointer, and the sync below creates a
    // replacement only when the pointer is null and the request still stands.
    if (stop_) {
        delete stop_;
        syncStopConfirmation();
    }
    // New texts can change the card's height while its target and the overlay's size stay the
    // same. The counter makes the placement key differ.
    ++generation_;
    compose();
}

void TutorialLayer::onControllerChanged() {
    card_->rebuild();
    syncStopConfirmation();
    ++generation_;
    tick();
}

// Brings the confirmation in line with the controller's request. Calling it again with nothing
// changed does nothing, so callers need not know which way the state moved.
void TutorialLayer::syncStopConfirmation() {
    if (controller_.stopRequested() && !stop_) {
        stop_ = new StopConfirmation(controller_, *strings_, this);
        stop_->setGeometry(rect());
        stop_->show();
    } else if (!controller_.stopRequested() && stop_) {
        // Later: its own buttons end the request.
        stop_->hide();
        stop_->setParent(nullptr);
        stop_->deleteLater();
        // Deferred deletion leaves the QPointer set until the event loop runs. Without this reset
        // the mask would go on covering the whole overlay for a confirmation that is no longer
        // shown.
        stop_ = nullptr;
    }
}

void TutorialLayer::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    barrier_->setGeometry(rect());
    scrim_->setGeometry(rect());
    if (stop_) {
        stop_->setGeometry(rect());
    }
    tick();
}

// The pulse comes from the time elapsed, not from a count of frames, so late or extra ticks do not
// change its speed.
void TutorialLayer::tick() {
    const std::chrono::duration<double> elapsed = environment_.clock.now() - startedAt_;
    pulse_ = pulseAt(elapsed.count());
    measure();
    compose();
}

// Old results are cleared first, so every early return leaves nothing measured. Extra targets
// count only while the main target is on screen; one that is off screen itself is left out without
// affecting the others.
void TutorialLayer::measure() {
    targetRect_.reset();
    extraRects_.clear();
    const TutorialStep* step = controller_.step();
    if (!step || !step->target || size().isEmpty()) {
        return;
    }
    const QSizeF area(size());
    const auto measured = [&](TutorialTarget target) -> std::optional<QRectF> {
        const std::optional<QRect> rect = controller_.anchors().rectOf(target, this);
        if (rect && isOnScreen(QRectF(*rect), area)) {
            return QRectF(*rect);
        }
        return std::nullopt;
    };
    targetRect_ = measured(*step->target);
    if (!targetRect_) {
        return;
    }
    for (const TutorialTarget extra : step->extraTargets) {
        if (const std::optional<QRectF> rect = measured(extra)) {
            extraRects_.push_back(*rect);
        }
    }
}

void TutorialLayer::compose() {
    const TutorialStep* step = controller_.step();
    if (!step) {
        barrier_->hide();
        scrim_->hide();
        card_->hide();
        skip_->hide();
        updateMask();
        return;
    }
    // An empty targetRect_ has two meanings: the step names no target, or its target is not on
    // screen. Only the second removes the dimming and leaves the application usable.
    const bool targetMissing = step->target && !targetRect_;
    const bool skipShown = !controller_.isChapterEnd();
    std::optional<QRectF> unionRect;
    if (targetMissing) {
        placement_.reset();
        barrier_->hide();
        scrim_->hide();
    } else {
        const std::vector<QRectF> holes = holesOf(targetRect_, extraRects_);
        unionRect = unionOf(holes);
        placement_ =
            unionRect ? std::optional(choosePlacement(*unionRect, QSizeF(size()))) : std::nullopt;
        barrier_->setHoles(holes);
        barrier_->show();
        ScrimScene scene;
        scene.holes = holes;
        if (targetRect_) {
            // Safe to take the front: with a measured target, holesOf puts its hole first. Without
            // one, the first entry could be an extra.
            scene.targetHole = holes.front();
        }
        scene.unionRect = unionRect;
        scene.placement = placement_;
        scene.pulse = pulse_;
        scrim_->setScene(scene);
        scrim_->show();
    }
    card_->setSituation(placement_, targetMissing);
    placeCard(unionRect, targetMissing, skipShown);
    card_->show();

    skip_->setVisible(skipShown);
    if (skipShown) {
        // The style has to be applied before the size hint is read, or the first layout would use
        // unstyled measurements.
        skip_->ensurePolished();
        const QSize hint = skip_->sizeHint().expandedTo(skip_->minimumSize());
        skip_->setGeometry(width() - kSkipInset - hint.width(),
                           height() - kSkipInset - hint.height(), hint.width(), hint.height());
    }
    // From bottom to top this gives barrier, scrim, card, skip button and confirmation. The mask
    // comes after it because it reads the final geometries and visibility.
    barrier_->lower();
    card_->raise();
    skip_->raise();
    if (stop_) {
        stop_->raise();
    }
    updateMask();
}

void TutorialLayer::placeCard(const std::optional<QRectF>& unionRect, bool targetMissing,
                              bool skipShown) {
    const CardKey key{unionRect, targetMissing, skipShown, size(), generation_};
    // Most frames change only the pulse, which is not part of the key, so the card's height is not
    // computed again and the card stays put.
    if (cardKey_ == key) {
        return;
    }
    cardKey_ = key;
    const QSizeF area(size());
    QRectF geometry;
    // With the skip button shown in a 1000 x 700 overlay, the width is 500 and the height at most
    // 700 - 96 - 16 = 588. A card 200 high then lands at (476, 404).
    if (targetMissing) {
        const double width = missingCardMaxWidth(area);
        const double room = area.height() - (skipShown ? 96 : 24) - CardLayout::kEdge;
        const QSizeF card(width, std::min<double>(card_->heightForWidth(int(width)), room));
        geometry = QRectF(missingCardPosition(card, area, skipShown), card);
    } else if (!unionRect) {
        const double width = centredCardMaxWidth(area);
        const double room = area.height() - CardLayout::kHeightReserve;
        const QSizeF card(width, std::min<double>(card_->heightForWidth(int(width)), room));
        geometry = QRectF(
            QPointF((area.width() - card.width()) / 2, (area.height() - card.height()) / 2), card);
    } else {
        const QSizeF limit = CardLayout::maxSize(area);
        const QSizeF card(limit.width(), std::min<double>(card_->heightForWidth(int(limit.width())),
                                                          limit.height()));
        // placement_ has a value here because compose() sets it whenever there is a union, and
        // does so before calling this method.
        geometry = QRectF(CardLayout::position(*unionRect, *placement_, card, area), card);
    }
    card_->setGeometry(geometry.toRect());
}

void TutorialLayer::updateMask() {
    QRegion region;
    // isVisibleTo asks whether the child would be visible if the layer were, so the mask is also
    // right while the layer itself is not shown yet.
    if (barrier_->isVisibleTo(this)) {
        region += barrier_->region();
    }
    if (card_->isVisibleTo(this)) {
        region += card_->geometry();
    }
    if (skip_->isVisibleTo(this)) {
        region += skip_->geometry();
    }
    if (stop_) {
        region += rect();
    }
    // An empty mask would mean no mask at all, which takes every touch.
    if (region.isEmpty()) {
        region = QRegion(-1, -1, 1, 1);
    }
    // Runs on every frame, so the window system is bothered only when the region really differs.
    if (mask() != region) {
        setMask(region);
    }
}

} // namespace mivo::tutorial
