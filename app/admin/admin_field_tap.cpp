/*
 * Turns a left click on a widget into a callback, through an event filter that is the widget's
 * child and so is destroyed with it.
 */
#include "app/admin/admin_field_tap.h"

#include <QEvent>
#include <QMouseEvent>
#include <QWidget>

namespace mivo::admin {

namespace {

class FieldTap : public QObject {
  public:
    FieldTap(QWidget* field, std::function<void()> onTap)
        : QObject(field), field_(field), onTap_(std::move(onTap)) {
        field->installEventFilter(this);
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // A disabled field gets its events unfiltered and never calls onTap.
        if (watched != field_ || !field_->isEnabled()) {
            return false;
        }
        if (event->type() == QEvent::MouseButtonPress ||
            event->type() == QEvent::MouseButtonDblClick) {
            // Qt reports the second press of a double click as its own type; it is taken too, and
            // its release taps again.
            return static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton;
        }
        if (event->type() == QEvent::MouseButtonRelease) {
            const auto* release = static_cast<QMouseEvent*>(event);
            if (release->button() != Qt::LeftButton) {
                return false;
            }
            // A press dragged off the field ends here without a tap.
            if (field_->rect().contains(release->position().toPoint())) {
                onTap_();
            }
            return true;
        }
        return false;
    }

  private:
    QWidget* field_;
    std::function<void()> onTap_;
};

} // namespace

void onFieldTap(QWidget* field, std::function<void()> onTap) {
    new FieldTap(field, std::move(onTap));
}

} // namespace mivo::admin
