#include "app/shell/dismiss_keyboard_on_outside_tap.h"

#include "app/shell/next_frame.h"
#include "app/shell/touch_keyboard.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPointingDevice>
#include <QTabletEvent>
#include <QTextEdit>
#include <QTouchEvent>
#include <QVBoxLayout>
#include <QWindow>
#include <optional>

namespace mivo::shell {

namespace {

enum class Phase { down, up };

struct DirectTouch {
    Phase phase;
    QPointF globalPosition;
};

bool isTouchOrStylus(const QInputDevice* device) {
    if (!device) {
        return false;
    }
    switch (device->type()) {
    case QInputDevice::DeviceType::TouchScreen:
    case QInputDevice::DeviceType::Stylus:
    case QInputDevice::DeviceType::Airbrush:
        return true;
    default:
        return false;
    }
}

// The press or release of a direct touch, else none. A touch that no widget takes arrives once
// more as mouse events that Qt makes from it; those are the same touch and are skipped. Mouse
// events that the system makes from a touch (no touch event came first) count.
std::optional<DirectTouch> directTouch(QEvent* event) {
    switch (event->type()) {
    case QEvent::TouchBegin:
    case QEvent::TouchEnd: {
        auto* touch = static_cast<QTouchEvent*>(event);
        if (!isTouchOrStylus(touch->device()) || touch->points().isEmpty()) {
            return std::nullopt;
        }
        return DirectTouch{event->type() == QEvent::TouchBegin ? Phase::down : Phase::up,
                           touch->points().first().globalPosition()};
    }
    case QEvent::TabletPress:
    case QEvent::TabletRelease: {
        auto* tablet = static_cast<QTabletEvent*>(event);
        return DirectTouch{event->type() == QEvent::TabletPress ? Phase::down : Phase::up,
                           tablet->globalPosition()};
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (!isTouchOrStylus(mouse->device()) || mouse->source() == Qt::MouseEventSynthesizedByQt) {
            return std::nullopt;
        }
        return DirectTouch{event->type() == QEvent::MouseButtonPress ? Phase::down : Phase::up,
                           mouse->globalPosition()};
    }
    default:
        return std::nullopt;
    }
}

QString offsetText(QPointF position) {
    return QStringLiteral("Offset(%1, %2)")
        .arg(position.x(), 0, 'f', 1)
        .arg(position.y(), 0, 'f', 1);
}

bool isEditableField(const QWidget* widget) {
    if (auto* line = qobject_cast<const QLineEdit*>(widget)) {
        return !line->isReadOnly();
    }
    if (auto* text = qobject_cast<const QTextEdit*>(widget)) {
        return !text->isReadOnly();
    }
    if (auto* plain = qobject_cast<const QPlainTextEdit*>(widget)) {
        return !plain->isReadOnly();
    }
    if (auto* spin = qobject_cast<const QAbstractSpinBox*>(widget)) {
        return !spin->isReadOnly();
    }
    return false;
}

// The focus widget itself when it is an editable field, else the nearest editable field around
// it (the viewport of a text edit holds the focus for it), else nullptr.
QWidget* focusedEditable(QWidget* focus) {
    for (QWidget* widget = focus; widget; widget = widget->parentWidget()) {
        if (isEditableField(widget)) {
            return widget;
        }
        if (widget->isWindow()) {
            break;
        }
    }
    return nullptr;
}

// The widget whose focus proxy the focus widget is; the focus widget itself when none is.
const QWidget* proxiedWidget(const QWidget* focus) {
    for (const QWidget* widget = focus->parentWidget(); widget; widget = widget->parentWidget()) {
        if (widget->focusProxy() == focus) {
            return widget;
        }
    }
    return focus;
}

bool inShownWindow(const QWidget* widget) {
    const QWidget* window = widget->window();
    return window && window->windowHandle() && widget->isVisible();
}

void dropFocus(QWidget* focus, const char* when) {
    focus->clearFocus();
    clearTouchKeyboardClient();
    logTouchKeyboardEvent(QStringLiteral("TextInput client cleared on ") + QLatin1String(when));
}

} // namespace

QString describeFocus() {
    QWidget* focus = QApplication::focusWidget();
    if (!focus) {
        return QStringLiteral("none");
    }
    const QString type = QString::fromLatin1(focus->metaObject()->className());
    if (!inShownWindow(focus)) {
        return type + QStringLiteral("(no context)");
    }
    return type + QStringLiteral(" widget=") +
           QString::fromLatin1(proxiedWidget(focus)->metaObject()->className()) +
           QStringLiteral(" editable=") +
           (focusedEditable(focus) ? QStringLiteral("true") : QStringLiteral("false"));
}

DismissKeyboardOnOutsideTap::DismissKeyboardOnOutsideTap(QWidget* child, QWidget* parent)
    : QWidget(parent), child_(child) {
    setObjectName(QStringLiteral("dismissKeyboardOnOutsideTap"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (child_) {
        layout->addWidget(child_);
    } else {
        setFixedSize(0, 0);
    }
    // The events reach the window before any widget in it, once each, whichever widget takes
    // them, so a filter there sees every touch inside the wrapper and can leave them all alone.
    QApplication::instance()->installEventFilter(this);
}

DismissKeyboardOnOutsideTap::~DismissKeyboardOnOutsideTap() {
    QApplication::instance()->removeEventFilter(this);
}

bool DismissKeyboardOnOutsideTap::eventFilter(QObject* watched, QEvent* event) {
    // Every object of the application passes here, the web engine's own included (built
    // without type information): only the pointer is compared, nothing of them is called.
    const QWidget* top = window();
    if (!top || watched != top->windowHandle() || !isVisible()) {
        return false;
    }
    const std::optional<DirectTouch> touch = directTouch(event);
    // A touch that began inside may end anywhere in the window.
    if (!touch || (touch->phase == Phase::down &&
                   !rect().contains(mapFromGlobal(touch->globalPosition).toPoint()))) {
        return false;
    }
    if (touch->phase == Phase::down) {
        pointerDown(touch->globalPosition);
    } else {
        // Runs on by itself; the frame after the release decides.
        QCoro::Task<> check = pointerUp(touch->globalPosition);
    }
    return false;
}

void DismissKeyboardOnOutsideTap::pointerDown(QPointF globalPosition) {
    logTouchKeyboardEvent(QStringLiteral("pointerDown position=") + offsetText(globalPosition) +
                          QStringLiteral(" focus=") + describeFocus());
    if (QWidget* focus = QApplication::focusWidget()) {
        dropFocus(focus, "pointerDown");
    }
}

QCoro::Task<> DismissKeyboardOnOutsideTap::pointerUp(QPointF globalPosition) {
    const QPointer<DismissKeyboardOnOutsideTap> self(this);
    // After the frame that follows the release, so that a tapped field has taken the focus. The
    // frame is the one of the topmost widget under the release: the wrapper itself is never
    // painted while the opaque screens inside it cover it whole.
    QWidget* top = window();
    QWidget* under = top->childAt(top->mapFromGlobal(globalPosition).toPoint());
    QCoro::Task<bool> frame = afterNextFrame(under != nullptr ? under : this);
    co_await frame;
    if (!self) {
        co_return;
    }
    logTouchKeyboardEvent(QStringLiteral("pointerUp postFrame position=") +
                          offsetText(globalPosition) + QStringLiteral(" focus=") + describeFocus());
    QWidget* focus = QApplication::focusWidget();
    if (!focus || !inShownWindow(focus)) {
        co_return;
    }
    const QWidget* editable = focusedEditable(focus);
    if (editable && editable->isVisible() &&
        editable->rect().contains(editable->mapFromGlobal(globalPosition).toPoint())) {
        logTouchKeyboardEvent(QStringLiteral("pointerUp kept editable focus"));
        co_return;
    }
    dropFocus(focus, "pointerUp");
}

} // namespace mivo::shell
