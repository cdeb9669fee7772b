#pragma once

#include <QString>
#include <QWidget>

// Finding a control as a user sees it: by its name among the root's children (pages and the
// dialogs over them), only what is shown counting, so that a hidden page's or a closed dialog's
// copy of the same name is never taken.
namespace mivo::testing {

template <typename T = QWidget>
T* shownChild(const QWidget& root, const QString& name) {
    for (T* candidate : root.findChildren<T*>(name)) {
        if (candidate->isVisibleTo(&root)) {
            return candidate;
        }
    }
    return nullptr;
}

} // namespace mivo::testing
