#pragma once

#include <QCoro/QCoroTask>
#include <QPointF>
#include <QString>
#include <QWidget>

class QEvent;

namespace mivo::shell {

// Keeps the system touch keyboard away when it is not wanted. It lies around the content of
// every screen (the root puts it around the navigator, so dialogs shown there are inside it too)
// and watches, without consuming anything, the direct touches inside it: touch-screen and stylus
// touches, and the mouse events made from them; a mouse or a trackpad is ignored. A touch takes
// the focus away at once and has the keyboard dropped and hidden; when the touch is lifted and
// the frame after it has been drawn, a text field that took the focus from that tap (the
// release lies inside it) keeps it, anything else loses it. Each step goes to the touch-keyboard
// log.
class DismissKeyboardOnOutsideTap : public QWidget {
    Q_OBJECT

  public:
    // The child fills the wrapper; without one the wrapper is an empty box of size zero.
    explicit DismissKeyboardOnOutsideTap(QWidget* child, QWidget* parent = nullptr);
    ~DismissKeyboardOnOutsideTap() override;

    QWidget* child() const { return child_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void pointerDown(QPointF globalPosition);
    QCoro::Task<> pointerUp(QPointF globalPosition);

    QWidget* child_;
};

// The focus as the log names it: "none"; the focus widget's class followed by "(no context)"
// while it is in no shown window; else its class, "widget=" and the class of the widget it is
// the focus proxy of (itself when none), and "editable=true" or "editable=false": whether it is,
// or lies inside, a text field or spin box that is not read-only.
QString describeFocus();

} // namespace mivo::shell
