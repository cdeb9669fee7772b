#include "app/admin/admin_scroll_place.h"

#include <QApplication>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <memory>

namespace mivo::admin {
namespace {

// Sets the bar to the value now, and again at each change of its range until the range holds
// the value: a rebuilt page shrinks and grows back over several layout passes.
void settle(QScrollBar* bar, int value) {
    bar->setValue(value);
    if (bar->value() == value && bar->maximum() >= value) {
        return;
    }
    auto once = std::make_shared<QMetaObject::Connection>();
    *once = QObject::connect(bar, &QScrollBar::rangeChanged, bar, [bar, value, once](int, int max) {
        bar->setValue(value);
        if (max >= value) {
            QObject::disconnect(*once);
        }
    });
}

} // namespace

QScrollArea* enclosingScrollArea(const QWidget* widget) {
    for (QWidget* up = widget ? widget->parentWidget() : nullptr; up; up = up->parentWidget()) {
        if (auto* scroll = qobject_cast<QScrollArea*>(up);
            scroll && scroll->widget() && scroll->widget()->isAncestorOf(widget)) {
            return scroll;
        }
    }
    return nullptr;
}

void keepScrollPlace(QWidget* widget, const std::function<void()>& change) {
    if (QWidget* focus = QApplication::focusWidget(); focus && widget->isAncestorOf(focus)) {
        focus->clearFocus();
    }
    QScrollArea* scroll = enclosingScrollArea(widget);
    const int value = scroll ? scroll->verticalScrollBar()->value() : 0;
    change();
    if (scroll) {
        settle(scroll->verticalScrollBar(), value);
    }
}

void scrollOnBy(QScrollArea* scroll, int pixels) {
    if (scroll && pixels != 0) {
        QScrollBar* bar = scroll->verticalScrollBar();
        settle(bar, bar->value() + pixels);
    }
}

} // namespace mivo::admin
