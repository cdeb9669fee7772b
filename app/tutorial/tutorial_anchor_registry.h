#pragma once

#include "app/tutorial/tutorial_types.h"

#include <QPointer>
#include <QRect>
#include <map>
#include <optional>
#include <vector>

class QWidget;

namespace mivo::tutorial {

class TutorialAnchor;

// Which anchor of a target is the one on screen, and where it is. Several anchors may share a
// target (the same button on two routes); the newest that can be seen wins.
class TutorialAnchorRegistry {
  public:
    // Appends the anchor to its target's list; unregisterAnchor removes it (nothing happens when
    // it is not there). Anchors do this themselves.
    void registerAnchor(TutorialTarget target, TutorialAnchor* anchor);
    void unregisterAnchor(TutorialTarget target, TutorialAnchor* anchor);

    // The element of the newest anchor of the target that is still alive, shown with a
    // non-empty size in a shown window and on the topmost route of its navigators (so not on a
    // page under a dialog or under a pushed page); nullptr when none qualifies.
    QWidget* visibleContext(TutorialTarget target) const;
    // The visible element's rectangle in the coordinates of box.
    std::optional<QRect> rectOf(TutorialTarget target, const QWidget* box) const;

  private:
    std::map<TutorialTarget, std::vector<QPointer<TutorialAnchor>>> byTarget_;
};

} // namespace mivo::tutorial
