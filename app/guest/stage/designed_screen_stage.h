#pragma once

#include "app/design/screen_design_parts.h"
#include "app/design/screen_designs.h"
#include "app/guest/stage/designed_item.h"
#include "app/guest/stage/stage_media.h"
#include "app/tutorial/tutorial_types.h"

#include <QGraphicsView>
#include <QPointer>
#include <memory>
#include <optional>
#include <vector>

namespace mivo::editor {
class PictureCache;
}
namespace mivo::tutorial {
class TutorialController;
}

// The renderer of the designed guest screens (start, AI style choice, countdown, capture,
// technical pause, result, payment, prepayment). A screen hands the stage its canvas, its
// background and a list of positioned elements; the stage decides where and how they appear:
//
//   stage.rebuild({design.canvas(), screen.background, {
//       {button.box, DesignedButton::content({button, texts.start, {}, ready, start, explain}),
//        QStringLiteral("start-button"), tutorial::TutorialTarget::guestStartButton},
//       ...customScreenElements(screen.elements)}});
//
// Element contents: DesignedButton, DesignedCountdownDisplay, DesignedCustomElement,
// DesignedMessageText (their ::content), GuestFilterStrip::content, or any DesignedContent that
// makes an item filling the box. The conversions of design values are in designed_values.h.
namespace mivo::guest {

// One item of a stage: a design box (canvas units; x, y its top-left corner) and what to draw
// in it. The name is given to the item, so tests and the guest screen find it; with a tour
// target the stage keeps a transparent widget of that name over the box for the tour's anchor.
struct DesignedPositioned {
    design::ScreenBox box;
    DesignedContent content;
    QString objectName;
    std::optional<tutorial::TutorialTarget> tourTarget;
};

// A whole screen as the stage draws it.
struct DesignedScreen {
    design::ScreenCanvas canvas;
    design::BackgroundDesign background;
    std::vector<DesignedPositioned> elements; // in the caller's order
};

// A designed screen in a widget. The canvas is one picture scaled by one factor for both axes to
// the largest size that fits the widget (enlarging too) and centred, black around it; whatever
// reaches beyond the canvas is cut off at its edge. The background lies under everything; the
// elements stack by zIndex, equal ones in the caller's order; a box with a rotation turns
// clockwise about its centre by that many degrees.
//
// Guest screens are rebuilt from their state on every change, so the stage keeps nothing of an
// earlier build but what must not restart: every file a design names is looked for again (a
// picture that appears shows on the next build); a video of the same file, fit and size keeps
// playing and the filter strip keeps its scroll position (StageMedia hands them over).
class DesignedScreenStage final : public QGraphicsView {
    Q_OBJECT

  public:
    // With no picture cache, the process-wide one; with no video factory, the default one; with
    // no tour controller, the booth's own.
    explicit DesignedScreenStage(QWidget* parent = nullptr,
                                 editor::PictureCache* pictures = nullptr,
                                 VideoItemFactory videos = {},
                                 tutorial::TutorialController* tour = nullptr);
    ~DesignedScreenStage() override;

    // Throws the previous build away and draws the screen.
    void rebuild(DesignedScreen screen);

    // Canvas units to widget pixels.
    double scale() const;
    // The element item of the name, or none.
    QGraphicsObject* element(const QString& objectName) const;
    // Where a point of an element's box (its own units) lies in the widget, e.g. for a tap.
    QPoint viewPoint(const QGraphicsItem* element, QPointF local) const;
    QPoint viewCentre(const QGraphicsItem* element) const;

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    class TourPatch;

    void fitCanvas();
    void placeTourPatches();

    StageMedia media_;
    QPointer<tutorial::TutorialController> tour_;
    design::ScreenCanvas canvas_;
    QGraphicsRectItem* canvasItem_ = nullptr;
    std::vector<std::pair<QPointer<QGraphicsObject>, QPointer<QWidget>>> tourPatches_;
};

} // namespace mivo::guest
