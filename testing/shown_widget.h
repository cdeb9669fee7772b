#pragma once

#include <QSize>
#include <QString>
#include <QTest>
#include <QWidget>

// Finding a control as a user sees it: by its name among the root's children (pages and the
// dialogs over them), only what is shown counting, so that a hidden page's or a closed dialog's
// copy of the same name is never taken. With `within`, only what lies inside that part of the root.
namespace mivo::testing {

template <typename T = QWidget>
T* shownChild(const QWidget& root, const QWidget& within, const QString& name) {
    for (T* candidate : within.findChildren<T*>(name)) {
        if (candidate->isVisibleTo(&root)) {
            return candidate;
        }
    }
    return nullptr;
}

template <typename T = QWidget>
T* shownChild(const QWidget& root, const QString& name) {
    return shownChild<T>(root, root, name);
}

// Shows the window at the size and waits until the platform has put it on screen, so that what the
// test sees next is laid out and painted as a user would see it; false when it never came.
[[nodiscard]] inline bool showExposed(QWidget& window, QSize size) {
    window.resize(size);
    window.show();
    return QTest::qWaitForWindowExposed(&window);
}

} // namespace mivo::testing
