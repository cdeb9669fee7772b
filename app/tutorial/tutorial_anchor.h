#pragma once

#include "app/tutorial/tutorial_types.h"

#include <QObject>
#include <QPointer>

class QWidget;

namespace mivo::tutorial {

class TutorialController;

// Marks an existing widget as a target of tour steps: it lets the controller's registry find the
// widget and reports every tap on it as targetTapped. It is a child of the widget, so it lives
// exactly as long as the widget, and it wraps nothing, so screens keep their layouts. A tap is a
// pointer that goes down on the widget (or anything inside it) and is released; the widget gets
// every event unchanged.
class TutorialAnchor final : public QObject {
    Q_OBJECT

  public:
    // With no controller, the booth's own (boothTutorial).
    TutorialAnchor(TutorialTarget target, QWidget* widget,
                   TutorialController* controller = nullptr);
    ~TutorialAnchor() override;

    TutorialTarget target() const { return target_; }
    QWidget* widget() const;
    TutorialController* controller() const;

    // Moves the registration to the new target or controller.
    void setTarget(TutorialTarget target);
    void setController(TutorialController* controller);

  private:
    void registerWithController();
    void unregisterFromController();

    TutorialTarget target_;
    QPointer<TutorialController> controller_;
};

} // namespace mivo::tutorial
