#include "app/tutorial/tutorial_anchor_registry.h"

#include "app/shell/navigator.h"
#include "app/tutorial/tutorial_anchor.h"

#include <QWidget>
#include <algorithm>

namespace mivo::tutorial {

void TutorialAnchorRegistry::registerAnchor(TutorialTarget target, TutorialAnchor* anchor) {
    byTarget_[target].emplace_back(anchor);
}

void TutorialAnchorRegistry::unregisterAnchor(TutorialTarget target, TutorialAnchor* anchor) {
    const auto found = byTarget_.find(target);
    if (found == byTarget_.end()) {
        return;
    }
    auto& anchors = found->second;
    // Drops the anchor and any that went without unregistering.
    std::erase_if(anchors, [anchor](const QPointer<TutorialAnchor>& held) {
        return !held || held == anchor;
    });
    if (anchors.empty()) {
        byTarget_.erase(found);
    }
}

QWidget* TutorialAnchorRegistry::visibleContext(TutorialTarget target) const {
    const auto found = byTarget_.find(target);
    if (found == byTarget_.end()) {
        return nullptr;
    }
    for (auto held = found->second.rbegin(); held != found->second.rend(); ++held) {
        if (!*held) {
            continue;
        }
        QWidget* element = (*held)->widget();
        // isVisible holds only when the widget and every ancestor up to a shown window are shown.
        if (element && element->isVisible() && !element->rect().isEmpty() &&
            shell::isOnTopmostRoute(element)) {
            return element;
        }
    }
    return nullptr;
}

std::optional<QRect> TutorialAnchorRegistry::rectOf(TutorialTarget target,
                                                    const QWidget* box) const {
    const QWidget* element = visibleContext(target);
    if (!element || !box) {
        return std::nullopt;
    }
    // The box is usually a layer over the window rather than an ancestor of the element: map
    // through the window they share, or through the screen when they have none in common.
    QPoint topLeft;
    if (const QWidget* window = element->window(); window == box->window()) {
        topLeft = box->mapFrom(window, element->mapTo(window, QPoint(0, 0)));
    } else {
        topLeft = box->mapFromGlobal(element->mapToGlobal(QPoint(0, 0)));
    }
    return QRect(topLeft, element->size());
}

} // namespace mivo::tutorial
