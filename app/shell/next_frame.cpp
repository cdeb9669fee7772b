#include "app/shell/next_frame.h"

#include "app/support/pending_completion.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>

namespace mivo::shell {

namespace {

// Watches the widget's paint events. It settles from the event loop, never from inside an event
// or a destructor, so the waiter resumes after the paint has finished, or after the widget is
// gone for good.
class FrameWatch final : public QObject {
  public:
    FrameWatch(QWidget* widget, support::PendingCompletion<bool> painted)
        : QObject(widget), painted_(std::move(painted)) {
        widget->installEventFilter(this);
    }
    ~FrameWatch() override { settleLater(false); }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            settleLater(true);
        } else if (event->type() == QEvent::Hide) {
            settleLater(false);
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    void settleLater(bool painted) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [completion = painted_, painted]() mutable { completion.complete(painted); },
            Qt::QueuedConnection);
    }

    support::PendingCompletion<bool> painted_;
};

} // namespace

QCoro::Task<bool> afterNextFrame(QWidget* widget) {
    if (!widget || !widget->isVisible()) {
        co_return false;
    }
    support::PendingCompletion<bool> painted;
    const QPointer<FrameWatch> watch = new FrameWatch(widget, painted);
    widget->update();
    QCoro::Task<std::optional<bool>> waiting = painted.wait(std::chrono::milliseconds(-1));
    const std::optional<bool> result = co_await waiting;
    if (watch) {
        watch->deleteLater();
    }
    co_return result.value_or(false);
}

} // namespace mivo::shell
