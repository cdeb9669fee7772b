#include "app/tutorial/tutorial_anchor.h"

#include "app/tutorial/tutorial_controller.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>
#include <vector>

namespace mivo::tutorial {

namespace {

// The one application event filter behind every anchor: it notes the anchors a press lands in
// and reports them when the pointer is released. It consumes nothing, so the widgets get their
// presses and releases unchanged. A press that bubbles from a child to its parents is seen once
// per widget, so the anchors of one press are kept as a set.
class TapWatch final : public QObject {
  public:
    static void ensureInstalled() {
        static QPointer<TapWatch> watch;
        QCoreApplication* application = QCoreApplication::instance();
        if (watch || !application) {
            return;
        }
        watch = new TapWatch(application);
        application->installEventFilter(watch);
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::TouchBegin:
            if (auto* widget = qobject_cast<QWidget*>(watched)) {
                notePress(widget);
            }
            break;
        case QEvent::MouseButtonRelease:
        case QEvent::TouchEnd:
            if (qobject_cast<QWidget*>(watched)) {
                reportRelease();
            }
            break;
        case QEvent::TouchCancel:
            pressed_.clear();
            break;
        default:
            break;
        }
        return false;
    }

  private:
    explicit TapWatch(QObject* parent) : QObject(parent) {}

    void notePress(QWidget* widget) {
        for (QWidget* inside = widget; inside; inside = inside->parentWidget()) {
            for (TutorialAnchor* anchor :
                 inside->findChildren<TutorialAnchor*>(Qt::FindDirectChildrenOnly)) {
                if (!pressed_.contains(anchor)) {
                    pressed_.append(anchor);
                }
            }
        }
    }

    void reportRelease() {
        // Taken first: a report may open a screen that presses or releases in turn.
        const QList<QPointer<TutorialAnchor>> released = std::exchange(pressed_, {});
        for (const QPointer<TutorialAnchor>& anchor : released) {
            if (anchor && anchor->controller()) {
                anchor->controller()->targetTapped(anchor->target());
            }
        }
    }

    QList<QPointer<TutorialAnchor>> pressed_;
};

} // namespace

TutorialAnchor::TutorialAnchor(TutorialTarget target, QWidget* widget,
                               TutorialController* controller)
    : QObject(widget), target_(target), controller_(controller ? controller : &boothTutorial()) {
    registerWithController();
    TapWatch::ensureInstalled();
}

TutorialAnchor::~TutorialAnchor() {
    unregisterFromController();
}

QWidget* TutorialAnchor::widget() const {
    return static_cast<QWidget*>(parent());
}

TutorialController* TutorialAnchor::controller() const {
    return controller_;
}

void TutorialAnchor::setTarget(TutorialTarget target) {
    if (target == target_) {
        return;
    }
    unregisterFromController();
    target_ = target;
    registerWithController();
}

void TutorialAnchor::setController(TutorialController* controller) {
    TutorialController* next = controller ? controller : &boothTutorial();
    if (next == controller_) {
        return;
    }
    unregisterFromController();
    controller_ = next;
    registerWithController();
}

void TutorialAnchor::registerWithController() {
    if (controller_) {
        controller_->anchors().registerAnchor(target_, this);
    }
}

void TutorialAnchor::unregisterFromController() {
    if (controller_) {
        controller_->anchors().unregisterAnchor(target_, this);
    }
}

} // namespace mivo::tutorial
