#pragma once

#include <functional>

class QScrollArea;
class QWidget;

namespace mivo::admin {

// The scroll view the widget lies in, or none.
QScrollArea* enclosingScrollArea(const QWidget* widget);

// Runs a change that rebuilds the widget's content and keeps the page where the operator had
// it: a focus inside the widget is dropped first (Qt would hand it to the page's first field and
// scroll there when the old content hides), and the scroll position is put back once the page
// has been laid out again.
void keepScrollPlace(QWidget* widget, const std::function<void()>& change);

// Scrolls the view on by the pixels once its range allows it (after the next layout), so that
// what lies under the operator's finger stays there while the view shrinks above it.
void scrollOnBy(QScrollArea* scroll, int pixels);

} // namespace mivo::admin
